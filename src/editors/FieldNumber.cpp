/*
 * Reads and writes field numbers in the C locale through std::from_chars and std::to_chars, so the
 * user's locale never changes how a number is parsed or shown.
 */
#include "editors/FieldNumber.h"

#include "foundation/NumberConv.h"

#include <charconv>
#include <cmath>

namespace qv {

double fieldDouble(std::string_view text) {
    size_t i = 0;
    // Only spaces, tabs and newlines count as leading blanks.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) {
        ++i;
    }
    // from_chars takes no leading '+', which a typed number may carry.
    if (i < text.size() && text[i] == '+') {
        ++i;
    }
    double v = 0.0;
    // Any text after the number is ignored, so "12abc" reads as 12, while "abc" fails to parse and
    // reads as 0.
    const auto r = std::from_chars(text.data() + i, text.data() + text.size(), v,
                                   std::chars_format::general);
    // A number too large for a double fails with an out-of-range error and reads as 0, the same as
    // no number.
    if (r.ec != std::errc{} || !std::isfinite(v)) {
        return 0.0;
    }
    return v;
}

int fieldInt(std::string_view text) {
    return clampToInt<int>(fieldDouble(text));
}

long fieldLong(std::string_view text) { return clampToInt<long>(fieldDouble(text)); }

std::string formatFixed(double value, int precision, int width) {
    // If the text does not fit in the buffer, for example with a very large precision, the result
    // is "0".
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision);
    std::string s = r.ec == std::errc{} ? std::string(buf, r.ptr) : std::string("0");
    // Pads on the left with spaces: formatFixed(3.5, 2, 6) gives "  3.50".
    if (static_cast<int>(s.size()) < width) {
        s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
    }
    return s;
}

} // namespace qv
