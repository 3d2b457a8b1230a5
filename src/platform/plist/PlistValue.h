#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qv {

class PlistValue;

using PlistArray = std::vector<PlistValue>;
// Keys in byte order: the file text is then the same whatever order keys were set in.
using PlistDict = std::map<std::string, PlistValue, std::less<>>;
using PlistData = std::vector<uint8_t>;

// One node of an old-style property list: a string (every scalar is one in this form), an
// array, a dictionary or a data block.
class PlistValue {
public:
    enum class Kind { String, Array, Dict, Data };

    PlistValue() : m_value(std::string()) {}
    PlistValue(std::string s) : m_value(std::move(s)) {}
    PlistValue(const char* s) : m_value(std::string(s ? s : "")) {}
    PlistValue(PlistArray a) : m_value(std::move(a)) {}
    PlistValue(PlistDict d) : m_value(std::move(d)) {}
    PlistValue(PlistData d) : m_value(std::move(d)) {}

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool isString() const { return kind() == Kind::String; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDict() const { return kind() == Kind::Dict; }
    bool isData() const { return kind() == Kind::Data; }

    // Null when the value is of another kind.
    const std::string* string() const { return std::get_if<std::string>(&m_value); }
    std::string* string() { return std::get_if<std::string>(&m_value); }
    const PlistArray* array() const { return std::get_if<PlistArray>(&m_value); }
    PlistArray* array() { return std::get_if<PlistArray>(&m_value); }
    const PlistDict* dict() const { return std::get_if<PlistDict>(&m_value); }
    PlistDict* dict() { return std::get_if<PlistDict>(&m_value); }
    const PlistData* data() const { return std::get_if<PlistData>(&m_value); }
    PlistData* data() { return std::get_if<PlistData>(&m_value); }

    bool operator==(const PlistValue& other) const { return m_value == other.m_value; }
    bool operator!=(const PlistValue& other) const { return !(*this == other); }

private:
    std::variant<std::string, PlistArray, PlistDict, PlistData> m_value;
};

} // namespace qv
