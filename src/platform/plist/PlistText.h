#pragma once

#include "platform/plist/PlistValue.h"

#include <optional>
#include <string>
#include <string_view>

// The old-style (OpenStep) text form of property lists:
//   { key = value; ... }   ( value, value, ... )   <0a1b 2c3d>   "quoted"   unquoted
// with // and /* */ comments. Text is UTF-8.
namespace qv {

// Parses the whole text. Besides a single value, the text may be a brace-less dictionary
// ("key" = "value"; ...), the form of .strings files; text holding only blanks and comments
// is an empty dictionary. nullopt on any syntax error, and for text nested deeper than 200
// levels or whose values would take more memory than its size allows (error, when given,
// tells what and where): at no point of the parse do the values, as the allocator holds
// them, take more than 12 bytes per byte of text read so far plus under 1 MB, nor more than
// 1 GiB less 4 bytes per byte of text, which leaves the text and what callers copy out of
// the values room within 16 bytes per byte (plus 1 MB) and 1 GiB in all.
std::optional<PlistValue> parsePlist(std::string_view text, std::string* error = nullptr);

// The text of a value: every key and string is quoted and escaped, so any bytes read back
// unchanged; dictionaries are written in key order, so equal values give equal text.
std::string writePlist(const PlistValue& value);
std::string writePlist(const PlistDict& dict);

// Writes a quoted, escaped string as writePlist does.
void appendQuotedPlistString(std::string& out, std::string_view s);

enum class PlistFileStatus {
    Ok,
    Missing,    // no file at the path
    Unreadable, // the file exists but cannot be read, or holds more than we hold
    Invalid,    // the file was read but is not a property list
};

PlistFileStatus readPlistFile(const std::string& path, PlistValue& out);

// True when readPlistFile takes in a file holding text (its size and its values within
// bounds), found without building the values: no file we write is one we then refuse to read.
bool plistReadsBack(std::string_view text);

// A safe save of writePlist(value): the old file stays until the new one is complete. A value
// that would not read back is not written (false).
bool writePlistFile(const std::string& path, const PlistValue& value);
bool writePlistFile(const std::string& path, const PlistDict& dict);

} // namespace qv
