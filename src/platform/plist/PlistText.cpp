#include "platform/plist/PlistText.h"

#include "platform/ReadFile.h"
#include "platform/SafeSave.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <new>

namespace qv {

namespace {

// Deep enough for any settings file, shallow enough that hostile nesting cannot exhaust the
// stack.
constexpr int kMaxDepth = 200;

// What the values of a text may take in memory, so that three bytes of text ("(),") can never
// become a node many times their size without end. At every point of the parse the values
// made so far may take at most this many bytes per byte of text read (plus a floor for small
// files and for a dense stretch), so a hostile text is refused after its first megabyte or so,
// and never more than the ceiling. What we write takes at most 14 bytes per byte of text (an
// array of empty strings); lists and parameter files take 2 to 11. The ceiling holds a list
// of some 1.4 million images, more than a list file of the largest size we read can name, and
// writePlistFile refuses a value it could not read back.
constexpr size_t kMemoryPerTextByte = 16;
constexpr size_t kMemoryFloor = size_t{1} << 20;
constexpr size_t kMemoryCeiling = size_t{1} << 30;
// What a dictionary entry takes beside its key and value: the tree node's links and colour.
constexpr size_t kDictEntryOverhead = 4 * sizeof(void*);
// Strings up to this length live inside the node itself.
constexpr size_t kInlineStringLength = 15;

size_t memoryAllowance(size_t textBytes) {
    return std::min(kMemoryCeiling, kMemoryFloor + kMemoryPerTextByte * textBytes);
}

// The same bytes the parser charges for reading the text of value back.
size_t stringCharge(const std::string& s) {
    return s.size() <= kInlineStringLength ? 0 : s.size() + 1;
}

size_t memoryCharge(const PlistValue& value) {
    size_t bytes = sizeof(PlistValue);
    switch (value.kind()) {
    case PlistValue::Kind::String:
        bytes += stringCharge(*value.string());
        break;
    case PlistValue::Kind::Data:
        bytes += value.data()->size();
        break;
    case PlistValue::Kind::Array:
        for (const PlistValue& item : *value.array()) {
            bytes += memoryCharge(item);
        }
        break;
    case PlistValue::Kind::Dict:
        for (const auto& [key, item] : *value.dict()) {
            bytes += stringCharge(key) + kDictEntryOverhead + sizeof(std::string) + memoryCharge(item);
        }
        break;
    }
    return bytes;
}

bool isUnquotedChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '/' || c == ':' || c == '.' || c == '-';
}

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

class Parser {
public:
    explicit Parser(std::string_view text)
        : m_text(text) {
        // A UTF-8 byte-order mark is not part of the list.
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF") {
            m_pos = 3;
        }
    }

    std::optional<PlistValue> parseDocument() {
        const size_t start = m_pos;
        if (!skipBlanks()) {
            return std::nullopt;
        }
        if (atEnd()) {
            return PlistValue(PlistDict());
        }
        const bool startsWithString = peek() == '"' || peek() == '\'' || isUnquotedChar(peek());
        std::optional<PlistValue> value = parseValue(0);
        if (!value) {
            return std::nullopt;
        }
        if (!skipBlanks()) {
            return std::nullopt;
        }
        if (atEnd()) {
            return value;
        }
        if (startsWithString && (peek() == '=' || peek() == ';')) {
            m_pos = start;
            m_error.clear();
            PlistDict dict;
            if (!parseDictEntries(dict, 0, /*braced=*/false)) {
                return std::nullopt;
            }
            return PlistValue(std::move(dict));
        }
        return fail("unexpected text after the value");
    }

    const std::string& error() const { return m_error; }
    bool overLimit() const { return m_overLimit; }

    // An allocation that failed all the same ends the parse as one over the limits.
    void failForMemory() {
        m_overLimit = true;
        m_error = "out of memory";
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    unsigned char peek() const { return static_cast<unsigned char>(m_text[m_pos]); }

    std::nullopt_t fail(const char* what) {
        if (m_error.empty()) {
            size_t line = 1;
            for (size_t i = 0; i < m_pos && i < m_text.size(); ++i) {
                line += m_text[i] == '\n';
            }
            m_error = std::string(what) + " on line " + std::to_string(line);
        }
        return std::nullopt;
    }

    // Skips white space and comments; false for an unterminated block comment.
    bool skipBlanks() {
        while (!atEnd()) {
            const unsigned char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++m_pos;
            } else if (c == '/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '/') {
                const size_t end = m_text.find_first_of("\n\r", m_pos);
                m_pos = end == std::string_view::npos ? m_text.size() : end;
            } else if (c == '/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '*') {
                const size_t end = m_text.find("*/", m_pos + 2);
                if (end == std::string_view::npos) {
                    fail("unterminated comment");
                    return false;
                }
                m_pos = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // Counts bytes the values will take; false once they pass what the text read so far
    // allows.
    bool charge(size_t bytes) {
        m_charged += bytes;
        if (m_charged > memoryAllowance(m_pos)) {
            m_overLimit = true;
            fail("too large to hold");
            return false;
        }
        return true;
    }

    bool chargeString(const std::string& s) {
        return s.size() <= kInlineStringLength || charge(s.size() + 1);
    }

    std::optional<PlistValue> parseValue(int depth) {
        if (depth > kMaxDepth) {
            m_overLimit = true;
            return fail("nesting too deep");
        }
        if (!charge(sizeof(PlistValue))) {
            return std::nullopt;
        }
        if (atEnd()) {
            return fail("missing value");
        }
        const unsigned char c = peek();
        if (c == '{') {
            ++m_pos;
            PlistDict dict;
            if (!parseDictEntries(dict, depth + 1, /*braced=*/true)) {
                return std::nullopt;
            }
            return PlistValue(std::move(dict));
        }
        if (c == '(') {
            ++m_pos;
            return parseArray(depth + 1);
        }
        if (c == '<') {
            ++m_pos;
            return parseData();
        }
        std::string s;
        if (!parseString(s) || !chargeString(s)) {
            return std::nullopt;
        }
        return PlistValue(std::move(s));
    }

    bool parseString(std::string& out) {
        if (atEnd()) {
            fail("missing string");
            return false;
        }
        const unsigned char c = peek();
        if (c == '"' || c == '\'') {
            ++m_pos;
            return parseQuoted(static_cast<char>(c), out);
        }
        const size_t start = m_pos;
        while (!atEnd() && isUnquotedChar(peek())) {
            ++m_pos;
        }
        if (m_pos == start) {
            fail("unexpected character");
            return false;
        }
        out.assign(m_text.substr(start, m_pos - start));
        return true;
    }

    // Reads up to four hex digits of a \U escape.
    uint32_t readUnicodeUnit() {
        uint32_t unit = 0;
        for (int i = 0; i < 4 && !atEnd() && hexValue(peek()) >= 0; ++i) {
            unit = unit * 16 + static_cast<uint32_t>(hexValue(peek()));
            ++m_pos;
        }
        return unit;
    }

    bool parseQuoted(char quote, std::string& out) {
        for (;;) {
            const size_t runEnd = m_text.find_first_of(quote == '"' ? "\"\\" : "'\\", m_pos);
            if (runEnd == std::string_view::npos) {
                m_pos = m_text.size();
                fail("unterminated string");
                return false;
            }
            out.append(m_text.substr(m_pos, runEnd - m_pos));
            m_pos = runEnd + 1;
            if (m_text[runEnd] == quote) {
                return true;
            }
            if (atEnd()) {
                fail("unterminated string");
                return false;
            }
            const unsigned char e = peek();
            ++m_pos;
            switch (e) {
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'v':
                out += '\v';
                break;
            case 'U': {
                uint32_t unit = readUnicodeUnit();
                if (unit >= 0xD800 && unit <= 0xDBFF && m_pos + 1 < m_text.size() &&
                    m_text[m_pos] == '\\' && m_text[m_pos + 1] == 'U') {
                    const size_t save = m_pos;
                    m_pos += 2;
                    const uint32_t low = readUnicodeUnit();
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        m_pos = save;
                    }
                }
                // A lone half of a surrogate pair has no UTF-8 form.
                if (unit >= 0xD800 && unit <= 0xDFFF) {
                    unit = 0xFFFD;
                }
                appendUtf8(out, unit);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    uint32_t v = e - '0';
                    for (int i = 0; i < 2 && !atEnd() && peek() >= '0' && peek() <= '7'; ++i) {
                        v = v * 8 + (peek() - '0');
                        ++m_pos;
                    }
                    // Octal escapes name characters, so ones above 127 become UTF-8 too.
                    appendUtf8(out, v);
                } else {
                    // \" \' \\ and a backslash before any other byte (a line end included)
                    // stand for that byte.
                    out += static_cast<char>(e);
                }
                break;
            }
        }
    }

    std::optional<PlistValue> parseArray(int depth) {
        PlistArray array;
        for (;;) {
            if (!skipBlanks()) {
                return std::nullopt;
            }
            if (atEnd()) {
                return fail("unterminated array");
            }
            if (peek() == ')') {
                ++m_pos;
                return PlistValue(std::move(array));
            }
            std::optional<PlistValue> item = parseValue(depth);
            if (!item) {
                return std::nullopt;
            }
            array.push_back(std::move(*item));
            if (!skipBlanks()) {
                return std::nullopt;
            }
            if (atEnd()) {
                return fail("unterminated array");
            }
            if (peek() == ',') {
                ++m_pos;
            } else if (peek() != ')') {
                return fail("missing ',' in array");
            }
        }
    }

    std::optional<PlistValue> parseData() {
        PlistData bytes;
        int high = -1;
        for (;;) {
            if (!skipBlanks()) {
                return std::nullopt;
            }
            if (atEnd()) {
                return fail("unterminated data");
            }
            const unsigned char c = peek();
            ++m_pos;
            if (c == '>') {
                if (high >= 0) {
                    return fail("odd number of hex digits in data");
                }
                return PlistValue(std::move(bytes));
            }
            const int v = hexValue(c);
            if (v < 0) {
                return fail("bad character in data");
            }
            if (high < 0) {
                high = v;
            } else {
                if (!charge(1)) {
                    return std::nullopt;
                }
                bytes.push_back(static_cast<uint8_t>(high * 16 + v));
                high = -1;
            }
        }
    }

    bool parseDictEntries(PlistDict& dict, int depth, bool braced) {
        for (;;) {
            if (!skipBlanks()) {
                return false;
            }
            if (atEnd()) {
                if (braced) {
                    fail("unterminated dictionary");
                    return false;
                }
                return true;
            }
            if (braced && peek() == '}') {
                ++m_pos;
                return true;
            }
            std::string key;
            if (!parseString(key) || !chargeString(key) ||
                !charge(kDictEntryOverhead + sizeof(std::string))) {
                return false;
            }
            if (!skipBlanks()) {
                return false;
            }
            if (atEnd()) {
                fail("missing ';' in dictionary");
                return false;
            }
            if (peek() == ';') {
                // "key"; is short for "key" = "key"; in .strings files.
                ++m_pos;
                if (!charge(sizeof(PlistValue)) || !chargeString(key)) {
                    return false;
                }
                PlistValue copy(key);
                dict.insert_or_assign(std::move(key), std::move(copy));
                continue;
            }
            if (peek() != '=') {
                fail("missing '=' in dictionary");
                return false;
            }
            ++m_pos;
            if (!skipBlanks()) {
                return false;
            }
            std::optional<PlistValue> value = parseValue(depth);
            if (!value) {
                return false;
            }
            if (!skipBlanks()) {
                return false;
            }
            if (atEnd() || peek() != ';') {
                fail("missing ';' in dictionary");
                return false;
            }
            ++m_pos;
            dict.insert_or_assign(std::move(key), std::move(*value));
        }
    }

    std::string_view m_text;
    size_t m_pos = 0;
    size_t m_charged = 0;
    bool m_overLimit = false;
    std::string m_error;
};

void appendIndent(std::string& out, int level) {
    out.append(static_cast<size_t>(level) * 4, ' ');
}

bool isScalar(const PlistValue& v) {
    return v.isString() || v.isData();
}

void writeValue(std::string& out, const PlistValue& value, int level) {
    switch (value.kind()) {
    case PlistValue::Kind::String:
        appendQuotedPlistString(out, *value.string());
        break;
    case PlistValue::Kind::Data: {
        static const char kHex[] = "0123456789abcdef";
        out += '<';
        const PlistData& bytes = *value.data();
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i > 0 && i % 4 == 0) {
                out += ' ';
            }
            out += kHex[bytes[i] >> 4];
            out += kHex[bytes[i] & 15];
        }
        out += '>';
        break;
    }
    case PlistValue::Kind::Array: {
        const PlistArray& items = *value.array();
        bool flat = true;
        for (const PlistValue& item : items) {
            flat = flat && isScalar(item);
        }
        if (flat) {
            // Vectors of numbers stay on one line.
            out += '(';
            for (size_t i = 0; i < items.size(); ++i) {
                if (i > 0) {
                    out += ", ";
                }
                writeValue(out, items[i], level + 1);
            }
            out += ')';
            break;
        }
        out += "(\n";
        for (size_t i = 0; i < items.size(); ++i) {
            appendIndent(out, level + 1);
            writeValue(out, items[i], level + 1);
            out += i + 1 < items.size() ? ",\n" : "\n";
        }
        appendIndent(out, level);
        out += ')';
        break;
    }
    case PlistValue::Kind::Dict:
        out += "{\n";
        for (const auto& [key, item] : *value.dict()) {
            appendIndent(out, level + 1);
            appendQuotedPlistString(out, key);
            out += " = ";
            writeValue(out, item, level + 1);
            out += ";\n";
        }
        appendIndent(out, level);
        out += '}';
        break;
    }
}

} // namespace

void appendQuotedPlistString(std::string& out, std::string_view s) {
    out += '"';
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += '\\';
                out += static_cast<char>('0' + ((c >> 6) & 7));
                out += static_cast<char>('0' + ((c >> 3) & 7));
                out += static_cast<char>('0' + (c & 7));
            } else {
                // Bytes of UTF-8 text (and any other bytes) go as they are.
                out += ch;
            }
            break;
        }
    }
    out += '"';
}

namespace {

std::optional<PlistValue> parse(std::string_view text, std::string* error, bool* overLimit) {
    Parser parser(text);
    std::optional<PlistValue> value;
    try {
        value = parser.parseDocument();
    } catch (const std::bad_alloc&) {
        value.reset();
        parser.failForMemory();
    }
    if (!value && error) {
        *error = parser.error();
    }
    if (overLimit) {
        *overLimit = !value && parser.overLimit();
    }
    return value;
}

} // namespace

std::optional<PlistValue> parsePlist(std::string_view text, std::string* error) {
    return parse(text, error, nullptr);
}

std::string writePlist(const PlistValue& value) {
    std::string out;
    writeValue(out, value, 0);
    out += '\n';
    return out;
}

PlistFileStatus readPlistFile(const std::string& path, PlistValue& out) try {
    std::string text;
    switch (readWholeFile(path, text)) {
    case ReadFileResult::Missing:
        return PlistFileStatus::Missing;
    case ReadFileResult::Failed:
        return PlistFileStatus::Unreadable;
    case ReadFileResult::Ok:
        break;
    }
    bool overLimit = false;
    std::optional<PlistValue> value = parse(text, nullptr, &overLimit);
    if (!value) {
        // A file beyond what we hold may be sound: it is left as it is, as one that cannot
        // be read.
        return overLimit ? PlistFileStatus::Unreadable : PlistFileStatus::Invalid;
    }
    out = std::move(*value);
    return PlistFileStatus::Ok;
} catch (const std::bad_alloc&) {
    return PlistFileStatus::Unreadable;
}

bool plistReadsBack(const PlistValue& value, size_t textBytes) {
    return textBytes <= kMaxSettingsFileBytes && memoryCharge(value) <= memoryAllowance(textBytes);
}

bool writePlistFile(const std::string& path, const PlistValue& value) try {
    const std::string text = writePlist(value);
    return plistReadsBack(value, text.size()) && writeFileAtomically(path, text);
} catch (const std::bad_alloc&) {
    return false;
}

} // namespace qv
