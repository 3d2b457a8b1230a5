/*
 * Checks the text-to-number helpers: fieldDouble reads only the leading number ("  2.5x" gives
 * 2.5, "12,5" gives 12) and gives 0 for empty, non-numeric or non-finite text. fieldInt truncates
 * toward zero and holds large values at the int maximum. formatFixed rounds to the given decimals
 * and pads to a width.
 */
#include "editors/FieldNumber.h"

#include <gtest/gtest.h>

#include <utility>

namespace qv::test {
namespace {

TEST(FieldNumber, TextThatIsNoFiniteNumberReadsAsZero) {
    const std::pair<const char*, double> cases[] = {
        {"nan", 0}, {"inf", 0}, {"-inf", 0}, {"NaN", 0}, {"", 0}, {"abc", 0}, {"1e999", 0},
        {"  2.5x", 2.5}, {"-1e3", -1000}, {"+7", 7}, {"12,5", 12}};
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(fieldDouble(text), value) << text;
    }
    EXPECT_EQ(fieldInt("2.9"), 2);
    EXPECT_EQ(fieldInt("-2.9"), -2);
    EXPECT_EQ(fieldInt("1e30"), 2147483647);
    EXPECT_EQ(formatFixed(3.14159, 2, 6), "  3.14");
    EXPECT_EQ(formatFixed(-0.05, 1), "-0.1");
}

} // namespace
} // namespace qv::test
