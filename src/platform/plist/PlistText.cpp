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

// What reading a text may take in all, so that three bytes of text ("(),") can never become
// many times their size in memory without end: at most 16 bytes per byte of text plus 1 MB,
// and 1 GiB, counting the text itself, the values as the allocator holds them, and what the
// stores and the image list copy out of the values they keep.
constexpr size_t kReadCeiling = size_t{1} << 30;
// Of that, the values may take this much per byte of text read so far, at every point of the
// parse, plus a floor for small files and for a dense stretch; so a hostile text is refused
// after its first megabyte or so. Of the rest, the text takes one byte per byte while it is
// parsed, and what callers copy out of the values (names and positions of the image list)
// takes under three once it is gone. Lists and parameter files as we write them take 4 to 10
// bytes per byte; writePlistFile refuses a value it could not read back.
constexpr size_t kValueBytesPerTextByte = 12;
constexpr size_t kTextAndCopiesPerTextByte = 4;
// The floor leaves room for the fixed costs of a read beside its values.
constexpr size_t kValueFloor = (size_t{1} << 20) - (size_t{64} << 10);

// What glibc's malloc takes for a request of n bytes: the bytes and a header word in steps of
// 16, 32 at least; a large block may be mapped on its own, in whole pages.
size_t heapBytes(size_t n) {
    constexpr size_t kMappedFrom = size_t{128} << 10;
    constexpr size_t kPage = 4096;
    if (n == 0) {
        return 0;
    }
    const size_t chunk = std::max<size_t>(32, (n + 8 + 15) & ~size_t{15});
    return n >= kMappedFrom ? chunk + kPage : chunk;
}

// Strings up to this length live inside the string object itself.
constexpr size_t kInlineStringLength = 15;

// A string of at most length bytes, reserved before it is filled: what it takes beside its
// object. Growing out of the inline room takes at least twice that room (libstdc++).
size_t stringBytes(size_t length) {
    return length <= kInlineStringLength ? 0
                                         : heapBytes(std::max(length, 2 * kInlineStringLength) + 1);
}

// The most the values of a text of textBytes may take: what the read may take less the text
// and the callers' copies.
size_t valueCeiling(size_t textBytes) {
    const size_t others = kTextAndCopiesPerTextByte * textBytes;
    return others >= kReadCeiling ? 0 : kReadCeiling - others;
}

// A dictionary entry is a tree node: three links and a colour word beside the key and value.
constexpr size_t kDictNodeBytes = 4 * sizeof(void*) + sizeof(PlistDict::value_type);
// An array's first block; it doubles from there.
constexpr size_t kFirstArrayCapacity = 4;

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

// Parses a text, charging every block its values take as the allocator holds it. With kBuild
// false it only checks and charges: the same verdict, nothing built.
template <bool kBuild> class Parser {
public:
    explicit Parser(std::string_view text)
        : m_text(text), m_ceiling(valueCeiling(text.size())) {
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
            // The string read so far was the first key: it is read again as one.
            value.reset();
            m_charged = 0;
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

    // Counts a block before it is allocated; false once the values would take more than the
    // text read up to readTo allows.
    bool charge(size_t bytes, size_t readTo) {
        m_charged += bytes;
        if (m_charged > std::min(m_ceiling, kValueFloor + kValueBytesPerTextByte * readTo)) {
            m_overLimit = true;
            fail("too large to hold");
            return false;
        }
        return true;
    }
    bool charge(size_t bytes) { return charge(bytes, m_pos); }
    void release(size_t bytes) { m_charged -= bytes; }

    std::optional<PlistValue> parseValue(int depth) {
        if (depth > kMaxDepth) {
            m_overLimit = true;
            return fail("nesting too deep");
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
        if (!parseString(s)) {
            return std::nullopt;
        }
        return PlistValue(std::move(s));
    }

    // Reads a string into out, reserved once for its whole text (no escape makes a string
    // longer than its text), so it never grows by steps; rawLength gets that text's length.
    bool parseString(std::string& out, size_t* rawLength = nullptr) {
        if (atEnd()) {
            fail("missing string");
            return false;
        }
        const unsigned char c = peek();
        const bool quoted = c == '"' || c == '\'';
        const size_t start = quoted ? m_pos + 1 : m_pos;
        size_t end = start;
        if (quoted) {
            const std::string_view stops = c == '"' ? "\"\\" : "'\\";
            for (end = m_text.find_first_of(stops, start);
                 end != std::string_view::npos && m_text[end] == '\\';
                 end = end + 2 <= m_text.size() ? m_text.find_first_of(stops, end + 2)
                                                : std::string_view::npos) {
            }
            if (end == std::string_view::npos) {
                m_pos = m_text.size();
                fail("unterminated string");
                return false;
            }
        } else {
            while (end < m_text.size() && isUnquotedChar(static_cast<unsigned char>(m_text[end]))) {
                ++end;
            }
            if (end == start) {
                fail("unexpected character");
                return false;
            }
        }
        const size_t next = quoted ? end + 1 : end;
        if (rawLength) {
            *rawLength = end - start;
        }
        if (!charge(stringBytes(end - start), next)) {
            return false;
        }
        if constexpr (kBuild) {
            out.reserve(end - start);
            if (quoted) {
                m_pos = start;
                decodeQuoted(end, out);
            } else {
                out.append(m_text.substr(start, end - start));
            }
        }
        m_pos = next;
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

    // Decodes the escapes of a quoted string's text from m_pos up to its closing quote at end.
    void decodeQuoted(size_t end, std::string& out) {
        while (m_pos < end) {
            const std::string_view rest = m_text.substr(m_pos, end - m_pos);
            const size_t run = rest.find('\\');
            if (run == std::string_view::npos) {
                out.append(rest);
                m_pos = end;
                return;
            }
            out.append(rest.substr(0, run));
            m_pos += run + 1;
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
        size_t count = 0;
        size_t capacity = 0;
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
            if (count == capacity) {
                // The old block goes only once the items have moved into the new one.
                const size_t grown = capacity == 0 ? kFirstArrayCapacity : 2 * capacity;
                if (!charge(heapBytes(grown * sizeof(PlistValue)))) {
                    return std::nullopt;
                }
                if constexpr (kBuild) {
                    array.reserve(grown);
                }
                release(heapBytes(capacity * sizeof(PlistValue)));
                capacity = grown;
            }
            if constexpr (kBuild) {
                array.push_back(std::move(*item));
            }
            ++count;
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

    // Checks the hex digits up to '>' and counts the bytes they give, appending them to out
    // when there is one.
    bool scanData(size_t& bytes, PlistData* out) {
        bytes = 0;
        int high = -1;
        for (;;) {
            if (!skipBlanks()) {
                return false;
            }
            if (atEnd()) {
                fail("unterminated data");
                return false;
            }
            const unsigned char c = peek();
            ++m_pos;
            if (c == '>') {
                if (high >= 0) {
                    fail("odd number of hex digits in data");
                    return false;
                }
                return true;
            }
            const int v = hexValue(c);
            if (v < 0) {
                fail("bad character in data");
                return false;
            }
            if (high < 0) {
                high = v;
            } else {
                if (out) {
                    out->push_back(static_cast<uint8_t>(high * 16 + v));
                }
                ++bytes;
                high = -1;
            }
        }
    }

    // Scanned twice when built, so the bytes take one block of their own size.
    std::optional<PlistValue> parseData() {
        const size_t start = m_pos;
        size_t bytes = 0;
        if (!scanData(bytes, nullptr) || !charge(heapBytes(bytes))) {
            return std::nullopt;
        }
        PlistData data;
        if constexpr (kBuild) {
            data.reserve(bytes);
            m_pos = start;
            scanData(bytes, &data);
        }
        return PlistValue(std::move(data));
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
            // A key given twice keeps one node; what the repeat frees stays charged.
            std::string key;
            size_t keyLength = 0;
            if (!parseString(key, &keyLength) || !charge(heapBytes(kDictNodeBytes))) {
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
                if (!charge(stringBytes(keyLength))) {
                    return false;
                }
                if constexpr (kBuild) {
                    PlistValue copy(key);
                    dict.insert_or_assign(std::move(key), std::move(copy));
                }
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
            if constexpr (kBuild) {
                dict.insert_or_assign(std::move(key), std::move(*value));
            }
        }
    }

    std::string_view m_text;
    size_t m_pos = 0;
    // What the values take now: blocks are charged before they are allocated and released
    // when freed, so this is never past what the text read so far allows.
    size_t m_charged = 0;
    size_t m_ceiling;
    bool m_overLimit = false;
    std::string m_error;
};

void appendIndent(std::string& out, int level) {
    out.append(static_cast<size_t>(level) * 4, ' ');
}

bool isScalar(const PlistValue& v) {
    return v.isString() || v.isData();
}

void writeDict(std::string& out, const PlistDict& dict, int level);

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
        writeDict(out, *value.dict(), level);
        break;
    }
}

void writeDict(std::string& out, const PlistDict& dict, int level) {
    out += "{\n";
    for (const auto& [key, item] : dict) {
        appendIndent(out, level + 1);
        appendQuotedPlistString(out, key);
        out += " = ";
        writeValue(out, item, level + 1);
        out += ";\n";
    }
    appendIndent(out, level);
    out += '}';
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
    Parser<true> parser(text);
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

std::string writePlist(const PlistDict& dict) {
    std::string out;
    writeDict(out, dict, 0);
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

bool plistReadsBack(std::string_view text) try {
    return text.size() <= kMaxSettingsFileBytes && Parser<false>(text).parseDocument().has_value();
} catch (const std::bad_alloc&) {
    return false;
}

namespace {

bool writeTextFile(const std::string& path, const std::string& text) {
    return plistReadsBack(text) && writeFileAtomically(path, text);
}

} // namespace

bool writePlistFile(const std::string& path, const PlistValue& value) try {
    return writeTextFile(path, writePlist(value));
} catch (const std::bad_alloc&) {
    return false;
}

bool writePlistFile(const std::string& path, const PlistDict& dict) try {
    return writeTextFile(path, writePlist(dict));
} catch (const std::bad_alloc&) {
    return false;
}

} // namespace qv
