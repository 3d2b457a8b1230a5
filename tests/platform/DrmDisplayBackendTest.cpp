/*
 * Checks DrmDisplayBackend against a fake sysfs tree and device folder built under a temporary
 * directory, whose two roots go to the backend's constructor. The fixture's connector helper makes
 * one folder per connector holding a "status" file and an "edid" file. The tests cover the order
 * of the display list, how EDID bytes are taken, how displays are told apart, and how I2C buses
 * are found and opened. A root that does not exist gives an empty list.
 */
#include "platform/DisplayBackend.h"

#include "support/EdidBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using qv::test::EdidBuilder;

class DrmDisplayBackendTest : public ::testing::Test {
protected:
    // Writes the status with a newline added, so "connected\n" ends up with two newlines. The
    // "edid" file is always created and is left empty when no bytes are given.
    void connector(const std::string& name, const std::string& status,
                   const std::vector<uint8_t>& edid = {}) {
        const fs::path d = sys() / name;
        fs::create_directories(d);
        std::ofstream(d / "status") << status << "\n";
        std::ofstream f(d / "edid", std::ios::binary);
        f.write(reinterpret_cast<const char*>(edid.data()), static_cast<std::streamsize>(edid.size()));
    }
    fs::path sys() const { return dir.path() / "sys"; }
    fs::path dev() const { return dir.path() / "dev"; }

    qv::test::TempDir dir;
};

// Numbers in connector names sort by value, so DP-2 comes before DP-10 and card1 before card10.
// The disconnected HDMI connector, the bare "card0" folder and the "version" file are not listed.
TEST_F(DrmDisplayBackendTest, ListsConnectedConnectorsInCardAndConnectorOrder) {
    const auto edid = EdidBuilder().text(72, 0xFC, "Left").extensions(1).withExtensions();
    connector("card0-DP-10", "connected", EdidBuilder().text(72, 0xFC, "Ten").block());
    // The doubled trailing newline still reads as connected.
    connector("card0-DP-2", "connected\n", edid);
    connector("card0-DP-1", "connected", edid);
    connector("card0-HDMI-A-1", "disconnected");
    // A 100-byte file of zeros is shorter than one 128-byte EDID block.
    connector("card1-eDP-1", "connected", std::vector<uint8_t>(100, 0x00));
    connector("card10-DP-1", "connected");
    fs::create_directories(sys() / "card0");
    std::ofstream(sys() / "version") << "drm 1.1.0\n";

    qv::DrmDisplayBackend backend(sys().string(), dev().string());
    const auto list = backend.displays();
    std::vector<std::string> names;
    for (const auto& e : list) names.push_back(e.connector);
    EXPECT_EQ(names, (std::vector<std::string>{"card0-DP-1", "card0-DP-2", "card0-DP-10",
                                               "card1-eDP-1", "card10-DP-1"}));
    // The base block only; an "edid" file under 128 bytes is no EDID.
    EXPECT_EQ(list[0].edid, std::vector<uint8_t>(edid.begin(), edid.begin() + 128));
    EXPECT_TRUE(list[3].edid.empty());
    // Two connectors showing identical EDIDs keep apart; a display without one is named by
    // its connector.
    EXPECT_NE(list[0].id, list[1].id);
    // Entries 3 and 4 have no EDID, so only their connector names keep their ids apart.
    EXPECT_NE(list[3].id, list[4].id);
    EXPECT_FALSE(backend.isSimulated());
}

// The ddc link's target, i2c-3, comes first; the connector's own i2c-7 follows, i2c-3 is not
// repeated and the i2c-dev folder is not counted.
TEST_F(DrmDisplayBackendTest, BusesAreTheDdcLinkThenTheConnectorsOwnAndThoseThatDoNotOpenAreSkipped) {
    connector("card0-DP-1", "connected");
    fs::create_directories(sys() / "card0-DP-1" / "i2c-7");
    fs::create_directories(sys() / "card0-DP-1" / "i2c-3");
    fs::create_directories(sys() / "card0-DP-1" / "i2c-dev");
    // Only the last component of the link's target is used; the target itself need not exist.
    fs::create_symlink("../../devices/i2c-3", sys() / "card0-DP-1" / "ddc");
    connector("card0-HDMI-A-1", "connected");
    fs::create_symlink("../../devices/i2c-12", sys() / "card0-HDMI-A-1" / "ddc");
    fs::create_directories(dev());
    // A plain file where the device should be is not an I2C bus.
    std::ofstream(dev() / "i2c-3") << "not a device";

    qv::DrmDisplayBackend backend(sys().string(), dev().string());
    EXPECT_EQ(backend.busNames("card0-DP-1"), (std::vector<std::string>{"i2c-3", "i2c-7"}));
    EXPECT_EQ(backend.busNames("card0-HDMI-A-1"), (std::vector<std::string>{"i2c-12"}));
    // A name that climbs out of the sysfs root gives no buses.
    EXPECT_TRUE(backend.busNames("../card0-DP-1").empty());
    EXPECT_EQ(backend.busCount("card0-DP-1"), 2);
    // Bus 0 is a plain file under dev, bus 1 has no device at all, and index 2 is past the two
    // buses, so each open fails.
    EXPECT_EQ(backend.openBus("card0-DP-1", 0), nullptr);
    EXPECT_EQ(backend.openBus("card0-DP-1", 1), nullptr);
    EXPECT_EQ(backend.openBus("card0-DP-1", 2), nullptr);
    // Without an "edid" file the buses are asked, and none answers.
    fs::remove(sys() / "card0-DP-1" / "edid");
    EXPECT_TRUE(backend.displays().at(0).edid.empty());
}

TEST_F(DrmDisplayBackendTest, AMissingTreeListsNothing) {
    qv::DrmDisplayBackend backend((dir.path() / "none").string(), dev().string());
    EXPECT_TRUE(backend.displays().empty());
}

} // namespace
