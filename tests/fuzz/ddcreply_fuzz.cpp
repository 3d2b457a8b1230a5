/*
 * Drives the display layer's DDC/CI calls against a monitor whose I2C replies are cut from the
 * fuzz input. FuzzBackend reports one simulated display with one bus. Every bus it opens shares
 * one Replies cursor, so each read in the session consumes the next chunk, whichever call made it.
 * The test lists the displays, selects the first, reads a VCP feature and the capabilities, sets
 * the brightness and reads the contrast.
 */
#include "display/CMultiDisplayMonitors.h"
#include "support/FakeSleeper.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A monitor whose every reply comes from the input: a length byte, then that many bytes
// (a length of 0 is a read that is not acknowledged).
struct Replies {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

class FuzzBus final : public qv::I2CBus {
public:
    explicit FuzzBus(std::shared_ptr<Replies> r) : m_r(std::move(r)) {}
    // Writes succeed until the input is used up, after which writes fail as well as reads.
    bool write(uint8_t, const uint8_t*, size_t) override { return m_r->size > 0; }
    // The length byte is always consumed, and the length is capped at the bytes left. out is first
    // filled with 0xFF, so any part the reply does not cover reads as 0xFF. The cursor skips the
    // whole reply even when only n bytes fit. For example, with n = 4, a length of 6 and 10 bytes
    // left, four bytes are copied and 4 bytes remain.
    bool read(uint8_t, uint8_t* out, size_t n) override {
        if (m_r->size == 0) return false;
        size_t len = m_r->data[0];
        m_r->data++;
        m_r->size--;
        if (len == 0) return false;
        len = len < m_r->size ? len : m_r->size;
        std::memset(out, 0xFF, n);
        std::memcpy(out, m_r->data, len < n ? len : n);
        m_r->data += len;
        m_r->size -= len;
        return true;
    }
    // Always fails, so replies reach the code only through separate write and read calls.
    bool writeRead(uint8_t, const uint8_t*, size_t, uint8_t*, size_t) override { return false; }

private:
    std::shared_ptr<Replies> m_r;
};

class FuzzBackend final : public qv::DisplayBackend {
public:
    // Held through a shared_ptr so that each bus from openBus advances the same cursor; reopening
    // a bus does not restart the input.
    std::shared_ptr<Replies> replies = std::make_shared<Replies>();
    bool isSimulated() const override { return true; }
    std::vector<qv::DisplayEntry> displays() override {
        qv::DisplayEntry e;
        e.connector = "FUZZ";
        return {e};
    }
    int busCount(const std::string&) override { return 1; }
    std::unique_ptr<qv::I2CBus> openBus(const std::string&, int) override {
        return std::make_unique<FuzzBus>(replies);
    }
};

} // namespace

// Whatever the monitor answers, the transport ends without reading past its buffers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One scope lives for the whole process and is cleared at the start of each input.
    static qv::test::FakeSleeperScope sleeper;
    sleeper->clear();
    auto backend = std::make_shared<FuzzBackend>();
    backend->replies->data = data;
    backend->replies->size = size;
    CMultiDisplayMonitors monitors(backend, "/nonexistent");
    std::vector<DISPLAY_INFO> list;
    monitors.getDisplayList(list);
    monitors.SelectMonitor(0);
    unsigned short max = 0, cur = 0;
    unsigned char result = 0;
    monitors.GetVCPFeature(0x14, max, cur, result);
    std::vector<unsigned char> text;
    // Capabilities text longer than 0x10000 + 32 = 65568 bytes aborts the run.
    if (monitors.GetCapabilities(text) && text.size() > 0x10000 + 32) {
        std::abort();
    }
    // The input size, truncated to 16 bits, becomes the brightness value.
    monitors.SetBrightness(static_cast<unsigned short>(size));
    unsigned short v = 0;
    monitors.GetCurValue(OP_CONTRAST, v);
    return 0;
}
