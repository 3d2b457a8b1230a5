#pragma once

#include <string>
#include <string_view>

// Numbers stored as text in settings files are read and written here only, always in the C
// form: the user's locale must not turn 0.5 into "0,5", which would read back as 0 and
// break comma-separated vectors.
namespace qv {

// The leading integer of text: blanks, an optional sign, digits; saturated at the int
// limits, 0 when there is none.
int leadingInt(std::string_view text) noexcept;

// The leading number of text as strtod reads it in the C locale; 0 when there is none.
double leadingDouble(std::string_view text) noexcept;

// The shortest text that reads back as the same double.
std::string shortestDoubleText(double value);

} // namespace qv
