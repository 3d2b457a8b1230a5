/*
 * Loads any input as simulated-displays text and aborts unless success agrees with an empty error
 * and a failed load leaves no displays. Every loaded display must then open bus 0 of its
 * connector. Two requests, each ending in a byte that XORs 0x6E with the bytes before it, are
 * written to 0x37 and their replies read, with the results ignored.
 */
#include "platform/SimulatedDisplays.h"
#include "support/FakeSleeper.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Any text as a simulated-displays file: it loads or says why, and what loads answers on its bus.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qv::test::FakeSleeperScope sleeper;
    sleeper->clear();
    qv::SimulatedDisplayBackend backend;
    const bool ok = backend.loadText(std::string(reinterpret_cast<const char*>(data), size));
    if (ok != backend.error().empty() || (!ok && backend.displayCount() != 0)) {
        std::abort();
    }
    for (const auto& e : backend.displays()) {
        auto bus = backend.openBus(e.connector, 0);
        if (!bus) {
            std::abort();
        }
        const uint8_t get[] = {0x51, 0x82, 0x01, 0x10, 0x6E ^ 0x51 ^ 0x82 ^ 0x01 ^ 0x10};
        uint8_t reply[256];
        bus->write(0x37, get, sizeof get);
        bus->read(0x37, reply, 11);
        const uint8_t caps[] = {0x51, 0x83, 0xF3, 0x00, 0x00, 0x6E ^ 0x51 ^ 0x83 ^ 0xF3};
        bus->write(0x37, caps, sizeof caps);
        bus->read(0x37, reply, sizeof reply);
    }
    return 0;
}
