/*
 * Parses a number at the start of text without regard to the process locale, and prints a double
 * in its shortest form. leadingInt parses by hand and clamps to the int range; leadingDouble
 * terminates a copy of the text and hands it to strtod_l under a C locale made once.
 */
#include "platform/NumberText.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <locale.h>
#include <new>

namespace qv {

namespace {

bool isBlank(char c) {
    // Space, tab, newline, vertical tab, form feed and carriage return: the C locale's isspace
    // set.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

locale_t cLocale() {
    // Created once and reused, so '.' is always the decimal point whatever locale the process has
    // set.
    static const locale_t loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

} // namespace

int leadingInt(std::string_view text) noexcept {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long v = 0;
    // Digits stop at the first other character: "  -42abc" gives -42, and text with no digits
    // gives 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Once past the int range the value only needs to stay there.
        if (v <= static_cast<long long>(INT_MAX) + 1) {
            v = v * 10 + (text[i] - '0');
        }
    }
    v = negative ? -v : v;
    // "99999999999" clamps to INT_MAX, and "-2147483648" reaches exactly INT_MIN.
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

double leadingDouble(std::string_view text) noexcept {
    // strtod needs a terminated string; a short number is copied on the stack.
    char small[128];
    // Up to 127 characters fit with the terminator. strtod_l stops at the first character that
    // cannot continue a number, and yields 0 when none is read.
    if (text.size() < sizeof small) {
        text.copy(small, text.size());
        small[text.size()] = '\0';
        return ::strtod_l(small, nullptr, cLocale());
    }
    try {
        const std::string copy(text);
        return ::strtod_l(copy.c_str(), nullptr, cLocale());
    } catch (const std::bad_alloc&) {
        return 0.0;
    }
}

std::string shortestDoubleText(double value) {
    char buf[64];
    // to_chars without a format gives the shortest text that reads back as the same double, e.g.
    // 0.1 as "0.1".
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

} // namespace qv
