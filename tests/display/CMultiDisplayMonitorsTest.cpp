/*
 * Tests CMultiDisplayMonitors over fake DDC/CI buses and a fake sleeper, so each message it sends
 * and each wait it takes can be compared exactly. ScriptedBackend replays canned replies and logs
 * writes and read sizes; SimRig runs simulated monitors that take faults, ranges and capability
 * strings. The tests cover Get VCP validation and retries, framing of writes, fragmented
 * capability reads and their limits, range checks and waits of named controls, white-point gains,
 * the display list with model INI folders, and running all bus work on a monitor thread.
 */
#include "display/CMultiDisplayMonitors.h"

#include "display/MonitorRig.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace qv::test;
using Ms = std::vector<double>;

// The Get VCP reply payload: opcode, result code, VCP code, type, then maximum and current value,
// high byte first, so a maximum of 100 gives 0x00, 0x64. ddcReply frames it with seed; the case
// named for 0x6F expects replies framed with that seed to be rejected.
std::vector<uint8_t> getVcpReply(uint8_t code, uint16_t max, uint16_t cur, uint8_t opcode = 0x02,
                                 uint8_t seed = 0x50) {
    return ddcReply({opcode, 0x00, code, 0x00, static_cast<uint8_t>(max >> 8),
                     static_cast<uint8_t>(max), static_cast<uint8_t>(cur >> 8),
                     static_cast<uint8_t>(cur)},
                    seed);
}

// Members are built in order, so the backend and sleeper exist before the monitors object that is
// given the backend. The constructor lists the displays and opens the first, so every case starts
// with an open bus.
struct Scripted {
    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
    FakeSleeperScope sleeper;
    CMultiDisplayMonitors monitors{backend, "/nonexistent"};
    Scripted() {
        std::vector<DISPLAY_INFO> list;
        monitors.getDisplayList(list);
        EXPECT_TRUE(monitors.InterfaceOpen(list.at(0).displayID));
    }
};

TEST(DdcTransportTest, GetVcpRepliesAreValidatedRetriedAndWaitedForExactly) {
    const auto good = getVcpReply(0x10, 100, 50);
    auto noHighBit = good;
    // The length byte without its 0x80 flag.
    noHighBit[1] = 0x08;
    auto pastRead = good;
    pastRead[1] = 0x8A; // L = 12, beyond the 11 bytes read
    const auto bad6F = getVcpReply(0x10, 100, 50, 0x02, 0x6F);
    const auto null = ddcReply({});
    const auto shortReply = ddcReply({0x02, 0x00, 0x10, 0x00});
    const auto wrongOpcode = getVcpReply(0x10, 100, 50, 0x03);
    const auto wrongCode = getVcpReply(0x12, 100, 50);
    // Five failed exchanges: write, 50 ms, failed read, then 100 ms between tries.
    const Ms fiveFailures = {50, 100, 50, 100, 50, 100, 50, 100, 50};

    // writes counts messages sent and waits lists every sleep in order. A good exchange costs 50,
    // 50 and 200 ms; a failed one 50, then 100 before the next try, with no wait after the fifth
    // failure. Framing faults and silence use up all five tries, while a well-framed answer to
    // another request stops after one.
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> replies;
        bool ok;
        size_t writes;
        Ms waits;
    } cases[] = {
        {"good", {good}, true, 1, {50, 50, 200}},
        {"checksum with 0x6F", {bad6F, bad6F, bad6F, bad6F, bad6F}, false, 5, fiveFailures},
        {"no 0x80", {noHighBit, noHighBit, noHighBit, noHighBit, noHighBit}, false, 5, fiveFailures},
        {"L past the read", {pastRead, pastRead, pastRead, pastRead, pastRead}, false, 5, fiveFailures},
        {"null message", {null, null, null, null, null}, false, 5, fiveFailures},
        {"short reply", {shortReply, shortReply, shortReply, shortReply, shortReply}, false, 5,
         fiveFailures},
        {"silence", {{}, {}, {}, {}, {}}, false, 5, fiveFailures},
        {"bad then good", {bad6F, good}, true, 2, {50, 100, 50, 50, 200}},
        // A well-framed reply to something else is not retried.
        {"wrong opcode", {wrongOpcode}, false, 1, {50, 50}},
        {"wrong code", {wrongCode}, false, 1, {50, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scripted s;
        s.backend->log->replies.assign(c.replies.begin(), c.replies.end());
        unsigned short max = 0, cur = 0;
        unsigned char result = 0xEE;
        // result starts as 0xEE so a successful read must set it to 0.
        EXPECT_EQ(s.monitors.GetVCPFeature(0x10, max, cur, result), c.ok);
        EXPECT_EQ(s.backend->log->writes.size(), c.writes);
        EXPECT_EQ(s.sleeper->waitsMs(), c.waits);
        for (const auto& w : s.backend->log->writes) {
            // 0x6E ^ 0x51 ^ 0x82 ^ 0x01 ^ 0x10 = 0xAC
            EXPECT_EQ(w, (std::vector<uint8_t>{0x51, 0x82, 0x01, 0x10, 0xAC}));
        }
        // Every read asks for 11 bytes, whatever the reply turns out to be.
        for (size_t n : s.backend->log->readSizes) {
            EXPECT_EQ(n, 11u);
        }
        if (c.ok) {
            EXPECT_EQ(max, 100);
            EXPECT_EQ(cur, 50);
            EXPECT_EQ(result, 0);
        }
    }
}

TEST(DdcTransportTest, WritesAndSaveAreFramedOnceWithTheirWaits) {
    Scripted s;
    ASSERT_TRUE(s.monitors.SetVCPFeature(0x10, 0x0123));
    ASSERT_TRUE(s.monitors.SaveCurrentSettings());
    // The messages without their checksum byte: 0x84 is 0x80 with a length of 4, then the Set VCP
    // opcode 0x03, code 0x10 and value 0x0123 high byte first; the checksum byte is their checksum
    // XORed with 0x6E.
    const uint8_t set[] = {0x51, 0x84, 0x03, 0x10, 0x01, 0x23};
    const uint8_t save[] = {0x51, 0x81, 0x0C};
    ASSERT_EQ(s.backend->log->writes.size(), 2u);
    EXPECT_EQ(s.backend->log->writes[0],
              (std::vector<uint8_t>{0x51, 0x84, 0x03, 0x10, 0x01, 0x23,
                                    static_cast<uint8_t>(0x6E ^ CMultiDisplayMonitors::CalcChecksum(set, 6))}));
    EXPECT_EQ(s.backend->log->writes[1],
              (std::vector<uint8_t>{0x51, 0x81, 0x0C,
                                    static_cast<uint8_t>(0x6E ^ CMultiDisplayMonitors::CalcChecksum(save, 3))}));
    // A set waits 50 ms and a save 1000 ms, and neither reads a reply.
    EXPECT_EQ(s.sleeper->waitsMs(), (Ms{50, 1000}));
    EXPECT_TRUE(s.backend->log->readSizes.empty());
}

// Without InterfaceOpen no call reaches the bus or waits.
TEST(DdcTransportTest, WithoutAnOpenBusEverythingFailsAtOnce) {
    FakeSleeperScope sleeper;
    CMultiDisplayMonitors monitors(std::make_shared<ScriptedBackend>(), "/nonexistent");
    unsigned short a = 0, b = 0;
    unsigned char r = 0;
    std::vector<unsigned char> text;
    EXPECT_FALSE(monitors.GetVCPFeature(0x10, a, b, r));
    EXPECT_FALSE(monitors.SetVCPFeature(0x10, 1));
    EXPECT_FALSE(monitors.SaveCurrentSettings());
    EXPECT_FALSE(monitors.GetCapabilities(text));
    EXPECT_FALSE(monitors.SetBrightness(10));
    unsigned short v = 1;
    EXPECT_FALSE(monitors.SetCurValue(OP_BRIGHTNESS, v));
    EXPECT_FALSE(monitors.SelectMonitor(0));
    EXPECT_TRUE(monitors.GetCurValue(OP_BRIGHTNESS, v) == false);
    EXPECT_FALSE(monitors.CheckDDC());
    EXPECT_TRUE(sleeper->waitsMs().empty());
}

TEST(CapabilitiesTest, SeventyBytesComeInFragmentsFromOffsetsZero32_64And70) {
    SimRig rig;
    auto mon = rig.add("SIM-1");
    // Padded to 70 bytes so 32-byte fragments bring 32, 32 and 6 bytes.
    std::string caps = "(prot(monitor)type(lcd)vcp(02 10 12 14(01 05 08 0B))mccs_ver(2.1))";
    caps.resize(70, ' ');
    mon->setCapabilities(caps);
    mon->setFragmentSize(32);
    rig.start();

    std::vector<unsigned char> text;
    ASSERT_TRUE(rig.monitors->GetCapabilities(text));
    EXPECT_EQ(std::string(text.begin(), text.end()), caps);
    std::vector<int> offsets;
    for (const auto& m : mon->received()) {
        ASSERT_EQ(m.at(0), 0xF3);
        offsets.push_back(m.at(1) << 8 | m.at(2));
    }
    // After the fragment from 64, one more request at offset 70, the string's end, closes the
    // read: four requests and eight 100 ms waits.
    EXPECT_EQ(offsets, (std::vector<int>{0, 32, 64, 70}));
    EXPECT_EQ(rig.sleeper->waitsMs(), (Ms(8, 100)));
}

TEST(CapabilitiesTest, AFragmentThatIsNotOneFailsTheWholeString) {
    using F = qv::SimulatedMonitor::Fault;
    for (F fault : {F::NullMessage, F::ShortReply, F::WrongOpcode, F::WrongOffset, F::BadChecksum,
                    F::Silence, F::Nak}) {
        // first 1 puts the fault on the first fragment; first 0 queues a Delay rule ahead of it so
        // the fault hits the second.
        for (int first : {0, 1}) {
            SCOPED_TRACE(static_cast<int>(fault));
            SCOPED_TRACE(first ? "the first fragment" : "the second fragment");
            SimRig rig;
            auto mon = rig.add("SIM-1");
            mon->setCapabilities(std::string(70, 'x'));
            rig.start();
            if (!first) mon->addFault({qv::SimulatedMonitor::Command::Capabilities, F::Delay, 1, 0});
            mon->addFault({qv::SimulatedMonitor::Command::Capabilities, fault, 1, 0});
            std::vector<unsigned char> text;
            EXPECT_FALSE(rig.monitors->GetCapabilities(text));
            EXPECT_TRUE(text.empty());
            mon->clearLog();
            if (first) {
                // A first fragment that does not come says nothing of the string: the next
                // read asks again.
                EXPECT_FALSE(rig.monitors->IsCapabilitiesUnreadable());
                EXPECT_TRUE(rig.monitors->GetCapabilities(text));
                continue;
            }
            // One that breaks off part-way is given up, as a string over the limits is, until
            // the display is chosen again.
            EXPECT_TRUE(rig.monitors->IsCapabilitiesUnreadable());
            EXPECT_FALSE(rig.monitors->GetCapabilities(text));
            EXPECT_TRUE(mon->received().empty());
            rig.monitors->SelectMonitor(0);
            EXPECT_TRUE(rig.monitors->GetCapabilities(text));
        }
    }
}

// A capability string of n bytes that parses: the vcp group, then a long model name.
std::string capabilityText(size_t n) {
    // The prefix is padded with Q to n - 2 bytes and closed by two parentheses, so the result is
    // exactly n bytes; n must exceed the prefix length by 2 or the vcp group is cut. For n = 153:
    // 151 bytes, then "))".
    std::string s = "(prot(monitor)type(lcd)vcp(02 10 12 14(01 05 08 0B))model(";
    s.resize(n - 2, 'Q');
    return s + "))";
}

TEST(CapabilitiesTest, AStringTooLongTooFragmentedOrTooSlowIsAbandonedAsUnreadable) {
    using Limits = CMultiDisplayMonitors::CapabilityLimits;
    using M = qv::SimulatedMonitor;
    // standard is the default; roomy's hour-long budget leaves only the length and fragment limits
    // to stop a read, and tenFragments caps fragments at 10.
    const Limits standard;
    Limits roomy;
    roomy.budget = std::chrono::hours(1);
    Limits tenFragments = roomy;
    tenFragments.maxFragments = 10;
    const std::vector<M::FaultRule> none;
    auto stall = [](int ms) {
        return std::vector<M::FaultRule>{{M::Command::Capabilities, M::Fault::Stall, 1 << 30, ms}};
    };
    // Each request costs 200 ms. 153 bytes in 32-byte fragments take 5 fragments and a closing
    // request: 6 requests, 1200 ms; 500 ms stalls add 6 × 500 for 4200, while 1500 ms stalls stop
    // after 5, at 5 × 200 + 5 × 1500 = 8500. 32768 bytes need 1024 fragments plus one, 205000 ms;
    // a byte more is refused after the same. 144 bytes in 16-byte fragments need 9 plus the
    // closing request, within 10; 153 need 11.
    struct Case {
        const char* what;
        size_t length;
        int fragmentSize;
        Limits limits;
        std::vector<M::FaultRule> faults;
        bool read;
        size_t requests;
        double ms; // on the virtual clock
    } cases[] = {
        {"the shipped length in full fragments", 153, 32, standard, none, true, 6, 1200},
        {"all the parser keeps, in full fragments", 1023, 32, standard, none, true, 33, 6600},
        {"the shipped length a byte per fragment", 153, 1, standard, none, false, 35, 7000},
        {"64 KB in full fragments", 65535, 32, standard, none, false, 35, 7000},
        {"64 KB a byte per fragment", 65535, 1, standard, none, false, 35, 7000},
        {"a bus that holds each fragment half a second", 153, 32, standard, stall(500), true, 6, 4200},
        {"a bus that holds each fragment 1.5 s", 153, 32, standard, stall(1500), false, 5, 8500},
        {"exactly 32 KB", 32768, 32, roomy, none, true, 1025, 205000},
        {"a byte over 32 KB", 32769, 32, roomy, none, false, 1025, 205000},
        {"ten fragments allowed and needed", 144, 16, tenFragments, none, true, 10, 2000},
        {"ten fragments allowed, eleven needed", 153, 16, tenFragments, none, false, 10, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimRig rig;
        auto mon = rig.add("SIM-1");
        const std::string caps = capabilityText(c.length);
        mon->setCapabilities(caps);
        mon->setFragmentSize(c.fragmentSize);
        rig.start();
        // Faults are added after start, so the selection's probe at start meets none.
        for (const auto& f : c.faults) mon->addFault(f);
        rig.monitors->SetCapabilityLimits(c.limits);

        std::vector<unsigned char> text;
        EXPECT_EQ(rig.monitors->GetCapabilities(text), c.read);
        EXPECT_EQ(mon->received().size(), c.requests);
        EXPECT_EQ(rig.sleeper->totalMs(), c.ms);
        EXPECT_EQ(std::string(text.begin(), text.end()), c.read ? caps : "");
        EXPECT_EQ(rig.monitors->IsCapabilitiesUnreadable(), !c.read);

        // A string given up on is not asked for again until the display is chosen anew.
        mon->clearLog();
        EXPECT_EQ(rig.monitors->GetCapabilities(text), c.read);
        EXPECT_EQ(mon->received().size(), c.read ? c.requests : 0u);
        mon->clearLog();
        rig.monitors->SelectMonitor(0);
        rig.monitors->GetCapabilities(text);
        EXPECT_GE(mon->received().size(), c.requests);
    }
}

TEST(MonitorControlsTest, WritesOutsideTheCachedRangeSendNothing) {
    SimRig rig;
    auto mon = rig.add("SIM-1");
    rig.start();
    // The selection's probe read the brightness range already.
    EXPECT_FALSE(rig.monitors->SetBrightness(101));
    // 101 is over the cached maximum, so nothing is sent and no wait is taken.
    EXPECT_TRUE(mon->received().empty());
    EXPECT_TRUE(rig.sleeper->waitsMs().empty());
    EXPECT_FALSE(rig.monitors->SetContrast(101));
    ASSERT_EQ(mon->received().size(), 1u); // the contrast range read only
    // 0x01 is a Get VCP request for 0x12, contrast, whose range was not cached yet.
    EXPECT_EQ(mon->received()[0], (std::vector<uint8_t>{0x01, 0x12}));
    rig.sleeper->clear();

    EXPECT_TRUE(rig.monitors->SetContrast(80));
    // A contrast write waits 50 ms then 500.
    EXPECT_EQ(rig.sleeper->waitsMs(), (Ms{50, 500}));
    EXPECT_TRUE(rig.monitors->SetBrightness(80));
    ASSERT_EQ(mon->received().size(), 3u); // no second range read
    // The third message sets 0x10 to 80, value high byte first.
    EXPECT_EQ(mon->received()[2], (std::vector<uint8_t>{0x03, 0x10, 0x00, 80}));
    rig.sleeper->clear();
    EXPECT_TRUE(rig.monitors->SetBrightness(81));
    // A brightness write settles 300 ms.
    EXPECT_EQ(rig.sleeper->waitsMs(), (Ms{50, 300}));
    qv::SimulatedMonitor::Vcp v;
    ASSERT_TRUE(mon->vcp(0x10, v));
    EXPECT_EQ(v.current, 81);
    CMultiDisplayMonitors::CValueCap cap;
    ASSERT_TRUE(rig.monitors->CachedRange(0x10, cap));
    EXPECT_EQ(cap.nCurrent, 81);
    // nInitial keeps the value first read, 50, while nCurrent follows each accepted write.
    EXPECT_EQ(cap.nInitial, 50);
    EXPECT_TRUE(cap.bChanged);
}

TEST(MonitorControlsTest, AnotherDisplayGetsItsOwnRanges) {
    SimRig rig;
    rig.add("SIM-1");
    auto second = rig.add("SIM-2", EdidBuilder().product(0x2418).block());
    // SIM-2 reports maximum 200 and current 20, so 150 passes only once it is chosen; SIM-1's
    // cached maximum refuses it first.
    second->setVcp(0x10, 200, 20);
    rig.start();
    EXPECT_FALSE(rig.monitors->SetBrightness(150));
    ASSERT_TRUE(rig.monitors->SelectMonitor(1));
    EXPECT_TRUE(rig.monitors->SetBrightness(150));
    qv::SimulatedMonitor::Vcp v;
    ASSERT_TRUE(second->vcp(0x10, v));
    EXPECT_EQ(v.current, 150);
}

TEST(MonitorControlsTest, NamedWritesWaitWhatTheMonitorNeedsEvenWhenTheWriteFails) {
    struct Case {
        const char* name;
        bool (CMultiDisplayMonitors::*set)(unsigned short);
        double wait;
    } cases[] = {
        {"brightness", &CMultiDisplayMonitors::SetBrightness, 300},
        {"contrast", &CMultiDisplayMonitors::SetContrast, 500},
        {"red gain", &CMultiDisplayMonitors::SetRGain, 100},
        {"blue gain", &CMultiDisplayMonitors::SetBGain, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig;
        auto mon = rig.add("SIM-1");
        rig.start();
        EXPECT_TRUE(((*rig.monitors).*c.set)(10));
        // A successful write's last wait is the control's own; a NAKed write takes only that wait.
        EXPECT_EQ(rig.sleeper->waitsMs().back(), c.wait);
        mon->addFault({qv::SimulatedMonitor::Command::SetVcp, qv::SimulatedMonitor::Fault::Nak, 1, 0});
        rig.sleeper->clear();
        EXPECT_FALSE(((*rig.monitors).*c.set)(11));
        EXPECT_EQ(rig.sleeper->waitsMs(), Ms{c.wait});
    }
}

TEST(MonitorControlsTest, OperationItemsRetryWithTheirSleeps) {
    SimRig rig;
    auto mon = rig.add("SIM-1");
    rig.start();
    unsigned short v = 40;
    // Item 7 is refused before any message or wait.
    EXPECT_FALSE(rig.monitors->SetCurValue(static_cast<OperationItem>(7), v));
    EXPECT_TRUE(mon->received().empty());
    EXPECT_TRUE(rig.sleeper->waitsMs().empty());

    // Two NAKed sets then a good one: the waits run 100, 100, 50, 100, 100, and the last message
    // carries 400 as 0x01, 0x90.
    mon->addFault({qv::SimulatedMonitor::Command::SetVcp, qv::SimulatedMonitor::Fault::Nak, 2, 0});
    // No range check: 400 is beyond the brightness maximum and is still sent.
    v = 400;
    EXPECT_TRUE(rig.monitors->SetCurValue(OP_BRIGHTNESS, v));
    EXPECT_EQ(rig.sleeper->waitsMs(), (Ms{100, 100, 50, 100, 100}));
    EXPECT_EQ(mon->received().back(), (std::vector<uint8_t>{0x03, 0x10, 0x01, 0x90}));

    rig.sleeper->clear();
    unsigned short got = 0;
    EXPECT_TRUE(rig.monitors->GetCurValue(OP_CONTRAST, got));
    EXPECT_EQ(got, 70);
    // Contrast reads back 70 after waits of 50, 50, 200, 100 and 100.
    EXPECT_EQ(rig.sleeper->waitsMs(), (Ms{50, 50, 200, 100, 100}));
}

TEST(MonitorControlsTest, PresetWorkAroundWritesBackOnlyABrightnessItRead) {
    for (bool readFails : {false, true}) {
        SCOPED_TRACE(readFails);
        SimRig rig;
        auto mon = rig.add("SIM-1");
        rig.start();
        unsigned short max = 0, min = 0;
        ASSERT_TRUE(rig.monitors->GetColorSelectRange(max, min));
        // Cleared so only the messages of SetColorTemperature are counted.
        mon->clearLog();
        if (readFails) {
            // 1000 NAKs make every Get VCP read fail.
            mon->addFault({qv::SimulatedMonitor::Command::GetVcp, qv::SimulatedMonitor::Fault::Nak,
                           1000, 0});
        }
        EXPECT_TRUE(rig.monitors->SetColorTemperature(8));
        std::vector<std::vector<uint8_t>> sets;
        for (const auto& m : mon->received()) {
            if (m[0] == 0x03) sets.push_back(m);
        }
        // The preset is written in both cases; brightness is written back, as 50, only when it
        // could be read first.
        std::vector<std::vector<uint8_t>> expected = {{0x03, 0x14, 0x00, 0x08}};
        if (!readFails) {
            expected.push_back({0x03, 0x10, 0x00, 50});
        }
        EXPECT_EQ(sets, expected);
        qv::SimulatedMonitor::Vcp b;
        ASSERT_TRUE(mon->vcp(0x10, b));
        EXPECT_EQ(b.current, 50);
    }
}

TEST(MonitorControlsTest, GainsForATargetWhite) {
    const DefaultPrimaryColor srgb{{0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}, {0.3127, 0.3290}, 2.2};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // limit 255 takes each maximum down by the largest's excess: 300 - 255 = 45, so 300, 250, 100
    // give 255, 205, 55, and 30 clamps at 0. limit 0 uses the smallest maximum, 250, so the excess
    // is 50 and 300, 250, 260 give 250, 200, 210. Failures leave gains empty.
    struct Case {
        const char* name;
        DefaultPrimaryColor primaries;
        _CIExy target;
        unsigned short limit;
        std::vector<unsigned short> maxima;
        bool ok;
        std::vector<unsigned short> gains;
    } cases[] = {
        {"target is the model's white", srgb, srgb.xyWhite, 0, {255, 255, 255}, true, {255, 255, 255}},
        {"excess over the limit", srgb, srgb.xyWhite, 255, {300, 250, 100}, true, {255, 205, 55}},
        {"a gain smaller than the excess", srgb, srgb.xyWhite, 255, {300, 250, 30}, true, {255, 205, 0}},
        {"limit 0 is the smallest maximum", srgb, srgb.xyWhite, 0, {300, 250, 260}, true, {250, 200, 210}},
        {"degenerate primaries", {srgb.xyRed, srgb.xyRed, srgb.xyBlue, srgb.xyWhite, 2.2},
         srgb.xyWhite, 0, {255, 255, 255}, false, {}},
        {"non-finite target", srgb, {nan, 0.3}, 0, {255, 255, 255}, false, {}},
        {"target y of 0", srgb, {0.3, 0.0}, 0, {255, 255, 255}, false, {}},
        {"under three maxima", srgb, srgb.xyWhite, 0, {255, 255}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMultiDisplayMonitors monitors(std::make_shared<ScriptedBackend>(), "/nonexistent");
        monitors.SetPrimaryColor(c.primaries);
        std::vector<unsigned short> gains;
        EXPECT_EQ(monitors.GetDisplayRGBGainDefault(c.target, gains, c.limit, c.maxima), c.ok);
        EXPECT_EQ(gains, c.gains);
    }
    // A bluer target takes red down.
    CMultiDisplayMonitors monitors(std::make_shared<ScriptedBackend>(), "/nonexistent");
    std::vector<unsigned short> gains;
    // Without primaries set no gains can be worked out.
    EXPECT_FALSE(monitors.GetDisplayRGBGainDefault(srgb.xyWhite, gains, 0, {255, 255, 255}));
    monitors.SetPrimaryColor(srgb);
    ASSERT_TRUE(monitors.GetDisplayRGBGainDefault({0.2831, 0.2971}, gains, 0, {255, 255, 255}));
    // The bluer target must give red less gain than blue.
    EXPECT_LT(gains[0], gains[2]);
}

class MonitorListTest : public ::testing::Test {
protected:
    // Makes the model folder named by the code in four upper-case hex digits, 0x2417 as "2417",
    // with an INI of the same name inside unless ini is empty.
    void model(int code, const std::string& ini) {
        char name[8];
        std::snprintf(name, sizeof name, "%04X", code);
        std::filesystem::create_directories(dir.path() / name);
        if (!ini.empty()) {
            std::ofstream(dir.path() / name / (std::string(name) + ".ini")) << ini;
        }
    }
    TempDir dir;
};

TEST_F(MonitorListTest, ListsNamesSerialsAndProductCodesAndFindsASupportedModel) {
    SimRig rig;
    // Name and serial sit in EDID descriptors tagged 0xFC and 0xFF at offsets 72 and 90; SIM-2 has
    // a name at 108 and no serial.
    rig.add("SIM-1", EdidBuilder().product(0x2417).text(72, 0xFC, "QXR Q2417").text(90, 0xFF, "S123").block());
    rig.add("SIM-2", EdidBuilder().product(0x9999).text(108, 0xFC, "Other").block());
    model(0x2417, "[PrimaryColor]\nRed_x=0.640\nRed_y=0.330\nGreen_x=0.300\nGreen_y=0.600\n"
                  "Blue_x=0.150\nBlue_y=0.060\nWhite_x=0.313\nWhite_y=0.329\nGamma=2.2\n");
    CMultiDisplayMonitors m(rig.backend, dir.path().string());
    std::vector<DISPLAY_INFO> list;
    ASSERT_EQ(m.getDisplayList(list), 2);
    EXPECT_EQ(list[0].szName, "QXR Q2417");
    EXPECT_EQ(list[0].szSerial, "S123");
    EXPECT_EQ(list[0].nProductID, 0x2417);
    EXPECT_EQ(list[1].szName, "Other");
    EXPECT_EQ(list[1].szSerial, "");
    EXPECT_NE(list[0].displayID, list[1].displayID);
    // Entries are numbered from 1; an index past the list gives an empty string, and indexes -1
    // and 2 give product -1.
    EXPECT_EQ(m.GetMonitorList(0), "1: QXR Q2417 ( S123 ) (simulated)");
    EXPECT_EQ(m.GetMonitorList(2), "");
    EXPECT_EQ(m.GetProductID(-1), -1);
    EXPECT_EQ(m.GetProductID(2), -1);

    // Only the first is supported; the current product is the last one scanned.
    EXPECT_TRUE(m.searchSupportDisplay());
    EXPECT_EQ(m.GetCurProductID(), 0x9999);
    EXPECT_TRUE(m.IsSuppotMonitor(0));
    EXPECT_FALSE(m.IsSuppotMonitor(1));
    EXPECT_FALSE(m.IsSuppotMonitor(2));

    EXPECT_TRUE(m.SelectMonitor(0));
    EXPECT_TRUE(m.IsDdcOK());
    ASSERT_TRUE(m.HasPrimaryColor());
    // Selection loads the model INI's primaries: red x 0.64 and gamma 2.2.
    EXPECT_DOUBLE_EQ(m.PrimaryColor().xyRed.x, 0.64);
    EXPECT_DOUBLE_EQ(m.PrimaryColor().Gamma, 2.2);
    EXPECT_FALSE(m.SelectMonitor(5));
    // A failed selection clears the DDC flag the previous one set.
    EXPECT_FALSE(m.IsDdcOK());
}

TEST_F(MonitorListTest, WithoutASupportedModelTheListEmpties) {
    SimRig rig;
    rig.add("SIM-1");
    CMultiDisplayMonitors m(rig.backend, dir.path().string());
    std::vector<DISPLAY_INFO> list;
    ASSERT_EQ(m.getDisplayList(list), 1);
    EXPECT_FALSE(m.searchSupportDisplay());
    std::vector<DISPLAY_INFO> after;
    m.GetSpDisplays(after);
    // When searchSupportDisplay finds nothing, the supported list comes back empty.
    EXPECT_TRUE(after.empty());
}

TEST_F(MonitorListTest, SelectionProbesBrightnessTwiceThenGivesUp) {
    SimRig rig;
    auto mon = rig.add("SIM-1");
    // An INI without the full primaries; with every Get VCP NAKed the selection fails and none are
    // kept.
    model(0x2417, "[PrimaryColor]\nRed_x=0\n");
    mon->addFault({qv::SimulatedMonitor::Command::GetVcp, qv::SimulatedMonitor::Fault::Nak, 10, 0});
    CMultiDisplayMonitors m(rig.backend, dir.path().string());
    std::vector<DISPLAY_INFO> list;
    m.getDisplayList(list);
    rig.sleeper->clear();
    EXPECT_FALSE(m.SelectMonitor(0));
    EXPECT_FALSE(m.HasPrimaryColor());
    // Ten writes: two brightness reads of five tries each.
    EXPECT_EQ(mon->writes(), 10);
    // Two reads of five exchanges each, 100 ms apart.
    EXPECT_EQ(rig.sleeper->totalMs(), 2 * 400 + 100);
}

// Runs threads: MonitorListThreadTest.*
// Given a monitor thread, the list does every bus transaction and every wait of the protocol
// there, whichever thread asks and whether it asks for a list, a control, a capability string
// or a cached range; the asker gets the same answers as without one.
TEST(MonitorListThreadTest, EveryTransactionAndWaitRunsOnTheMonitorThread) {
    SimRig rig;
    auto mon = rig.add("SIM-1");
    mon->setCapabilities("(prot(monitor)type(lcd)vcp(02 10 12 14(01 05)))");
    // Wraps the rig's backend to record the thread of each transaction; the call below captures
    // the monitor thread's ID to compare with.
    auto recorded = std::make_shared<ThreadRecordingBackend>(rig.backend);
    auto thread = std::make_shared<qv::MonitorThread>();
    std::thread::id monitorThread;
    thread->call([&] { monitorThread = std::this_thread::get_id(); });
    CMultiDisplayMonitors m(recorded, "/nonexistent");
    m.SetMonitorThread(thread);

    std::vector<DISPLAY_INFO> list;
    ASSERT_EQ(m.getDisplayList(list), 1);
    ASSERT_TRUE(m.SelectMonitor(0));
    unsigned short max = 0, v = 0;
    ASSERT_TRUE(m.GetValue(0x10, max, v));
    EXPECT_EQ(v, 50);
    EXPECT_TRUE(m.SetBrightness(70));
    unsigned short item = 30;
    EXPECT_TRUE(m.SetCurValue(OP_CONTRAST, item));
    EXPECT_TRUE(m.SetColorTemperature(1));
    std::vector<unsigned char> text;
    EXPECT_TRUE(m.GetCapabilities(text));
    EXPECT_EQ(std::string(text.begin(), text.end()), mon->capabilities());
    CMultiDisplayMonitors::CValueCap cap;
    ASSERT_TRUE(m.CachedRange(0x10, cap));
    EXPECT_EQ(cap.nCurrent, 70);
    EXPECT_TRUE(m.SaveCurrentSettings());
    // Clearing the monitor data drops the cached ranges.
    m.ClearMonitorData();
    EXPECT_FALSE(m.CachedRange(0x10, cap));
    m.InterfaceClose();
    EXPECT_FALSE(m.SetBrightness(10));

    EXPECT_GT(recorded->transactions(), 10u);
    EXPECT_EQ(recorded->threads(), std::set<std::thread::id>{monitorThread});
    EXPECT_EQ(rig.sleeper->waitedHere(), qv::Sleeper::Duration{}) << "a wait on the asking thread";
    EXPECT_GT(rig.sleeper->totalMs(), 1000);
    qv::SimulatedMonitor::Vcp contrast;
    ASSERT_TRUE(mon->vcp(0x12, contrast));
    EXPECT_EQ(contrast.current, 30);
}

// A capability read that gives way part-way (the window asks the monitor itself) sends nothing
// more, is not taken for an unreadable string, and the window's exchange after it first waits
// what the cut wait still owed the monitor.
TEST(MonitorListThreadTest, AReadThatGivesWayIsNotUnreadableAndTheNextExchangeKeepsItsDistance) {
    SimRig rig;
    auto mon = rig.add("SIM-1");
    const std::string caps = capabilityText(153);
    mon->setCapabilities(caps);
    auto buses = std::make_shared<HoldingBackend>(rig.backend);
    auto thread = std::make_shared<qv::MonitorThread>();
    CMultiDisplayMonitors m(buses, "/nonexistent");
    m.SetMonitorThread(thread);
    std::vector<DISPLAY_INFO> list;
    ASSERT_EQ(m.getDisplayList(list), 1);
    ASSERT_TRUE(m.SelectMonitor(0));
    mon->clearLog();

    // The second fragment's reply is in when the window asks for the brightness.
    buses->holdRead(2);
    bool read = true;
    std::vector<unsigned char> text;
    // The capability read runs on the monitor thread; releaseWhen frees the held reply only once
    // runningAskedToGiveUp is true, which the brightness request below must bring about.
    thread->postGivingWay([&] { read = m.GetCapabilities(text); });
    ASSERT_TRUE(buses->waitUntilHeld());
    std::thread releaser = buses->releaseWhen([&] { return thread->runningAskedToGiveUp(); });
    rig.sleeper->clear();
    unsigned short v = 0;
    EXPECT_TRUE(m.GetBrightness(v));
    releaser.join();
    EXPECT_TRUE(buses->releasedWhenReady()) << "the capability read never gave way";
    EXPECT_EQ(v, 50);
    EXPECT_FALSE(read);
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(m.IsCapabilitiesUnreadable());
    EXPECT_EQ(mon->received().size(), 3u) << "two fragments asked for, then the brightness";
    // The 100 ms owed after the fragment's reply, then the Get VCP exchange's own waits.
    EXPECT_EQ(rig.sleeper->waitsMs(), (Ms{100, 50, 50, 200}));

    // The abandoned read is not remembered: asking again reads the whole string.
    EXPECT_TRUE(m.GetCapabilities(text));
    EXPECT_EQ(std::string(text.begin(), text.end()), caps);
}

} // namespace
