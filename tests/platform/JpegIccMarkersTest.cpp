#include "platform/codec/JpegIccMarkers.h"
#include "platform/codec/ImageProbe.h"

#include "support/TempDir.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <sys/stat.h>
#include <tiffio.h>

namespace {

using Bytes = std::vector<uint8_t>;

struct QuietErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void failJump(j_common_ptr info) {
    std::longjmp(reinterpret_cast<QuietErrors*>(info->err)->jump, 1);
}

// Warnings count as failures, as they do for the decoding profile reader.
void failOnWarning(j_common_ptr info, int level) {
    if (level < 0) {
        failJump(info);
    }
}

// What libjpeg itself makes of the header: its own chunk assembly is the reference.
bool libjpegProfile(const Bytes& data, Bytes& out) {
    jpeg_decompress_struct d;
    QuietErrors err;
    d.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = failJump;
    err.mgr.emit_message = failOnWarning;
    JOCTET* icc = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        std::free(icc);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_save_markers(&d, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&d, TRUE);
    unsigned int length = 0;
    const bool found = jpeg_read_icc_profile(&d, &icc, &length);
    if (found) {
        out.assign(icc, icc + length);
        std::free(icc);
    }
    jpeg_destroy_decompress(&d);
    return found;
}

Bytes profileBytes(size_t n, uint8_t seed) {
    Bytes p(n);
    for (size_t i = 0; i < n; ++i) {
        p[i] = static_cast<uint8_t>(i * 13 + seed);
    }
    return p;
}

// One APP2 segment: identifier, sequence number, count, data.
Bytes iccSegment(int seq, int count, const Bytes& data, const char* id = "ICC_PROFILE") {
    Bytes body(id, id + std::strlen(id) + 1);
    body.push_back(static_cast<uint8_t>(seq));
    body.push_back(static_cast<uint8_t>(count));
    body.insert(body.end(), data.begin(), data.end());
    const size_t length = body.size() + 2;
    Bytes seg = {0xFF, 0xE2, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    seg.insert(seg.end(), body.begin(), body.end());
    return seg;
}

// A small sound JPEG without a profile, with the given bytes inserted right after its SOI.
Bytes jpegWith(const Bytes& afterSoi) {
    qv::test::JpegLayout layout;
    Bytes file = qv::test::writeJpeg(layout);
    file.insert(file.begin() + 2, afterSoi.begin(), afterSoi.end());
    return file;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

TEST(JpegIccMarkersTest, ChunksAreAssembledExactlyAsLibjpegDoes) {
    const Bytes a = profileBytes(300, 1);
    const Bytes b = profileBytes(120, 2);
    const Bytes c = profileBytes(7, 3);
    const Bytes whole = concat({a, b, c});
    struct Case {
        const char* name;
        Bytes segments;
        bool found;
        Bytes profile;
    };
    const Case cases[] = {
        {"one chunk", iccSegment(1, 1, whole), true, whole},
        {"three in order", concat({iccSegment(1, 3, a), iccSegment(2, 3, b), iccSegment(3, 3, c)}),
         true, whole},
        {"three out of order",
         concat({iccSegment(3, 3, c), iccSegment(1, 3, a), iccSegment(2, 3, b)}), true, whole},
        {"an empty chunk among others",
         concat({iccSegment(1, 3, a), iccSegment(2, 3, {}), iccSegment(3, 3, c)}), true,
         concat({a, c})},
        {"other APP2 segments beside",
         concat({iccSegment(1, 1, a, "MPF"), iccSegment(1, 1, whole),
                 Bytes{0xFF, 0xE2, 0x00, 0x06, 'I', 'C', 'C', '_'}}),
         true, whole},
        {"fill bytes before a marker", concat({Bytes{0xFF, 0xFF}, iccSegment(1, 1, whole)}), true,
         whole},
        {"no profile", {}, false, {}},
        {"missing chunk", concat({iccSegment(1, 3, a), iccSegment(3, 3, c)}), false, {}},
        {"duplicate chunk", concat({iccSegment(1, 2, a), iccSegment(1, 2, a), iccSegment(2, 2, b)}),
         false, {}},
        {"count of zero", iccSegment(1, 0, whole), false, {}},
        {"sequence number zero", concat({iccSegment(0, 1, a), iccSegment(1, 1, b)}), false, {}},
        {"sequence number above the count", iccSegment(2, 1, whole), false, {}},
        {"counts that differ", concat({iccSegment(1, 2, a), iccSegment(2, 3, b)}), false, {}},
        {"only empty chunks", concat({iccSegment(1, 2, {}), iccSegment(2, 2, {})}), false, {}},
        {"a stray byte between segments", concat({iccSegment(1, 1, whole), Bytes{0x00}}), false,
         {}},
        {"an application segment with a length below two",
         concat({iccSegment(1, 1, whole), Bytes{0xFF, 0xE3, 0, 1}}), true, whole},
        {"a table with a length below two",
         concat({iccSegment(1, 1, whole), Bytes{0xFF, 0xDB, 0, 1}}), false, {}},
        {"a second SOI", concat({iccSegment(1, 1, whole), Bytes{0xFF, 0xD8}}), false, {}},
        {"EOI before any scan", concat({iccSegment(1, 1, whole), Bytes{0xFF, 0xD9}}), false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Bytes file = jpegWith(k.segments);
        Bytes reference;
        const bool referenceFound = libjpegProfile(file, reference);
        ASSERT_EQ(referenceFound, k.found);
        const Bytes untouched = {9, 9, 9};
        Bytes out = untouched;
        EXPECT_EQ(qv::readJpegIccFromMarkers(file.data(), file.size(), out), k.found);
        EXPECT_EQ(out, k.found ? k.profile : untouched);
        if (k.found) {
            EXPECT_EQ(out, reference);
        }
    }
}

// Cutting the file anywhere before its first scan's header leaves no profile, for libjpeg and
// for the marker walk alike; from there on the profile is whole.
TEST(JpegIccMarkersTest, EveryCutOfTheHeaderAgreesWithLibjpeg) {
    const Bytes file = jpegWith(concat({iccSegment(2, 2, profileBytes(40, 5)),
                                        iccSegment(1, 2, profileBytes(50, 6))}));
    size_t sosEnd = 0;
    for (size_t i = 0; i + 3 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xDA) {
            sosEnd = i + 2 + ((size_t(file[i + 2]) << 8) | file[i + 3]);
            break;
        }
    }
    ASSERT_GT(sosEnd, 0u);
    for (size_t cut = 0; cut <= sosEnd + 4; ++cut) {
        SCOPED_TRACE(cut);
        const Bytes part(file.begin(), file.begin() + static_cast<long>(cut));
        Bytes reference;
        Bytes out;
        const bool found = qv::readJpegIccFromMarkers(part.data(), part.size(), out);
        EXPECT_EQ(found, cut >= sosEnd);
        EXPECT_EQ(found, libjpegProfile(part, reference));
        EXPECT_EQ(out, reference);
    }
}

// The header read gives the profile of files whose pixels are damaged: only the header counts.
TEST(JpegIccMarkersTest, HeaderProfileOfFilesComesFromTheirHeaderAlone) {
    qv::test::TempDir dir;
    const Bytes icc = profileBytes(70000, 9); // two APP2 chunks
    qv::test::JpegLayout jpeg;
    jpeg.width = jpeg.height = 64;
    jpeg.icc = icc;
    Bytes jpegFile = qv::test::writeJpeg(jpeg);
    const std::string sound = dir.file("sound.jpg");
    ASSERT_TRUE(qv::test::writeBytes(sound, jpegFile));
    ASSERT_GT(jpegFile.size(), 300u);
    jpegFile.erase(jpegFile.end() - 300, jpegFile.end());
    const std::string cut = dir.file("cut.jpg");
    ASSERT_TRUE(qv::test::writeBytes(cut, jpegFile));

    qv::test::TiffLayout tiff;
    tiff.icc = icc;
    tiff.compression = COMPRESSION_LZW;
    Bytes tiffFile = qv::test::writeTiff(tiff);
    const std::string tiffPath = dir.file("lzw.tif");
    ASSERT_TRUE(qv::test::writeBytes(tiffPath, tiffFile));
    // The LZW codes of the first strip follow the 8-byte header.
    std::fill(tiffFile.begin() + 8, tiffFile.begin() + 40, 0xFF);
    const std::string damagedTiff = dir.file("damaged.tif");
    ASSERT_TRUE(qv::test::writeBytes(damagedTiff, tiffFile));
    qv::test::TiffLayout plain;
    const std::string plainTiff = dir.file("plain.tif");
    ASSERT_TRUE(qv::test::writeBytes(plainTiff, qv::test::writeTiff(plain)));
    const std::string fifo = dir.file("fifo.jpg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        std::string path;
        bool found;
    };
    const Case cases[] = {
        {sound, true},        {cut, true},       {tiffPath, true},         {damagedTiff, true},
        {plainTiff, false},   {fifo, false},     {dir.file("none.jpg"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Bytes out = {1};
        EXPECT_EQ(qv::readHeaderProfile(c.path, out), c.found);
        EXPECT_EQ(out, c.found ? icc : Bytes{1});
    }
}

} // namespace
