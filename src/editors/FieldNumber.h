#pragma once

#include <string>
#include <string_view>

// How the editors read and write the numbers of their text fields: always in the C locale, and
// a text that does not start with a finite number (empty, "abc", "nan", "inf") reads as 0, the
// way a field's value reads in every editor.
namespace qv {

// The number at the start of the text (leading blanks skipped); 0 when there is none or it is
// not finite.
double fieldDouble(std::string_view text);
// fieldDouble truncated toward zero and held to the int range.
int fieldInt(std::string_view text);
// The same, held to the long range.
long fieldLong(std::string_view text);

// printf's "%.*f" with an optional minimum width, always with a decimal point.
std::string formatFixed(double value, int precision, int width = 0);

} // namespace qv
