/*
 * Implements the static helpers over the file system, the C clock and locale, the colour classes
 * and the platform's memory blocks. GetLChColor takes an LCh colour through XYZ to linear sRGB,
 * using a matrix inverted once and cached, and then to 16-bit display channels. GetUniqFileName
 * probes numbered names until one is free.
 */
#include "foundation/CUtils.h"

#include "foundation/CCIEXYZ.h"
#include "foundation/CFile.h"
#include "foundation/CFilePathUtils.h"
#include "foundation/CLogFile.h"
#include "foundation/CStdMatrix.h"
#include "foundation/NumberConv.h"
#include "platform/Handle.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <sys/stat.h>

namespace {

constexpr double kTwoPi = 2.0 * qv::kColourPi;
constexpr int kFirstUniqueNumber = 2;
constexpr int kLastUniqueNumber = 9999;
constexpr const char* kDebugLogName = "debug_log.txt";

// XYZ from linear sRGB (columns: the red, green and blue primaries).
constexpr double kSRGBToXYZ[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152,
                                  0.0722, 0.0193, 0.1192, 0.9505};
constexpr double kHueLightness = 65.0;
constexpr double kHueChroma = 100.0;
constexpr double kDisplayExponent = 0.4166666666666667; // 1 / 2.4

// Anything at the name, a dangling symbolic link included, takes the name.
bool nameTaken(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Built on first use by inverting the XYZ-from-sRGB matrix; the function-local static is
// initialised once, even with several threads calling, and shared by every later call.
const CStdMatrix& xyzToLinearSRGB() {
    static const CStdMatrix inverse = [] {
        CStdMatrix m(3, 3, kSRGBToXYZ);
        m.Inverse();
        return m;
    }();
    return inverse;
}

} // namespace

bool CUtils::GetUniqFileName(std::string& path) {
    if (!nameTaken(path)) {
        return false;
    }
    const std::string folder = CFilePathUtils::GetPath(path);
    const std::string title = CFilePathUtils::GetFileTitle(path);
    const std::string ext = CFilePathUtils::GetFileExt(path);
    // A bare name stays in its own (current) folder.
    const std::string prefix =
        folder.empty() ? std::string() : (folder == "/" ? std::string("/") : folder + "/");
    // Numbers 2 to 9999 are tried in order and the first free one wins: with folder "/tmp", title
    // "a" and extension "txt", a free "/tmp/a_00002.txt" is taken.
    for (int n = kFirstUniqueNumber; n <= kLastUniqueNumber; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "_%05d.", n);
        std::string candidate = prefix + title + number + ext;
        if (!nameTaken(candidate)) {
            path = std::move(candidate);
            return true;
        }
    }
    return false;
}

std::string CUtils::GetCurrentTimeString() {
    const std::time_t now = std::time(nullptr);
    struct tm local;
    // localtime_r fills the caller's struct rather than a shared one; on failure the result is an
    // empty string.
    if (!::localtime_r(&now, &local)) {
        return {};
    }
    return FormatTimeString(local);
}

std::string CUtils::FormatTimeString(const std::tm& time) {
    // The batch log reads the same whatever the user's locale.
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    char buf[128];
    const size_t n = ::strftime_l(buf, sizeof buf, "%a %b %d %H:%M:%S %Y", &time, c);
    // strftime_l returns 0 when the text does not fit, which yields an empty string.
    return std::string(buf, n);
}

void CUtils::GetLChColor(double hue, RGBColor& out) {
    const CCIEXYZ xyz = CCIELCh(kHueLightness, kHueChroma, hue).GetCIELab().GetCIEXYZ();
    const CStdMatrix& m = xyzToLinearSRGB();
    uint16_t channel[3];
    for (unsigned long i = 0; i < 3; ++i) {
        // The division by 100 brings XYZ from its 0 ... 100 scale to linear values near 0 ... 1.
        const double v =
            (m.Get(i, 0) * xyz[0] + m.Get(i, 1) * xyz[1] + m.Get(i, 2) * xyz[2]) / 100.0;
        // A negative linear value raised to this exponent gives NaN, which becomes 0; values of 1
        // or more saturate to 65535; v = 0.5 gives 0.5^(1/2.4) ≈ 0.7492, channel 49095.
        const double p = std::pow(v, kDisplayExponent);
        if (std::isnan(p)) {
            channel[i] = 0;
        } else if (p >= 1.0) {
            channel[i] = 65535;
        } else {
            channel[i] = qv::toChannel16(p * 65535.0);
        }
    }
    out.red = channel[0];
    out.green = channel[1];
    out.blue = channel[2];
}

double CUtils::CLipRadian(double a) {
    // The quotient is truncated toward zero, so negative angles need the extra turn: -1 gives -1 +
    // 2π ≈ 5.283, and 7 gives 7 - 2π ≈ 0.717.
    const double q = std::trunc(a / kTwoPi);
    double b = a >= 0 ? a - q * kTwoPi : a + (1.0 - q) * kTwoPi;
    // Catches a negative exact multiple: -2π has q = -1 and b = 2π before this step, and 0 after
    // it.
    if (b >= kTwoPi) {
        b -= kTwoPi;
    }
    return b;
}

uint32_t CUtils::Switch(uint32_t v) {
    // Reverses the four bytes: 0x11223344 becomes 0x44332211.
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

uint16_t CUtils::Switch(uint16_t v) {
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

int CUtils::ScaleX(int v) {
    // clampToInt saturates at the int range instead of overflowing; with kScaleX at 1 the value
    // comes back unchanged.
    return qv::clampToInt<int>(v * kScaleX);
}

int CUtils::ScaleY(int v) {
    return qv::clampToInt<int>(v * kScaleY);
}

bool CUtils::CopyHandle(char** src, char**& dst) {
    if (!src) {
        qv::disposeHandle(dst);
        dst = nullptr;
        return true;
    }
    // A missing dst gets a new handle of src's size and an existing one is resized; either failure
    // returns false before any copy.
    const size_t size = qv::getHandleSize(src);
    if (!dst) {
        dst = qv::newHandle(size);
        if (!dst) {
            return false;
        }
    } else if (!qv::setHandleSize(dst, size)) {
        return false;
    }
    if (size > 0) {
        std::memcpy(*dst, *src, size);
    }
    return true;
}

char** CUtils::CopyHandle(char** src) {
    if (!src) {
        return nullptr;
    }
    char** copy = nullptr;
    // copy starts null, so the two-argument form always allocates a fresh handle; a failure
    // returns null.
    return CopyHandle(src, copy) ? copy : nullptr;
}

void CUtils::FillHandle(char** /*h*/, unsigned char /*value*/) {}

bool CUtils::SaveHandle(char** h, const std::string& path) {
    CFile file;
    if (!file.Open(path, CFile::modeWrite | CFile::modeCreate)) {
        return false;
    }
    const size_t size = qv::getHandleSize(h);
    const bool written = size == 0 || file.Write(*h, size) == size;
    // Close is the first operand so that it runs even after a failed write; both must succeed.
    return file.Close() && written;
}

void CUtils::MultiToCStrings(unsigned char* buffer, unsigned long length, std::vector<char*>& out) {
    out.clear();
    if (!buffer) {
        return;
    }
    unsigned char* p = buffer;
    // The pointers point into buffer and are not copies, so buffer must outlive out. "ab\0c\0\0"
    // with length 6 gives "ab" and "c", then stops at the empty string; a string with no
    // terminator within length is dropped.
    while (length > 0 && *p != 0) {
        const void* end = std::memchr(p, 0, length);
        if (!end) {
            break;
        }
        const unsigned long used =
            static_cast<unsigned long>(static_cast<const unsigned char*>(end) - p) + 1;
        out.push_back(reinterpret_cast<char*>(p));
        p += used;
        length -= used;
    }
}

void CUtils::DebugLogOut(const char* text) {
    const std::string folder = CFilePathUtils::GetAppPath();
    CLogFile log;
    // An application folder of "/" is dropped so that the path does not begin with two slashes.
    if (log.Open((folder == "/" ? std::string() : folder) + "/" + kDebugLogName)) {
        log.AddString(text);
        log.Close();
    }
}

void CUtils::GetSerialFileName(std::string& item, std::string& list) {
    const std::string title = CFilePathUtils::GetAppTitle();
    item = title + " item";
    list = title + " list";
}
