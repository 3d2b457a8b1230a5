// Writes "sRGB Profile.icc" into the folder given on the command line: an ICC version 2.1
// matrix/TRC display profile of IEC 61966-2-1 sRGB. It is the display profile of last resort
// and the default working space, so it keeps to the classic form every reader knows: a
// 1024-entry 'curv' per channel, colorants adapted to D50 with Bradford, and the D65 media
// white in 'wtpt'. The header date is fixed so that every build writes the same bytes.
#include "platform/cms/IccProfile.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using qv::iccSignature;

struct Xyz {
    double x, y, z;
};

using Mat = double[3][3];

// Each entry of out is written while a and b are still being read, so out must be a different
// array from both inputs; the calls below keep tmp and adapt apart for this reason.
void multiply(const Mat a, const Mat b, Mat out) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        }
    }
}

Xyz apply(const Mat m, Xyz v) {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

// Builds the inverse as the adjugate, the transposed cofactors, divided by the determinant. A
// determinant smaller than 1e-12 in magnitude counts as singular, and then out is left unwritten
// and false is returned.
bool invert(const Mat m, Mat out) {
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                 m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (std::fabs(det) < 1e-12) {
        return false;
    }
    out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return true;
}

// Turns a chromaticity into XYZ with Y scaled to 1. For D65, (0.3127, 0.3290) gives about (0.9505,
// 1, 1.0891).
Xyz fromXy(double x, double y) {
    return {x / y, 1.0, (1.0 - x - y) / y};
}

// ICC s15Fixed16, rounded to nearest.
uint32_t s15Fixed16(double v) {
    // Casting through int32_t first stores negative values in two's complement. For example, 1.0
    // becomes 0x00010000 and -0.5 becomes 0xFFFF8000.
    return static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536.0)));
}

std::vector<uint8_t> xyzBody(Xyz v) {
    // The type signature goes at byte 0 and bytes 4 to 7 stay zero as reserved. The three
    // fixed-point components follow at 8, 12 and 16.
    std::vector<uint8_t> b(20, 0);
    qv::writeBE32(b.data(), iccSignature("XYZ "));
    qv::writeBE32(b.data() + 8, s15Fixed16(v.x));
    qv::writeBE32(b.data() + 12, s15Fixed16(v.y));
    qv::writeBE32(b.data() + 16, s15Fixed16(v.z));
    return b;
}

std::vector<uint8_t> textBody(const std::string& text) {
    std::vector<uint8_t> b(8, 0);
    qv::writeBE32(b.data(), iccSignature("text"));
    b.insert(b.end(), text.begin(), text.end());
    // The text is stored with a terminating NUL after it.
    b.push_back(0);
    return b;
}

// textDescriptionType with the same text in the ASCII, Unicode and Macintosh forms.
std::vector<uint8_t> descBody(const std::string& text) {
    std::vector<uint8_t> b(12, 0);
    qv::writeBE32(b.data(), iccSignature("desc"));
    // The ASCII count includes the NUL, so the description text here, which has 17 characters,
    // gives 18.
    qv::writeBE32(b.data() + 8, static_cast<uint32_t>(text.size() + 1));
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    uint8_t word[4];
    qv::writeBE32(word, 0);
    b.insert(b.end(), word, word + 4); // Unicode language code
    qv::writeBE32(word, static_cast<uint32_t>(text.size() + 1));
    b.insert(b.end(), word, word + 4);
    // Each character is written as a zero high byte followed by the character, so the Unicode form
    // is UTF-16BE only for ASCII text.
    for (char c : text) {
        b.push_back(0);
        b.push_back(static_cast<uint8_t>(c));
    }
    // These two zero bytes end the Unicode string. The count above includes them as one character.
    b.push_back(0);
    b.push_back(0);
    b.push_back(0); // ScriptCode code
    b.push_back(0);
    b.push_back(static_cast<uint8_t>(text.size() + 1)); // ScriptCode count
    // The Macintosh field has a fixed size of 67 bytes. At most 66 characters are copied, so the
    // last byte always stays zero.
    std::vector<uint8_t> mac(67, 0);
    for (std::size_t i = 0; i < text.size() && i < 66; ++i) {
        mac[i] = static_cast<uint8_t>(text[i]);
    }
    b.insert(b.end(), mac.begin(), mac.end());
    return b;
}

std::vector<uint8_t> srgbCurveBody() {
    constexpr int kEntries = 1024;
    // The body is a 12-byte header, made of the signature, reserved bytes and the entry count,
    // followed by one 16-bit value per entry.
    std::vector<uint8_t> b(12 + 2 * kEntries, 0);
    qv::writeBE32(b.data(), iccSignature("curv"));
    qv::writeBE32(b.data() + 8, kEntries);
    for (int k = 0; k < kEntries; ++k) {
        double v = double(k) / (kEntries - 1);
        // Applies the sRGB decoding function, which is linear below 0.04045. For example, k = 41
        // gives v ≈ 0.04008, then 0.003102, and after scaling 203.
        double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        qv::writeBE16(b.data() + 12 + 2 * k, static_cast<uint16_t>(std::lround(linear * 65535.0)));
    }
    return b;
}

bool writeSrgb(const std::string& folder) {
    // IEC 61966-2-1 primaries and D65 white; D50 as ICC gives it.
    const Xyz red = fromXy(0.64, 0.33), green = fromXy(0.30, 0.60), blue = fromXy(0.15, 0.06);
    const Xyz d65 = fromXy(0.3127, 0.3290);
    const Xyz d50 = {0.9642, 1.0, 0.8249};

    // Scale the primaries so that RGB (1, 1, 1) gives the white.
    Mat p = {{red.x, green.x, blue.x}, {red.y, green.y, blue.y}, {red.z, green.z, blue.z}};
    Mat pInv;
    if (!invert(p, pInv)) {
        return false;
    }
    Xyz s = apply(pInv, d65);
    Xyz colorants[3] = {{red.x * s.x, red.y * s.x, red.z * s.x},
                        {green.x * s.y, green.y * s.y, green.z * s.y},
                        {blue.x * s.z, blue.y * s.z, blue.z * s.z}};

    // Bradford adaptation from D65 to D50.
    const Mat bradford = {
        {0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
    Mat bradfordInv;
    if (!invert(bradford, bradfordInv)) {
        return false;
    }
    Xyz coneSrc = apply(bradford, d65), coneDst = apply(bradford, d50);
    const Mat scale = {{coneDst.x / coneSrc.x, 0, 0},
                       {0, coneDst.y / coneSrc.y, 0},
                       {0, 0, coneDst.z / coneSrc.z}};
    Mat tmp, adapt;
    multiply(scale, bradford, tmp);
    // The result is adapt = B⁻¹·diag(D50 cone / D65 cone)·B. The order of the two products
    // matters, because matrix multiplication is not commutative.
    multiply(bradfordInv, tmp, adapt);

    qv::IccProfile profile = qv::IccProfile::createEmpty();
    if (!profile) {
        return false;
    }
    qv::IccProfile::Header h = profile.header();
    qv::writeBE32(h.data() + 4, 0);
    // This sets the version to 2.1.0 in the ICC major, minor and bugfix byte layout.
    qv::writeBE32(h.data() + 8, 0x02100000);
    qv::writeBE32(h.data() + 12, iccSignature("mntr"));
    qv::writeBE32(h.data() + 16, iccSignature("RGB "));
    qv::writeBE32(h.data() + 20, iccSignature("XYZ "));
    const uint16_t date[6] = {2024, 1, 1, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        qv::writeBE16(h.data() + 24 + 2 * i, date[i]);
    }
    qv::writeBE32(h.data() + 36, iccSignature("acsp"));
    for (int offset = 40; offset < 68; offset += 4) {
        qv::writeBE32(h.data() + offset, 0); // platform, flags, device, attributes, intent 0
    }
    // These values are the s15Fixed16 forms of the d50 constant above. For example, 0.9642 × 65536
    // ≈ 63190.3, which is written as 63190.
    qv::writeBE32(h.data() + 68, 63190); // D50 as the ICC header gives it
    qv::writeBE32(h.data() + 72, 65536);
    qv::writeBE32(h.data() + 76, 54061);
    // This clears the creator, profile ID and reserved bytes up to the end of the 128-byte header.
    for (int offset = 80; offset < 128; ++offset) {
        h[offset] = 0;
    }
    if (!profile.setHeader(h)) {
        return false;
    }

    // The same curve body is copied into each of the three TRC entries.
    const std::vector<uint8_t> curve = srgbCurveBody();
    const struct {
        uint32_t sig;
        std::vector<uint8_t> body;
    } tags[] = {
        {iccSignature("desc"), descBody("sRGB IEC61966-2.1")},
        {iccSignature("cprt"), textBody("No copyright, use freely")},
        {iccSignature("wtpt"), xyzBody(d65)},
        {iccSignature("rXYZ"), xyzBody(apply(adapt, colorants[0]))},
        {iccSignature("gXYZ"), xyzBody(apply(adapt, colorants[1]))},
        {iccSignature("bXYZ"), xyzBody(apply(adapt, colorants[2]))},
        {iccSignature("rTRC"), curve},
        {iccSignature("gTRC"), curve},
        {iccSignature("bTRC"), curve},
    };
    for (const auto& t : tags) {
        if (!profile.writeTag(t.sig, t.body.data(), t.body.size())) {
            return false;
        }
    }

    std::vector<uint8_t> bytes;
    if (!profile.serialise(bytes)) {
        return false;
    }
    const std::string path = folder + "/sRGB Profile.icc";
    const std::string temp = path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs even when fwrite has failed, because it is evaluated before ok. Its result is
    // checked because a buffered write error may only show up when the file is closed.
    ok = (std::fclose(f) == 0) && ok;
    // The file is written to a temporary name and then renamed. This way a failed write never
    // leaves a partial file at the final path, and the temporary file is removed whenever a step
    // fails.
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Exit status 2 means wrong usage, 1 means the profile could not be written, and 0 means
    // success.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    if (!writeSrgb(argv[1])) {
        std::fprintf(stderr, "%s: cannot write the sRGB profile into %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
