/*
 * Each test drives the simulated display backend the way the host does, then checks every reply
 * byte for byte. A property-list text is loaded with loadText or loadFile, or picked up from the
 * QUORVEL_DISPLAYS variable through DisplayBackend::instance. The backend lists the displays it
 * describes and opens a bus per connector. On that bus a monitor answers EDID reads and framed
 * DDC/CI messages, keeping VCP values, capability text and planned faults. Faults and delays run
 * on the FakeSleeperScope clock, so waits are counted rather than spent.
 */
#include "platform/SimulatedDisplays.h"

#include "support/EdidBuilder.h"
#include "support/FakeSleeper.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using qv::SimulatedMonitor;
using qv::test::EdidBuilder;

// Writes the bytes as lower-case hex pairs between angle brackets, so {0xAB, 0x01} becomes
// "<ab01>". This is the data form the display file uses for its edid entry.
std::string hex(const std::vector<uint8_t>& bytes) {
    std::string s = "<";
    char b[3];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x", v);
        s += b;
    }
    return s + ">";
}

// Builds a host message: 0x51, then the length with its high bit set, then the command, then an
// XOR of every byte seeded with 0x6E. For {0x01, 0x10} that gives {0x51, 0x82, 0x01, 0x10, 0xAC},
// because 0x6E^0x51^0x82^0x01^0x10 = 0xAC.
std::vector<uint8_t> frame(std::vector<uint8_t> cmd) {
    std::vector<uint8_t> m{0x51, static_cast<uint8_t>(0x80 | cmd.size())};
    m.insert(m.end(), cmd.begin(), cmd.end());
    uint8_t x = 0x6E;
    for (uint8_t b : m) x ^= b;
    m.push_back(x);
    return m;
}

// Writes a message and reads the reply, as the host does (without its waits).
std::vector<uint8_t> exchange(qv::I2CBus& bus, std::vector<uint8_t> cmd, size_t readSize = 11) {
    // An empty result means the write or the read failed; the tests use it to recognise a display
    // that gives no reply.
    const auto m = frame(std::move(cmd));
    if (!bus.write(0x37, m.data(), m.size())) return {};
    std::vector<uint8_t> r(readSize);
    if (!bus.read(0x37, r.data(), r.size())) return {};
    return r;
}

// SIM-1 has an EDID, a 1920 x 1200 place, VCP code 10 with max 100 and current 40, and code 92
// marked unsupported. It also has capability text served four bytes at a time and one Get reply
// with a corrupted checksum. SIM-2 has only a connector.
const std::string kGood = R"x({ displays = (
  { connector = "SIM-1"; edid = )x" + hex(EdidBuilder().text(72, 0xFC, "Sim One").block()) + R"x(;
    geometry = { x = 0; y = 0; width = 1920; height = 1200; };
    monitor = { vcp = { 10 = { max = 100; current = 40; }; 92 = unsupported; };
                capabilities = "(vcp(02 10))"; fragmentSize = 4;
                faults = ( { command = get; fault = badChecksum; count = 1; } ); }; },
  { connector = "SIM-2"; }
); })x";

TEST(SimulatedDisplaysTest, AFileDescribesDisplaysThatAnswerByteForByte) {
    qv::test::FakeSleeperScope sleeper;
    qv::SimulatedDisplayBackend backend;
    ASSERT_TRUE(backend.loadText(kGood)) << backend.error();
    const auto list = backend.displays();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].connector, "SIM-1");
    EXPECT_EQ(list[0].width, 1920);
    EXPECT_TRUE(list[1].edid.empty());
    EXPECT_TRUE(backend.isSimulated());

    // Buses are looked up by connector and bus index; this file gives SIM-1 just index 0, and an
    // unknown connector gets no bus at all.
    auto bus = backend.openBus("SIM-1", 0);
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(backend.openBus("SIM-1", 1), nullptr);
    EXPECT_EQ(backend.openBus("SIM-3", 0), nullptr);

    uint8_t offset = 0;
    std::vector<uint8_t> edid(128);
    // Writing offset 0 to address 0x50 and reading 128 bytes must return exactly the EDID that
    // displays() reported for the same connector.
    ASSERT_TRUE(bus->writeRead(0x50, &offset, 1, edid.data(), edid.size()));
    EXPECT_EQ(edid, list[0].edid);

    // The first Get VCP reply is corrupted as told; the second is right.
    auto bad = exchange(*bus, {0x01, 0x10});
    ASSERT_EQ(bad.size(), 11u);
    // The reply checksum is the XOR of its first ten bytes seeded with 0x50. Because the fault has
    // count 1, only this first Get reply carries a mismatching checksum.
    uint8_t x = 0x50;
    for (int i = 0; i < 10; ++i) x ^= bad[i];
    EXPECT_NE(x, bad[10]);
    const auto good = exchange(*bus, {0x01, 0x10});
    // The reply length byte 0x88 is 0x80 | 8 data bytes. Byte 3 is the result code 0, bytes 6..7
    // hold max 100 and bytes 8..9 hold current 40. The last byte is the 0x50-seeded XOR, to which
    // the zero bytes add nothing.
    EXPECT_EQ(good, (std::vector<uint8_t>{0x6E, 0x88, 0x02, 0x00, 0x10, 0x00, 0x00, 100, 0x00, 40,
                                          static_cast<uint8_t>(0x50 ^ 0x6E ^ 0x88 ^ 0x02 ^ 0x10 ^ 100 ^ 40)}));
    // Unsupported: result code 1.
    EXPECT_EQ(exchange(*bus, {0x01, 0x92}).at(3), 1);
    // A message with a wrong checksum gets no reply.
    auto m = frame({0x01, 0x10});
    // Flipping the low bit of the checksum leaves the write accepted, but the monitor keeps no
    // reply for it, so the read that follows fails.
    m.back() ^= 1;
    ASSERT_TRUE(bus->write(0x37, m.data(), m.size()));
    uint8_t r[11];
    EXPECT_FALSE(bus->read(0x37, r, sizeof r));
    // A fragment of at most four bytes, echoing its offset.
    const auto frag = exchange(*bus, {0xF3, 0x00, 0x04}, 256);
    EXPECT_EQ(std::vector<uint8_t>(frag.begin(), frag.begin() + 9),
              (std::vector<uint8_t>{0x6E, 0x87, 0xE3, 0x00, 0x04, '(', '0', '2', ' '}));
    // The second display has no DDC/CI at all.
    auto quiet = backend.openBus("SIM-2", 0);
    // SIM-2 still gets a bus, but any DDC/CI exchange on it fails and returns empty.
    EXPECT_TRUE(exchange(*quiet, {0x01, 0x10}).empty());
}

TEST(SimulatedDisplaysTest, FrontPanelChangesRaiseTheNewControlValueUntilTheHostClearsIt) {
    qv::test::FakeSleeperScope sleeper;
    qv::SimulatedDisplayBackend backend;
    ASSERT_TRUE(backend.loadText(kGood));
    auto mon = backend.monitor(0);
    auto bus = backend.openBus("SIM-1", 0);
    // This first Get uses up kGood's one-shot badChecksum fault, so the reply after it is well
    // formed.
    EXPECT_EQ(exchange(*bus, {0x01, 0x02}).size(), 11u); // the told-to-fail reply
    EXPECT_EQ(exchange(*bus, {0x01, 0x02}).at(9), 1);
    mon->frontPanelChange(0x10, 77);
    // Once a front-panel change is made, byte 9 of the reply to code 02 reads 2 instead of 1, and
    // it keeps reading 2 on every repeat until the host clears it.
    EXPECT_EQ(exchange(*bus, {0x01, 0x02}).at(9), 2);
    EXPECT_EQ(exchange(*bus, {0x01, 0x02}).at(9), 2);
    EXPECT_EQ(exchange(*bus, {0x01, 0x10}).at(9), 77);
    // A Set of code 02 to value 0x0001 clears the raised flag; the write alone gets no reply to
    // read.
    const auto clear = frame({0x03, 0x02, 0x00, 0x01});
    ASSERT_TRUE(bus->write(0x37, clear.data(), clear.size()));
    EXPECT_EQ(exchange(*bus, {0x01, 0x02}).at(9), 1);
}

TEST(SimulatedDisplaysTest, ADelayedReplyIsThereOnlyAfterTheHostWaited) {
    qv::test::FakeSleeperScope sleeper;
    SimulatedMonitor mon;
    // Code 10 gets max 100 and current 5. The GetVcp Delay fault carries the numbers 2 and 40, and
    // the replies are checked at 33 ms and 50 ms of virtual waiting.
    mon.setVcp(0x10, 100, 5);
    mon.addFault({SimulatedMonitor::Command::GetVcp, SimulatedMonitor::Fault::Delay, 2, 40});
    const auto m = frame({0x01, 0x10});
    uint8_t r[11];
    ASSERT_TRUE(mon.hostWrite(m.data(), m.size()));
    sleeper->sleepTicks(2); // 33 ms
    // After about 33 ms the delayed reply is not yet available, so the read fails. The message is
    // written again before a longer wait.
    EXPECT_FALSE(mon.hostRead(r, sizeof r));
    ASSERT_TRUE(mon.hostWrite(m.data(), m.size()));
    sleeper->sleepTicks(3); // 50 ms
    EXPECT_TRUE(mon.hostRead(r, sizeof r));
    EXPECT_EQ(r[9], 5);
}

TEST(SimulatedDisplaysTest, AStalledReadHoldsTheHostOnItsClockAndThenAnswers) {
    qv::test::FakeSleeperScope sleeper;
    qv::SimulatedDisplayBackend backend;
    ASSERT_TRUE(backend.loadText("{ displays = ( { connector = A; monitor = { vcp = { 10 = { max = 100; "
                                 "current = 5; }; }; faults = ( { command = get; fault = stall; "
                                 "delayMs = 700; } ); }; } ); }"))
        << backend.error();
    SimulatedMonitor& mon = *backend.monitor(0);
    const auto m = frame({0x01, 0x10});
    uint8_t r[11];
    // Each pass clears the fake clock after the write, so totalMs counts only what hostRead slept.
    // The first read is held 700 ms and the second is not, and both return current value 5.
    for (double held : {700.0, 0.0}) {
        ASSERT_TRUE(mon.hostWrite(m.data(), m.size()));
        sleeper->clear();
        ASSERT_TRUE(mon.hostRead(r, sizeof r));
        EXPECT_EQ(r[9], 5);
        EXPECT_EQ(sleeper->totalMs(), held);
    }
}

TEST(SimulatedDisplaysTest, ABadFileListsNoDisplayAndSaysWhy) {
    struct Case {
        const char* name;
        std::string text;
        const char* says;
    } cases[] = {
        {"not a property list", "{ displays = ( ", "property list"},
        {"no list", "{ screens = (); }", "displays"},
        {"no connector", "{ displays = ( { edid = <00>; } ); }", "connector"},
        {"connector twice", "{ displays = ( { connector = A; }, { connector = A; } ); }", "twice"},
        {"short EDID", "{ displays = ( { connector = A; edid = <00ffffff>; } ); }", "128"},
        {"VCP code not hex", "{ displays = ( { connector = A; monitor = { vcp = { zz = unsupported; }; }; } ); }", "zz"},
        {"VCP value out of range", "{ displays = ( { connector = A; monitor = { vcp = { 10 = { max = 70000; current = 1; }; }; }; } ); }", "65535"},
        {"unknown fault", "{ displays = ( { connector = A; monitor = { faults = ( { fault = melt; } ); }; } ); }", "fault"},
        {"fragment size 0", "{ displays = ( { connector = A; monitor = { fragmentSize = 0; }; } ); }", "fragmentSize"},
        {"geometry without height", "{ displays = ( { connector = A; geometry = { x = 0; y = 0; width = 5; }; } ); }", "geometry"},
    };
    // Every bad text must fail the load, leave no displays listed and put the given word in
    // error(). For example "zz" names the VCP code that is not hex, and "twice" names the repeated
    // connector.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv::SimulatedDisplayBackend backend;
        EXPECT_FALSE(backend.loadText(c.text));
        EXPECT_TRUE(backend.displays().empty());
        EXPECT_NE(backend.error().find(c.says), std::string::npos) << backend.error();
    }
    qv::SimulatedDisplayBackend missing;
    EXPECT_FALSE(missing.loadFile("/nonexistent/displays.plist"));
    EXPECT_FALSE(missing.error().empty());
}

TEST(SimulatedDisplaysTest, ChosenOnlyThroughTheEnvironmentAndNeverSilently) {
    qv::test::TempDir dir;
    const std::string file = dir.file("displays.plist");
    std::ofstream(file) << kGood;
    {
        qv::test::ScopedEnv env("QUORVEL_DISPLAYS", file);
        // Resetting the shared instance makes instance() choose a backend again from the
        // environment. The stderr it prints must name the file it simulated.
        qv::DisplayBackend::setInstance(nullptr);
        testing::internal::CaptureStderr();
        auto backend = qv::DisplayBackend::instance();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(backend->isSimulated());
        EXPECT_EQ(backend->displays().size(), 2u);
        EXPECT_NE(said.find(file), std::string::npos);
    }
    {
        qv::test::ScopedEnv env("QUORVEL_DISPLAYS", std::nullopt);
        qv::DisplayBackend::setInstance(nullptr);
        EXPECT_FALSE(qv::DisplayBackend::instance()->isSimulated());
    }
    // Clears the instance so that later tests do not inherit a backend chosen from this test's
    // environment.
    qv::DisplayBackend::setInstance(nullptr);
}

} // namespace
