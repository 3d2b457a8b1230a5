#pragma once

#include "platform/I2CBus.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// One connected display as the backend sees it.
struct DisplayEntry {
    std::string connector; // "card0-DP-1", or the simulated display's name
    uint32_t id = 0;       // displayIdentity(): the same monitor keeps it across runs
    std::vector<uint8_t> edid; // the 128-byte base block, empty when none could be read
    // Bounds the simulated displays carry; a real display's come from the windowing system.
    int x = 0, y = 0, width = 0, height = 0;
};

// Where displays and their DDC buses come from: the kernel's DRM connectors and i2c-dev, or
// a file of simulated displays.
class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;

    virtual bool isSimulated() const = 0;
    // The connected displays in a stable order, with their identities assigned.
    virtual std::vector<DisplayEntry> displays() = 0;
    // The display's I2C buses, in the order they should be tried.
    virtual int busCount(const std::string& connector) = 0;
    // Null when that bus does not open (no such bus, no permission).
    virtual std::unique_ptr<I2CBus> openBus(const std::string& connector, int index) = 0;

    // The process-wide backend: the simulated displays of $QUORVEL_DISPLAYS when set (said on
    // standard error, never chosen silently), else the DRM connectors under /sys/class/drm.
    static std::shared_ptr<DisplayBackend> instance();
    static void setInstance(std::shared_ptr<DisplayBackend> backend);
};

// Reads the EDID base block from the first bus that answers at 0x50 (offset 0, then 128
// bytes, in one transaction); empty when none does.
std::vector<uint8_t> readEdidOverBuses(DisplayBackend& backend, const std::string& connector);

// Gives every entry its identity from its EDID and serial text; entries whose EDIDs are
// identical add their connector so that they stay apart.
void assignDisplayIdentities(std::vector<DisplayEntry>& entries);

// DRM connectors: "card<N>-<name>" folders under sysRoot whose "status" reads "connected",
// in card and then connector order. The EDID is the base block of the "edid" file (shorter
// than 128 bytes counts as none), else what the display answers at 0x50. Buses: the "ddc"
// link's i2c-N, then the connector's own i2c-N folders (DisplayPort AUX), each opened as
// devRoot/i2c-N.
class DrmDisplayBackend final : public DisplayBackend {
public:
    explicit DrmDisplayBackend(std::string sysRoot = "/sys/class/drm",
                               std::string devRoot = "/dev");

    bool isSimulated() const override { return false; }
    std::vector<DisplayEntry> displays() override;
    int busCount(const std::string& connector) override;
    std::unique_ptr<I2CBus> openBus(const std::string& connector, int index) override;

    // The bus names ("i2c-5") of a connector, in trial order.
    std::vector<std::string> busNames(const std::string& connector) const;

private:
    std::string m_sysRoot;
    std::string m_devRoot;
};

} // namespace qv
