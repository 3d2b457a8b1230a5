#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// Byte layouts of the ICC tag bodies this program reads and writes itself. Every number in a
// body is big-endian. Readers take the whole stored body and check every offset and count
// against its size in 64-bit arithmetic before touching a byte, so a hostile profile can make
// them fail but never read outside the body.
namespace qv {

// --- fixed-point numbers ---

// Unsigned 16.16 the way the display-profile writer makes it: the integer part is the value
// truncated to an unsigned 32-bit integer (negative values and NaN give 0), the fraction is
// (value - integer part) x 65536 truncated; the word is integer part x 65536 + fraction.
uint32_t toUnsigned16Fixed16(double value);
// ICC s15Fixed16, cut like toUnsigned16Fixed16 (non-negative values give the same word):
// the Bradford-adapted colorants of a wide-gamut display are slightly negative, and a 0 in
// their place would no longer add up to the white. Beyond the range the word saturates; NaN
// gives 0.
uint32_t toS15Fixed16(double value);
// ICC s15Fixed16 to a double.
double fromS15Fixed16(uint32_t word);

// --- bodies written ---

// XYZType with one XYZ number, each written as toS15Fixed16 (20 bytes).
std::vector<uint8_t> xyzTypeBody(double x, double y, double z);
// curveType (12 + 2 x count bytes): one value is a gamma in u8Fixed8 ((int)(256 x value));
// more are samples (int)(65535 x value); both limited to 0..65535. No body for a negative
// count or one too large for a profile.
std::vector<uint8_t> curveTypeBody(const double* values, int count);
// 'vcgt' in formula form (48 bytes): per channel the gamma as unsigned 16.16, minimum 0,
// maximum 1.0.
std::vector<uint8_t> vcgtFormulaBody(double red, double green, double blue);
// textType: "text", 4 zero bytes, the text and a NUL.
std::vector<uint8_t> textTypeBody(const std::string& text);
// textDescriptionType holding only the ASCII text (91 + length bytes): the Unicode and
// ScriptCode parts are present and empty.
std::vector<uint8_t> asciiTextDescriptionBody(const std::string& text);
// textDescriptionType with all three forms: the ASCII text, the UTF-16 text (each followed by
// its terminator, counted) and the Macintosh text (script code 0), cut to the 67-byte field:
// at most 66 bytes and a NUL.
std::vector<uint8_t> textDescriptionBody(const std::string& ascii, const std::u16string& unicode,
                                         const std::string& macRoman);
// lut16Type of an RGB-to-RGB table with 17 grid points per input, identity matrix and identity
// input and output tables (32602 bytes). Each grid point is packed red << 16 | green << 8 |
// blue, 8 bits each, and widened x 257. No body unless there are exactly 4913 points.
std::vector<uint8_t> lut16GridBody(const std::vector<unsigned int>& points);
// profileSequenceDescType of two records, each with empty manufacturer and model
// descriptions written as whole 91-byte textDescriptionType bodies (416 bytes).
std::vector<uint8_t> emptyProfileSequenceBody();

constexpr int kLutGridPoints = 17;
constexpr int kLutGridSize = kLutGridPoints * kLutGridPoints * kLutGridPoints;
// The Macintosh description field of textDescriptionType, terminator included.
constexpr std::size_t kMacDescriptionField = 67;

// --- header ---

// The header fields of the profiles this program writes: size 128 (serialising writes the real
// one), CMM 'appl', version 2.1.0, the profile class, data colour space 'RGB ', the connection
// space, 'acsp', platform 'APPL' and the D50 illuminant as ICC gives it (63190, 65536, 54061).
// With `when`, also the creation date and time: year, month, day, hour, minute, second.
// Every other byte stays as it was.
void setWrittenHeaderFields(std::array<uint8_t, 128>& header, uint32_t profileClass, uint32_t pcs,
                            const std::tm* when);

// --- bodies read ---

// curveType per the display-profile reader's rules: a count of 0 gives {1.0}; a count of 1
// (with its entry present) gives {entry / 256}; 2 or more entries (all present) give the
// entries divided by the last one, which must be above 0. parametricCurveType ('para') is
// evaluated: function type 0 gives {g}; the others give kParametricSamples samples, scaled to
// end at 1.0 like a sampled curve.
bool readToneCurve(const std::vector<uint8_t>& body, std::vector<double>& curve);
constexpr int kParametricSamples = 1024;

// XYZType of exactly 20 bytes with signature 'XYZ ': the three s15Fixed16 values.
bool readXyzType(const std::vector<uint8_t>& body, double& x, double& y, double& z);

// The ASCII part of a textDescriptionType: from byte 12, up to its NUL, its count and the end
// of the body, whichever comes first.
bool readTextDescriptionAscii(const std::vector<uint8_t>& body, std::string& text);

struct LocalizedText {
    std::string text; // UTF-8, up to the first NUL character
    uint16_t language = 0;
    uint16_t country = 0;
};
// multiLocalizedUnicodeType: every record, in order. False when the signature is not 'mluc'
// or any record or its text lies outside the body.
bool readMultiLocalizedUnicode(const std::vector<uint8_t>& body,
                               std::vector<LocalizedText>& entries);

// --- text ---

// Two ASCII letters as the 16-bit ISO code of a 'mluc' record ('ja' = 0x6A61).
constexpr uint16_t isoCode(char a, char b) {
    return static_cast<uint16_t>((static_cast<uint8_t>(a) << 8) | static_cast<uint8_t>(b));
}

// UTF-8 in; malformed sequences count as U+FFFD.
std::u16string utf8ToUtf16(const std::string& text);
std::string utf16ToUtf8(const std::u16string& text);
// 7-bit ASCII: Latin letters with marks lose the marks, everything else non-ASCII becomes '?'.
std::string utf8ToAsciiLossy(const std::string& text);
// Mac OS Roman; false when a character has no Mac OS Roman code.
bool utf8ToMacRoman(const std::string& text, std::string& out);

} // namespace qv
