#include "engine/docs/HueSegment.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::size_t firstMatch(const std::vector<double>& starts, double angle) {
    return qv::findHueSegment(starts.size(), angle, [&](std::size_t i) { return starts[i]; });
}

TEST(HueSegmentTest, AngleBelongsToTheSegmentItStartsOrLiesIn) {
    struct Case {
        std::vector<double> starts;
        double angle;
        std::size_t segment;
    };
    const Case cases[] = {
        {{1.0, 2.0, 4.0}, 1.0, 0}, // exactly on a start
        {{1.0, 2.0, 4.0}, 1.999, 0},
        {{1.0, 2.0, 4.0}, 2.0, 1},
        {{1.0, 2.0, 4.0}, 0.5, 2}, // below the first start: the segment through 0
        {{1.0, 2.0, 4.0}, 4.0, 2},
        {{1.0, 2.0, 4.0}, 6.2, 2},
        {{1.0, 1.0, 4.0}, 3.0, 1}, // the empty segment 1 ... 1 claims nothing
        {{1.0, 1.0, 4.0}, 1.0, 1},
        {{1.0, 4.0, 4.0}, 5.0, 2},
        {{2.0, 2.0, 2.0}, 0.5, 2}, // no segment of any width: the last one
        {{2.0}, 3.0, 0},
        {{4.0, 1.0, 2.0}, 0.5, 0}, // out of order: the first segment that holds it
        {{4.0, 1.0, 2.0}, 1.5, 1},
        {{4.0, 1.0, 2.0}, 3.0, 2},
        {{4.0, 1.0, 2.0, 0.5}, 0.7, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firstMatch(c.starts, c.angle), c.segment) << c.angle;
        EXPECT_EQ(qv::HueRing(c.starts).find(c.angle), c.segment) << c.angle;
    }
}

// The binary search of an ordered ring and the first-match walk agree everywhere, also on the
// starts themselves and with repeated starts.
TEST(HueSegmentTest, OrderedRingLookupAgreesWithTheWalk) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> count(1, 24);
    std::uniform_int_distribution<int> tenth(0, 3599);
    for (int round = 0; round < 300; ++round) {
        std::vector<double> starts(count(rng));
        for (double& s : starts) {
            s = tenth(rng) / 10.0 / 180.0 * qv::kColourPi;
        }
        if (round % 3 == 0 && starts.size() > 2) {
            starts[1] = starts[0];
        }
        const bool sorted = round % 2 == 0;
        if (sorted) {
            std::sort(starts.begin(), starts.end());
        }
        const qv::HueRing ring(starts);
        std::vector<double> angles{0.0, qv::kHueTurn - 1e-12};
        for (double s : starts) {
            angles.push_back(s);
            angles.push_back(std::nextafter(s, 0.0));
        }
        for (int k = 0; k < 50; ++k) {
            angles.push_back(tenth(rng) / 3600.0 * qv::kHueTurn);
        }
        for (double a : angles) {
            ASSERT_EQ(ring.find(a), firstMatch(starts, a)) << "round " << round << " angle " << a;
        }
    }
}

} // namespace
