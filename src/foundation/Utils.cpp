/*
 * Turns profile locations, device scopes, device class codes and plist dictionaries into display
 * text, and fills 16-bit tone curves from a GammaInterpolationParam. The dictionary text is built
 * as Mac Roman bytes, so its length limits count one byte per character, and it becomes UTF-8 only
 * at the end, through the Mac Roman table. The tone curve is a straight line when there are no
 * control points; otherwise the knots are sorted and filtered, and NaturalSpline is evaluated at
 * every 16-bit input.
 */
#include "foundation/Utils.h"

#include "foundation/MacRoman.h"
#include "foundation/NumberConv.h"

#include <algorithm>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr const char* kUnknownLocation = "???";
constexpr const char* kNoMacRoman = "<can't display MacRoman>";
constexpr const char* kEntrySeparator = ", ";
// The old working buffers: 255 bytes an entry and 512 for the whole text, each with its NUL.
constexpr size_t kMaxEntryChars = 254;
constexpr size_t kMaxTextChars = 511;
constexpr int kCurveSize = 65536;
constexpr double kEightToSixteen = 257.0;

// Writes at most three bytes, which covers every code point the Mac Roman table gives back; for
// example 0xE9 becomes C3 A9.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void appendMacRomanByte(std::string& out, unsigned char b) {
    appendUtf8(out, qv::macRomanToUnicode(b));
}

// The text's characters as Mac Roman bytes; false when the text is not UTF-8 or holds a
// character Mac Roman lacks.
bool toMacRoman(const std::string& utf8, std::string& out) {
    out.clear();
    size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        uint32_t cp;
        size_t len;
        // The lead byte gives the length and its payload bits, and each continuation byte adds six
        // bits, so C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. A stray continuation byte as the lead
        // falls to the final else and is refused.
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            len = 3;
        } else {
            return false; // four-byte characters are all outside Mac Roman
        }
        // A sequence cut short by the end of the text is refused instead of being read past the
        // end.
        if (i + len > utf8.size()) {
            return false;
        }
        for (size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(utf8[i + k]);
            if ((c & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        i += len;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        unsigned char mac = 0;
        if (!qv::unicodeToMacRoman(cp, mac)) {
            return false;
        }
        out += static_cast<char>(mac);
    }
    return true;
}

std::string macRomanToUtf8(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        appendMacRomanByte(out, static_cast<unsigned char>(c));
    }
    return out;
}

const char* userText(qv::ScopePart p) {
    switch (p) {
    case qv::ScopePart::Current:
        return "CurUser, ";
    case qv::ScopePart::Any:
        return "AnyUser, ";
    default:
        return "???User, ";
    }
}

const char* hostText(qv::ScopePart p) {
    switch (p) {
    case qv::ScopePart::Current:
        return "CurHost";
    case qv::ScopePart::Any:
        return "AnyHost";
    default:
        return "???Host";
    }
}

// A natural cubic spline (second derivative 0 at both ends) through strictly increasing x.
class NaturalSpline {
public:
    // With fewer than three knots every second derivative stays 0, so two knots give a straight
    // line. The end values are always 0, which is what makes the spline natural.
    NaturalSpline(std::vector<double> x, std::vector<double> y)
        : m_x(std::move(x)), m_y(std::move(y)), m_m(m_x.size(), 0.0) {
        const size_t n = m_x.size();
        if (n < 3) {
            return;
        }
        // Tridiagonal system for the inner second derivatives (Thomas algorithm).
        std::vector<double> diag(n, 0.0), upper(n, 0.0), rhs(n, 0.0);
        // Forward sweep: inner row i is h0/6, (h0+h1)/3, h1/6 with the difference of the
        // neighbouring slopes on the right side, and row i-1 is eliminated from it.
        for (size_t i = 1; i + 1 < n; ++i) {
            const double h0 = m_x[i] - m_x[i - 1];
            const double h1 = m_x[i + 1] - m_x[i];
            const double lower = h0 / 6.0;
            diag[i] = (h0 + h1) / 3.0;
            upper[i] = h1 / 6.0;
            rhs[i] = (m_y[i + 1] - m_y[i]) / h1 - (m_y[i] - m_y[i - 1]) / h0;
            if (i > 1) {
                const double f = lower / diag[i - 1];
                diag[i] -= f * upper[i - 1];
                rhs[i] -= f * rhs[i - 1];
            }
        }
        for (size_t i = n - 2; i >= 1; --i) {
            m_m[i] = (rhs[i] - upper[i] * m_m[i + 1]) / diag[i];
        }
    }

    double operator()(double t) const {
        const size_t n = m_x.size();
        if (n == 1) {
            return m_y[0];
        }
        // The first knot not below t, at least the second; beyond the ends the end
        // segments' cubics go on.
        size_t k = static_cast<size_t>(std::lower_bound(m_x.begin(), m_x.end(), t) - m_x.begin());
        k = std::clamp<size_t>(k, 1, n - 1);
        const double x0 = m_x[k - 1], x1 = m_x[k];
        const double h = x1 - x0;
        const double a = x1 - t, b = t - x0;
        // With a the distance to the right knot and b to the left, t = x0 gives m_y[k-1] and t =
        // x1 gives m_y[k].
        return m_m[k - 1] * a * a * a / (6.0 * h) + m_m[k] * b * b * b / (6.0 * h) +
               (m_y[k - 1] / h - m_m[k - 1] * h / 6.0) * a + (m_y[k] / h - m_m[k] * h / 6.0) * b;
    }

private:
    std::vector<double> m_x, m_y, m_m;
};

} // namespace

// A null location is reported as an assertion. A file location goes through makePathForFSSpec, so
// it gives nullopt when its folder is missing.
std::optional<std::string> Utils::makeNSStringForProfileLoc(const qv::ProfileLocation* loc) {
    if (!loc) {
        qv::reportAssertion("profileLoc nil");
        return std::nullopt;
    }
    switch (loc->locType) {
    case qv::ProfileLocation::kFileSpec:
        return makePathForFSSpec(&loc->fileLoc);
    case qv::ProfileLocation::kPath:
        return loc->pathLoc;
    default:
        return std::string(kUnknownLocation);
    }
}

std::optional<std::string> Utils::makePathForFSSpec(const qv::FileSpec* fileSpec) {
    if (!fileSpec) {
        return std::nullopt;
    }
    // A reference needs an existing folder; the file itself may be missing.
    struct stat st;
    // Folder "/a/b" and name "c.icc" give "/a/b/c.icc"; a folder that already ends in '/' gets no
    // second one.
    if (fileSpec->folder.empty() || ::stat(fileSpec->folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return std::nullopt;
    }
    const std::string& f = fileSpec->folder;
    return (f.back() == '/' ? f : f + "/") + fileSpec->name;
}

std::optional<std::string> Utils::makeNSStringForDeviceScope(const qv::DeviceScope* scope) {
    if (!scope) {
        qv::reportAssertion("deviceScope nil");
        return std::nullopt;
    }
    return std::string(userText(scope->user)) + hostText(scope->host);
}

std::optional<std::string> Utils::makeNSStringForDeviceClass(const uint32_t* code) {
    if (!code) {
        return std::nullopt;
    }
    // The code's bytes are taken in memory order, so the character order follows the host's byte
    // order.
    const auto* bytes = reinterpret_cast<const unsigned char*>(code);
    std::string out;
    for (int i = 0; i < 4; ++i) {
        appendMacRomanByte(out, bytes[i]);
    }
    return out;
}

std::optional<std::string> Utils::makeNSStringFromCFDictionaryRef(const qv::PlistDict* dict) {
    if (!dict) {
        return std::nullopt;
    }
    // Because the text stays in Mac Roman until the end, the 254 and 511 cuts count characters,
    // and a cut never splits a UTF-8 sequence.
    std::string text; // Mac Roman bytes
    bool first = true;
    for (const auto& [key, value] : *dict) {
        std::string entry, part;
        if (toMacRoman(key, part)) {
            entry = part + "-";
        }
        if (value.isString() && toMacRoman(*value.string(), part)) {
            entry += part;
        } else {
            entry += kNoMacRoman;
        }
        if (entry.size() > kMaxEntryChars) {
            entry.resize(kMaxEntryChars);
        }
        if (!first) {
            text += kEntrySeparator;
        }
        first = false;
        text += entry;
        // Entries stop once the limit is reached; the last one added may overrun it, and the cut
        // after the loop trims it.
        if (text.size() >= kMaxTextChars) {
            break;
        }
    }
    if (text.size() > kMaxTextChars) {
        text.resize(kMaxTextChars);
    }
    return macRomanToUtf8(text);
}

const qv::PlistValue* Utils::valueForFirstObjectInDictionary(const qv::PlistDict* dict) {
    if (!dict) {
        return nullptr;
    }
    // An empty dictionary is reported as an assertion. Otherwise the pointer refers into dict, at
    // the entry that begin() yields.
    if (dict->empty()) {
        qv::reportAssertion("nil key");
        return nullptr;
    }
    return &dict->begin()->second;
}

void Utils::gammaInterpolation(const GammaInterpolationParam* param, uint16_t* curve) {
    if (!param || !curve) {
        return;
    }
    const GammaInterpolationParam& p = *param;
    const double black = p.blackIn * kEightToSixteen;
    const double white = p.whiteIn * kEightToSixteen;
    const int count = std::clamp(p.count, 0, GammaInterpolationParam::kMaxPoints);
    if (count == 0) {
        // This is the slope per 16-bit input step. With the defaults 0, 255, 0 and 65535 it is
        // 65535 / 255 / 257 = 1, so curve[j] = j between the ends. Inputs at or below black give 0
        // and inputs above white give 65535, whatever blackOut and whiteOut are.
        const double slope = (p.whiteOut - p.blackOut) / (p.whiteIn - p.blackIn) / kEightToSixteen;
        for (int j = 0; j < kCurveSize; ++j) {
            if (j <= black) {
                curve[j] = 0;
            } else if (j <= white) {
                curve[j] = qv::toChannel16(p.blackOut + slope * (j - black));
            } else {
                curve[j] = 65535;
            }
        }
        return;
    }
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < count; ++i) {
        points.emplace_back(p.points[i][0] * kEightToSixteen, p.points[i][1]);
    }
    // The sort is stable, so points with equal inputs keep their given order, and the filter below
    // keeps the first of them.
    std::stable_sort(points.begin(), points.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Black goes first and white last. A control point below black then fails the increasing test,
    // and a point above white causes white itself to be dropped.
    points.insert(points.begin(), {black, p.blackOut});
    points.emplace_back(white, p.whiteOut);
    // A knot that does not lie right of the one before (a repeated input, a point outside
    // black ... white, a value that is not a number) cannot carry a spline segment.
    std::vector<double> xs, ys;
    for (const auto& [x, y] : points) {
        if (xs.empty() ? !std::isnan(x) : x > xs.back()) {
            xs.push_back(x);
            ys.push_back(y);
        }
    }
    // Empty only when every input is not a number; the whole curve is then 0.
    if (xs.empty()) {
        std::fill(curve, curve + kCurveSize, uint16_t{0});
        return;
    }
    const NaturalSpline spline(std::move(xs), std::move(ys));
    for (int j = 0; j < kCurveSize; ++j) {
        curve[j] = qv::toChannel16(spline(j));
    }
}
