/*
 * Encodes and decodes the ICC tag bodies and profile header fields the program handles, each body
 * a byte vector with big-endian numbers. The writers size the vector, stamp the four-byte
 * signature at offset 0 with putSig, and fill fields at fixed offsets, appending variable parts
 * through appendBE16 and appendBE32. The readers take a whole stored body and return false rather
 * than read past it. One UTF-8 decoder serves all the text converters and turns malformed input
 * into U+FFFD. From a single UTF-8 string it makes the UTF-16, ASCII and Mac OS Roman forms that
 * textDescriptionBody takes.
 */
#include "engine/IccTagCodec.h"

#include "foundation/MacRoman.h"
#include "foundation/NumberConv.h"
#include "platform/cms/IccProfile.h"
#include "platform/cms/ParametricCurve.h"

#include <cmath>
#include <new>

namespace qv {

namespace {

// Bodies we write stay far below this; a caller asking for more has a bad count.
constexpr std::size_t kMaxBodyBytes = 16u << 20;

// Stores the four signature characters (the array's fifth is the NUL) as one big-endian word; the
// caller must already have sized b to hold at least at + 4 bytes.
void putSig(std::vector<uint8_t>& b, std::size_t at, const char (&sig)[5]) {
    writeBE32(b.data() + at, iccSignature(sig));
}

// A body shorter than 4 bytes gives 0 instead of a read past its end, so the signature comparisons
// in the readers fail on it.
uint32_t sigOf(const std::vector<uint8_t>& b) {
    return b.size() >= 4 ? readBE32(b.data()) : 0;
}

// Latin-1 letters U+00C0..U+00FF without their marks; 0 where there is no plain letter.
constexpr char kLatin1Base[64] = {'A', 'A', 'A', 'A', 'A', 'A', 0,   'C', 'E', 'E', 'E', 'E', 'I',
                                  'I', 'I', 'I', 0,   'N', 'O', 'O', 'O', 'O', 'O', 0,   'O', 'U',
                                  'U', 'U', 'U', 'Y', 0,   0,   'a', 'a', 'a', 'a', 'a', 'a', 0,
                                  'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i', 0,   'n', 'o', 'o',
                                  'o', 'o', 'o', 0,   'o', 'u', 'u', 'u', 'u', 'y', 0,   'y'};

constexpr char32_t kReplacement = 0xFFFD;

// Yields one code point per well-formed sequence and rejects overlong forms (cp below min), values
// above U+10FFFF and surrogates. Example: "\xC0\x80" decodes to 0, below min 0x80, and becomes one
// U+FFFD covering both bytes. "\xE2\x28" breaks at the non-continuation byte and gives U+FFFD for
// 0xE2 alone; 0x28 is then decoded as '('.
std::u32string decodeUtf8(const std::string& text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<uint8_t>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (static_cast<uint8_t>(text[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<uint8_t>(text[j]) & 0x3F);
        }
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            // A complete but invalid sequence is skipped whole; a truncated one skips only its
            // lead byte, so the byte that broke it is decoded on its own.
            i = ok ? j : i + 1;
            continue;
        }
        out.push_back(cp);
        i = j;
    }
    return out;
}

// Encodes one code point in 1 to 4 bytes chosen by range; its one caller, utf16ToUtf8, passes at
// most U+10FFFF.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The first 12 bytes of a textDescriptionType: signature, reserved, ASCII count.
std::vector<uint8_t> descHead(const std::string& ascii) {
    // The ASCII count includes the terminator: "abc" gives count 4 and a 16-byte result; callers
    // append the Unicode and ScriptCode parts after it.
    std::vector<uint8_t> b(12, 0);
    putSig(b, 0, "desc");
    writeBE32(b.data() + 8, static_cast<uint32_t>(ascii.size() + 1));
    b.insert(b.end(), ascii.begin(), ascii.end());
    b.push_back(0);
    return b;
}

// writeBE32 writes through a pointer, so the word goes through a 4-byte buffer before being
// appended.
void appendBE32(std::vector<uint8_t>& b, uint32_t v) {
    uint8_t w[4];
    writeBE32(w, v);
    b.insert(b.end(), w, w + 4);
}

void appendBE16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

} // namespace

// Example: 2.5 gives integer 2 and fraction 0.5 x 65536 = 32768, so the word is 0x00028000. The
// integer part is masked to 16 bits, so 70000.25 keeps only 70000 & 0xFFFF = 4464 above its
// fraction 16384.
uint32_t toUnsigned16Fixed16(double value) {
    const uint32_t integer = clampToInt<uint32_t>(value);
    const double fraction = (value - static_cast<double>(integer)) * 65536.0;
    // Value minus a clamped integer part can be large or negative; bounding it to 0..65535 keeps
    // the sum from carrying into or borrowing from the integer half.
    const uint32_t frac = clampToInt<uint32_t>(fraction, 0u, 65535u);
    return ((integer & 0xFFFFu) << 16) + frac;
}

// The word is reinterpreted as signed two's complement before scaling: 0xFFFF8000 gives -32768 /
// 65536 = -0.5, and 0x00010000 gives 1.0.
double fromS15Fixed16(uint32_t word) {
    return static_cast<double>(static_cast<int32_t>(word)) / 65536.0;
}

std::vector<uint8_t> xyzTypeBody(double x, double y, double z) {
    std::vector<uint8_t> b(20, 0);
    putSig(b, 0, "XYZ ");
    writeBE32(b.data() + 8, toUnsigned16Fixed16(x));
    writeBE32(b.data() + 12, toUnsigned16Fixed16(y));
    writeBE32(b.data() + 16, toUnsigned16Fixed16(z));
    return b;
}

std::vector<uint8_t> curveTypeBody(const double* values, int count) {
    // Counts above (kMaxBodyBytes - 12) / 2 are refused, which keeps the body within
    // kMaxBodyBytes; the empty vector is the failure result.
    if (count < 0 || (count > 0 && values == nullptr) ||
        static_cast<std::size_t>(count) > (kMaxBodyBytes - 12) / 2) {
        return {};
    }
    std::vector<uint8_t> b(12 + 2 * static_cast<std::size_t>(count), 0);
    putSig(b, 0, "curv");
    writeBE32(b.data() + 8, static_cast<uint32_t>(count));
    // A count of 1 is the u8Fixed8 gamma form: 2.2 x 256 = 563.2 is written as 563, which
    // readToneCurve reads back as 563 / 256 = 2.19921875. A count of 0 writes a bare 12-byte body,
    // which readToneCurve turns into {1.0}.
    if (count == 1) {
        writeBE16(b.data() + 12, clampToInt<uint16_t>(256.0 * values[0]));
    } else {
        // Samples are scaled to the full 16-bit range: 0.5 becomes 32767 and 1.0 becomes 65535.
        for (int k = 0; k < count; ++k) {
            writeBE16(b.data() + 12 + 2 * static_cast<std::size_t>(k),
                      clampToInt<uint16_t>(65535.0 * values[k]));
        }
    }
    return b;
}

std::vector<uint8_t> vcgtFormulaBody(double red, double green, double blue) {
    std::vector<uint8_t> b(48, 0);
    putSig(b, 0, "vcgt");
    writeBE32(b.data() + 8, 1); // formula form
    const double gammas[3] = {red, green, blue};
    // Each channel record after the 12-byte head takes 12 bytes, so the body ends at 12 + 3 x 12 =
    // 48.
    for (int c = 0; c < 3; ++c) {
        uint8_t* p = b.data() + 12 + 12 * c;
        writeBE32(p, toUnsigned16Fixed16(gammas[c]));
        writeBE32(p + 4, 0);
        writeBE32(p + 8, 0x00010000);
    }
    return b;
}

std::vector<uint8_t> textTypeBody(const std::string& text) {
    std::vector<uint8_t> b(8, 0);
    putSig(b, 0, "text");
    // The text is copied byte for byte, unconverted; the 4 reserved bytes before it stay zero from
    // the initial size of 8.
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return b;
}

std::vector<uint8_t> asciiTextDescriptionBody(const std::string& text) {
    std::vector<uint8_t> b = descHead(text);
    // The zero counts tell a reader that no Unicode or ScriptCode text follows, yet the Macintosh
    // field is still written at its full fixed size, all zeros.
    appendBE32(b, 0);                                    // Unicode language code
    appendBE32(b, 0);                                    // Unicode count
    appendBE16(b, 0);                                    // ScriptCode code
    b.push_back(0);                                      // ScriptCode count
    b.insert(b.end(), kMacDescriptionField, uint8_t{0}); // Macintosh description
    return b;
}

std::vector<uint8_t> textDescriptionBody(const std::string& ascii, const std::u16string& unicode,
                                         const std::string& macRoman) {
    std::vector<uint8_t> b = descHead(ascii);
    appendBE32(b, 0);
    // The count includes the zero unit appended after the loop: "ab" gives 3 and six bytes of
    // text, each unit big-endian.
    appendBE32(b, static_cast<uint32_t>(unicode.size() + 1));
    for (char16_t c : unicode) {
        appendBE16(b, static_cast<uint16_t>(c));
    }
    appendBE16(b, 0);
    appendBE16(b, 0); // script code: Roman
    // The field holds 67 bytes with the terminator; a longer text is cut to fit.
    const std::size_t macLength =
        macRoman.size() < kMacDescriptionField - 1 ? macRoman.size() : kMacDescriptionField - 1;
    // The count byte includes the terminator: "Hello" gives 6, and a 100-byte text copies 66 bytes
    // with count 67. An empty text gives 0.
    b.push_back(macRoman.empty() ? 0 : static_cast<uint8_t>(macLength + 1));
    // The field is zero-filled before the copy, so every byte after the copied text, the
    // terminator included, is NUL.
    std::size_t field = b.size();
    b.insert(b.end(), kMacDescriptionField, uint8_t{0});
    for (std::size_t i = 0; i < macLength; ++i) {
        b[field + i] = static_cast<uint8_t>(macRoman[i]);
    }
    return b;
}

std::vector<uint8_t> lut16GridBody(const std::vector<unsigned int>& points) {
    // Any other number of points yields an empty body.
    if (points.size() != static_cast<std::size_t>(kLutGridSize)) {
        return {};
    }
    constexpr std::size_t kTableEntries = 256;
    constexpr std::size_t kTablesBytes = 3 * kTableEntries * 2;
    // The layout is a 52-byte head (signature, reserved, channel counts, grid points, padding,
    // nine matrix words, two table sizes), then the input tables, then 4913 points x 3 outputs x 2
    // bytes, then the output tables. That totals 52 + 1536 + 29478 + 1536 = 32602 bytes.
    constexpr std::size_t kGridOffset = 52 + kTablesBytes;
    constexpr std::size_t kOutputOffset = kGridOffset + kLutGridSize * 3 * 2;
    std::vector<uint8_t> b(kOutputOffset + kTablesBytes, 0);
    putSig(b, 0, "mft2");
    b[8] = 3;
    b[9] = 3;
    b[10] = kLutGridPoints;
    for (int i = 0; i < 3; ++i) {
        // Matrix words sit at 12 + 4 x k for k = 0..8; k = 0, 4 and 8 form the diagonal, and the
        // zero-filled vector leaves the rest 0.
        writeBE32(b.data() + 12 + 4 * (4 * i), 0x00010000); // identity matrix diagonal
    }
    writeBE16(b.data() + 48, kTableEntries);
    writeBE16(b.data() + 50, kTableEntries);
    for (std::size_t t = 0; t < 3; ++t) {
        for (std::size_t j = 0; j < kTableEntries; ++j) {
            // j x 257 maps 0..255 linearly onto the full 16-bit range (255 x 257 = 65535), making
            // each table an identity.
            const auto v = static_cast<uint16_t>(j * 257);
            writeBE16(b.data() + 52 + 2 * (t * kTableEntries + j), v);
            writeBE16(b.data() + kOutputOffset + 2 * (t * kTableEntries + j), v);
        }
    }
    // Points are written in the order given, so the caller's order must already be the grid order;
    // for example, 0xFF8000 becomes 65535, 32896, 0.
    for (std::size_t n = 0; n < points.size(); ++n) {
        const unsigned int p = points[n];
        uint8_t* out = b.data() + kGridOffset + 6 * n;
        writeBE16(out, static_cast<uint16_t>(((p >> 16) & 0xFF) * 257));
        writeBE16(out + 2, static_cast<uint16_t>(((p >> 8) & 0xFF) * 257));
        writeBE16(out + 4, static_cast<uint16_t>((p & 0xFF) * 257));
    }
    return b;
}

std::vector<uint8_t> emptyProfileSequenceBody() {
    // One 91-byte empty description serves as both the manufacturer and the model description of
    // each record, so a record takes 20 + 2 x 91 = 202 bytes.
    const std::vector<uint8_t> emptyDesc = asciiTextDescriptionBody("");
    std::vector<uint8_t> b(12, 0);
    putSig(b, 0, "pseq");
    writeBE32(b.data() + 8, 2);
    for (int record = 0; record < 2; ++record) {
        b.insert(b.end(), 20, uint8_t{0}); // manufacturer, model, attributes, technology
        b.insert(b.end(), emptyDesc.begin(), emptyDesc.end());
        b.insert(b.end(), emptyDesc.begin(), emptyDesc.end());
    }
    return b;
}

void setWrittenHeaderFields(std::array<uint8_t, 128>& header, uint32_t profileClass, uint32_t pcs,
                            const std::tm* when) {
    uint8_t* h = header.data();
    writeBE32(h, 128);
    writeBE32(h + 4, iccSignature("appl"));
    writeBE32(h + 8, 0x02100000);
    writeBE32(h + 12, profileClass);
    writeBE32(h + 16, iccSignature("RGB "));
    writeBE32(h + 20, pcs);
    // Each date field is cast to 16 bits after conversion, so tm_mon 0 becomes month 1 and tm_year
    // gains 1900. Without a time, bytes 24 to 35 keep their contents.
    if (when != nullptr) {
        const int fields[6] = {when->tm_year + 1900, when->tm_mon + 1, when->tm_mday,
                               when->tm_hour,        when->tm_min,     when->tm_sec};
        for (int i = 0; i < 6; ++i) {
            writeBE16(h + 24 + 2 * i, static_cast<uint16_t>(fields[i]));
        }
    }
    writeBE32(h + 36, iccSignature("acsp"));
    writeBE32(h + 40, iccSignature("APPL"));
    // D50 as the header has always carried it; XYZType bodies cut their fractions instead.
    writeBE32(h + 68, 63190);
    writeBE32(h + 72, 65536);
    writeBE32(h + 76, 54061);
}

bool readToneCurve(const std::vector<uint8_t>& body, std::vector<double>& curve) {
    curve.clear();
    // A 64-bit size and count make sums such as 12 + 2 x count exact for any 32-bit count, so the
    // bounds checks cannot wrap.
    const uint64_t size = body.size();
    if (size < 12) {
        return false;
    }
    // Any body whose signature is not 'para' is read with the curveType layout below.
    if (sigOf(body) == iccSignature("para")) {
        const int type = readBE16(body.data() + 8);
        // A count of 0 from parametricCurveParameterCount marks a function type it does not know,
        // and the body is refused.
        const int count = parametricCurveParameterCount(type);
        if (count == 0 || size < 12 + 4 * static_cast<uint64_t>(count)) {
            return false;
        }
        std::vector<double> params(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            params[static_cast<std::size_t>(i)] =
                fromS15Fixed16(readBE32(body.data() + 12 + 4 * static_cast<std::size_t>(i)));
        }
        // Type 0 is a pure gamma, returned as one value like the count-1 curveType form, so
        // callers treat both alike.
        if (type == 0) {
            curve = {params[0]};
            return true;
        }
        std::vector<double> samples;
        // Every sample is divided by the last one so the curve ends at exactly 1.0; !(x > 0.0)
        // refuses a last sample of 0, a negative one or NaN.
        if (!sampleParametricCurve(type, params, kParametricSamples, samples) ||
            !(samples.back() > 0.0)) {
            return false;
        }
        const double last = samples.back();
        for (double& v : samples) {
            v /= last;
        }
        curve = std::move(samples);
        return true;
    }
    const uint64_t count = readBE32(body.data() + 8);
    if (count == 0) {
        curve = {1.0};
        return true;
    }
    if (count == 1) {
        if (size < 14) {
            return false;
        }
        curve = {readBE16(body.data() + 12) / 256.0};
        return true;
    }
    if (size < 12 + 2 * count) {
        return false;
    }
    // Example: entries 0, 32768, 65535 give 0, about 0.5 and 1.0. A last entry of 0 is refused
    // because it is the divisor.
    const double last = readBE16(body.data() + 12 + 2 * (count - 1));
    if (!(last > 0.0)) {
        return false;
    }
    curve.resize(static_cast<std::size_t>(count));
    for (std::size_t k = 0; k < count; ++k) {
        curve[k] = readBE16(body.data() + 12 + 2 * k) / last;
    }
    return true;
}

bool readXyzType(const std::vector<uint8_t>& body, double& x, double& y, double& z) {
    if (body.size() != 20 || sigOf(body) != iccSignature("XYZ ")) {
        return false;
    }
    x = fromS15Fixed16(readBE32(body.data() + 8));
    y = fromS15Fixed16(readBE32(body.data() + 12));
    z = fromS15Fixed16(readBE32(body.data() + 16));
    return true;
}

bool readTextDescriptionAscii(const std::vector<uint8_t>& body, std::string& text) {
    text.clear();
    const uint64_t size = body.size();
    if (size < 12) {
        return false;
    }
    const uint64_t count = readBE32(body.data() + 8);
    // The count is clamped to the bytes after the head, so a count of 100 in a 20-byte body reads
    // only bytes 12..19. The signature is not checked; only a body under 12 bytes is refused.
    const uint64_t end = 12 + (count < size - 12 ? count : size - 12);
    for (uint64_t i = 12; i < end && body[i] != 0; ++i) {
        text.push_back(static_cast<char>(body[i]));
    }
    return true;
}

bool readMultiLocalizedUnicode(const std::vector<uint8_t>& body,
                               std::vector<LocalizedText>& entries) {
    entries.clear();
    const uint64_t size = body.size();
    constexpr uint64_t kRecordsStart = 16;
    constexpr uint64_t kRecordSize = 12;
    // Records start at 16, after signature, reserved bytes, count and a record-size word that is
    // not read; every record is taken as 12 bytes.
    if (size < kRecordsStart || sigOf(body) != iccSignature("mluc")) {
        return false;
    }
    const uint64_t count = readBE32(body.data() + 8);
    // Dividing the bytes left by the record size bounds the count so that every record header lies
    // inside the body.
    if (count > (size - kRecordsStart) / kRecordSize) {
        return false;
    }
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* rec = body.data() + kRecordsStart + kRecordSize * i;
        LocalizedText entry;
        entry.language = readBE16(rec);
        entry.country = readBE16(rec + 2);
        const uint64_t length = readBE32(rec + 4);
        const uint64_t offset = readBE32(rec + 8);
        // offset is tested first so size - offset cannot wrap. A bad record discards all entries
        // read so far, so the caller never gets a partial list.
        if (offset > size || length > size - offset) {
            entries.clear();
            return false;
        }
        std::u16string units;
        // length counts bytes: an odd final byte is ignored, and the text stops at the first NUL
        // unit even when length runs further.
        for (uint64_t k = 0; k + 1 < length; k += 2) {
            const auto unit = static_cast<char16_t>(readBE16(body.data() + offset + k));
            if (unit == 0) {
                break;
            }
            units.push_back(unit);
        }
        entry.text = utf16ToUtf8(units);
        entries.push_back(std::move(entry));
    }
    return true;
}

std::u16string utf8ToUtf16(const std::string& text) {
    std::u16string out;
    // Code points above U+FFFF become surrogate pairs: U+1F600 minus 0x10000 is 0xF600, giving
    // high 0xD800 + 0x3D = 0xD83D and low 0xDC00 + 0x200 = 0xDE00.
    for (char32_t cp : decodeUtf8(text)) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate combines only with a low one directly after it; any other surrogate,
        // alone or out of order, becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        appendUtf8(out, cp);
    }
    return out;
}

std::string utf8ToAsciiLossy(const std::string& text) {
    std::string out;
    for (char32_t cp : decodeUtf8(text)) {
        // Each decoded code point gives exactly one byte. Malformed UTF-8 and U+00A9 each give one
        // '?', and U+00E9 gives 'e' through the table.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp >= 0xC0 && cp <= 0xFF && kLatin1Base[cp - 0xC0] != 0) {
            out.push_back(kLatin1Base[cp - 0xC0]);
        } else {
            out.push_back('?');
        }
    }
    return out;
}

bool utf8ToMacRoman(const std::string& text, std::string& out) {
    // The result is all or nothing: at the first character unicodeToMacRoman cannot map, out is
    // emptied and false returned.
    out.clear();
    for (char32_t cp : decodeUtf8(text)) {
        unsigned char mac = 0;
        if (!unicodeToMacRoman(cp, mac)) {
            out.clear();
            return false;
        }
        out.push_back(static_cast<char>(mac));
    }
    return true;
}

} // namespace qv
