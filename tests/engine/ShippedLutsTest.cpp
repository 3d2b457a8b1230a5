// The display LUTs the build puts into resources/Lut beside the executables.
#include "engine/CColorConverter.h"
#include "engine/CColorProfile.h"

#include "platform/AppFolders.h"
#include "platform/cms/ColorTransform.h"
#include "support/FileUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What full white and a saturated blue become, 8 bits a channel.
struct Look {
    // Eight-bit channels of full white after the table, red, green, blue; the blue array holds the
    // saturated blue input the same way.
    int white[3];
    int blue[3];
};

// Pairs a table's name with a predicate on its Look. The name is the CSV file's base name, and
// kShipped must stay in the order the converter lists them.
struct Shipped {
    const char* name;
    bool (*looks)(const Look&);
};

// Warmer white: red at full drive, blue lowest; cooler: the reverse. The greyscale proof keeps
// white and gives blue the grey of its lightness (L* 32, about level 70).
const Shipped kShipped[] = {
    {"Cool white 9300 K",
     [](const Look& l) {
         // Cool white keeps blue at full drive, pulls green below 240 and red further below green.
         return l.white[2] == 255 && l.white[1] < 240 && l.white[0] < l.white[1];
     }},
    {"Greyscale proof",
     [](const Look& l) {
         // White passes through untouched, and blue becomes a neutral grey within 3 of level 70.
         return l.white[0] == 255 && l.white[1] == 255 && l.white[2] == 255 &&
                l.blue[0] == l.blue[1] && l.blue[1] == l.blue[2] && std::abs(l.blue[0] - 70) <= 3;
     }},
    {"Warm white 5000 K",
     [](const Look& l) {
         // Warm white is the mirror of cool: red at full drive, green below 245, blue below green.
         return l.white[0] == 255 && l.white[1] < 245 && l.white[2] < l.white[1];
     }},
};

// For example, "Warm white 5000 K" is read from <resourceDir>/Lut/Warm white 5000 K.csv.
std::string tablePath(const char* name) {
    return qv::resourceDir() + "/Lut/" + name + ".csv";
}

TEST(ShippedLutsTest, TablesHaveTheGridFormAndArePopUpItemsInNameOrder) {
    CColorConverter converter;
    std::vector<std::string> names;
    for (const Shipped& s : kShipped) {
        names.push_back(s.name);
        SCOPED_TRACE(s.name);
        std::istringstream text(qv::test::readFileBytes(tablePath(s.name)));
        std::string line;
        ASSERT_TRUE(std::getline(text, line));
        // Five commas on the first line means a header of six fields, matching the three inputs
        // and three outputs of each row.
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 5) << "a header of six fields";
        int n = 0;
        for (; std::getline(text, line); ++n) {
            int in[3], out[3];
            ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d,%d,%d,%d,%d", &in[0], &in[1], &in[2], &out[0],
                                  &out[1], &out[2]),
                      6)
                << line;
            // Red varies slowest, each level i of 17 written as i x 255 / 16.
            const int grid[3] = {n / 289, n / 17 % 17, n % 17};
            for (int c = 0; c < 3; ++c) {
                // Inputs are levels rounded to the nearest integer: row n = 290 is grid (1, 0, 1),
                // giving inputs (16, 0, 16) since (255 + 8) / 16 = 16; level 16 gives 4088 / 16 =
                // 255.
                EXPECT_EQ(in[c], (grid[c] * 255 + 8) / 16) << line;
                EXPECT_GE(out[c], 0);
                EXPECT_LE(out[c], 255);
            }
        }
        // One row per grid point: 4913 data rows after the header.
        EXPECT_EQ(n, 17 * 17 * 17);
    }
    EXPECT_EQ(converter.GetLutNames(), names);
}

TEST(ShippedLutsTest, EachTableGivesItsLook) {
    for (const Shipped& s : kShipped) {
        SCOPED_TRACE(s.name);
        CColorProfile link;
        // The CSV becomes a device-link profile, and the transform built from it is what the
        // display path would apply.
        ASSERT_TRUE(link.CreateDeviceLinkProfile(tablePath(s.name)));
        qv::ColorTransform t = qv::ColorTransform::fromDeviceLink(link.GetIccProfile());
        ASSERT_TRUE(t.isValid());
        // Two 16-bit pixels in one call: full white, then pure blue (0, 0, 65535).
        const uint16_t in[6] = {65535, 65535, 65535, 0, 0, 65535};
        uint16_t out[6] = {};
        ASSERT_TRUE(t.apply(in, out, 2));
        Look look{};
        for (int c = 0; c < 3; ++c) {
            // Dividing by 257 maps 0 ... 65535 exactly onto 0 ... 255 before rounding.
            look.white[c] = static_cast<int>(std::lround(out[c] / 257.0));
            look.blue[c] = static_cast<int>(std::lround(out[3 + c] / 257.0));
        }
        EXPECT_TRUE(s.looks(look)) << "white " << look.white[0] << "," << look.white[1] << ","
                                   << look.white[2] << " blue " << look.blue[0] << ","
                                   << look.blue[1] << "," << look.blue[2];
    }
}

} // namespace
