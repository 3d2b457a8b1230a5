/*
 * Checks each monitor family's code list: its size, that no code repeats, and that the
 * ColorTempBug list is the union of two other lists. It also checks membership lookups, including
 * a code that belongs to no family.
 */
#include "display/MonitorFamilies.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(MonitorFamiliesTest, ListsHaveTheMakersSizesAndTheBugListIsTheUnion) {
    struct Case {
        MonitorFamily family;
        size_t size;
    } cases[] = {{MonitorFamily::QZL418AB, 9},   {MonitorFamily::UseContrast, 3},
                 {MonitorFamily::Borrak, 32},    {MonitorFamily::Dravick, 3},
                 {MonitorFamily::AnalogInput, 11}, {MonitorFamily::ColorTempBug, 35}};
    for (const auto& c : cases) {
        const auto codes = monitorFamilyCodes(c.family);
        EXPECT_EQ(codes.size(), c.size);
        // A set drops repeats, so a set smaller than the list means some code appears twice.
        EXPECT_EQ(std::set<uint16_t>(codes.begin(), codes.end()).size(), c.size) << "duplicates";
    }
    std::set<uint16_t> both;
    for (auto f : {MonitorFamily::UseContrast, MonitorFamily::Borrak}) {
        for (uint16_t c : monitorFamilyCodes(f)) both.insert(c);
    }
    const auto bug = monitorFamilyCodes(MonitorFamily::ColorTempBug);
    // Compared as sets, so order does not count; since both lists were sized above and 3 + 32 =
    // 35, UseContrast and Borrak share no code.
    EXPECT_EQ(std::set<uint16_t>(bug.begin(), bug.end()), both);
    // Index 31 is the last of Borrak's 32 codes.
    EXPECT_TRUE(isInMonitorFamily(MonitorFamily::Borrak, monitorFamilyCodes(MonitorFamily::Borrak)[31]));
    // The shipped sample model belongs to no family.
    for (auto f : {MonitorFamily::QZL418AB, MonitorFamily::UseContrast, MonitorFamily::Borrak,
                   MonitorFamily::Dravick, MonitorFamily::AnalogInput, MonitorFamily::ColorTempBug}) {
        EXPECT_FALSE(isInMonitorFamily(f, 0x2417));
    }
}

} // namespace
