#include "platform/codec/JpegIccMarkers.h"
#include "platform/codec/HeaderFile.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/ImageProbe.h"

#include "support/TempDir.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h: which messages exist depends on the configuration it includes.
#include <jerror.h>
#include <sys/stat.h>
#include <tiffio.h>

namespace {

using Bytes = std::vector<uint8_t>;
using qv::test::concat;

struct QuietErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void failJump(j_common_ptr info) {
    std::longjmp(reinterpret_cast<QuietErrors*>(info->err)->jump, 1);
}

// libjpeg reads on after a warning (extraneous bytes before a marker among them), except that a
// stream which ends before its first scan is a failure, as it is for our decoder.
void failAtEnd(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        failJump(info);
    }
}

// What libjpeg itself makes of the header: its own chunk assembly is the reference.
bool libjpegProfile(const Bytes& data, Bytes& out) {
    jpeg_decompress_struct d;
    QuietErrors err;
    d.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = failJump;
    err.mgr.emit_message = failAtEnd;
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
    return qv::test::jpegSegment(0xE2, body);
}

// A small sound JPEG without a profile, with the given bytes inserted right after its SOI.
Bytes jpegWith(const Bytes& afterSoi) {
    qv::test::JpegLayout layout;
    Bytes file = qv::test::writeJpeg(layout);
    file.insert(file.begin() + 2, afterSoi.begin(), afterSoi.end());
    return file;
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
        {"a stray byte between segments", concat({iccSegment(1, 1, whole), Bytes{0x00}}), true,
         whole},
        {"an application segment with a length below two",
         concat({iccSegment(1, 1, whole), Bytes{0xFF, 0xE3, 0, 1}}), true, whole},
        {"a DNL segment with a length below two",
         concat({iccSegment(1, 1, whole), Bytes{0xFF, 0xDC, 0, 1}}), true, whole},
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

// Offset of the first marker with the given code in a sound JPEG, found by walking its
// segments; the file's size when there is none before the scan.
size_t markerOffset(const Bytes& file, uint8_t code) {
    size_t pos = 2;
    while (pos + 4 <= file.size() && file[pos] == 0xFF && file[pos + 1] != code &&
           file[pos + 1] != 0xDA) {
        pos += 2 + ((size_t(file[pos + 2]) << 8) | file[pos + 3]);
    }
    return pos + 1 < file.size() && file[pos + 1] == code ? pos : file.size();
}

Bytes insertBefore(Bytes file, uint8_t code, const Bytes& bytes) {
    const size_t at = markerOffset(file, code);
    file.insert(file.begin() + static_cast<long>(at), bytes.begin(), bytes.end());
    return file;
}

Bytes repeated(const Bytes& unit, size_t times) {
    Bytes all;
    for (size_t k = 0; k < times; ++k) {
        all.insert(all.end(), unit.begin(), unit.end());
    }
    return all;
}

// Whatever libjpeg skips between segments, with or without its warning of extraneous bytes, the
// walk skips too: the profile it finds is the one jpeg_read_icc_profile returns, from memory and
// from the file alike, also when the walk follows the probe through the same open file.
TEST(JpegIccMarkersTest, BytesBetweenSegmentsAreSkippedAsLibjpegSkipsThem) {
    const Bytes icc = profileBytes(70000, 4); // two chunks
    qv::test::JpegLayout layout;
    layout.icc = icc;
    const Bytes sound = qv::test::writeJpeg(layout);
    const Bytes stray = {0x12, 0x34};
    struct Case {
        const char* name;
        Bytes file;
        bool found;
    };
    const Case cases[] = {
        {"sound", sound, true},
        {"two stray bytes before the first APP2", insertBefore(sound, 0xE2, stray), true},
        {"stray bytes before a quantisation table", insertBefore(sound, 0xDB, stray), true},
        {"stray bytes before the frame header", insertBefore(sound, 0xC0, stray), true},
        {"stray bytes before a Huffman table", insertBefore(sound, 0xC4, stray), true},
        {"stray bytes before the scan header", insertBefore(sound, 0xDA, stray), true},
        {"a stuffed zero pair after SOI", insertBefore(sound, 0xE0, {0xFF, 0x00}), true},
        {"stray bytes, stuffed zeros and fill bytes mixed",
         insertBefore(sound, 0xE2, {0x00, 0xFF, 0x00, 0x55, 0xFF, 0xFF, 0x00, 0xFF}), true},
        {"stray bytes longer than a window", insertBefore(sound, 0xE2, Bytes(200000, 0x00)), true},
        {"fill bytes longer than a window", insertBefore(sound, 0xDA, Bytes(200000, 0xFF)), true},
        {"thousands of empty application segments",
         insertBefore(sound, 0xDA, repeated({0xFF, 0xE3, 0x00, 0x02}, 20000)), true},
        {"a stray byte before SOI", concat({Bytes{0x00}, sound}), false},
        {"stray bytes up to the end",
         concat({Bytes(sound.begin(), sound.begin() + static_cast<long>(markerOffset(sound, 0xDA))),
                 Bytes(100, 0x00)}),
         false},
        {"fill bytes up to the end",
         concat({Bytes(sound.begin(), sound.begin() + static_cast<long>(markerOffset(sound, 0xDA))),
                 Bytes(100, 0xFF)}),
         false},
    };
    qv::test::TempDir dir;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bytes reference;
        ASSERT_EQ(libjpegProfile(k.file, reference), k.found);
        Bytes fromMemory;
        EXPECT_EQ(qv::readJpegIccFromMarkers(k.file.data(), k.file.size(), fromMemory), k.found);
        const std::string path = dir.file("case.jpg");
        ASSERT_TRUE(qv::test::writeBytes(path, k.file));
        Bytes fromFile;
        EXPECT_EQ(qv::readHeaderProfile(path, fromFile), k.found);
        qv::HeaderFile file;
        ASSERT_TRUE(file.open(path));
        qv::ImageInfo info;
        qv::probeImageFile(file, info);
        Bytes afterProbe;
        EXPECT_EQ(qv::readHeaderProfile(file, afterProbe), k.found);
        if (k.found) {
            EXPECT_EQ(reference, icc);
            EXPECT_EQ(fromMemory, icc);
            EXPECT_EQ(fromFile, icc);
            EXPECT_EQ(afterProbe, icc);
        }
    }
}

// Fill bytes, stray bytes and empty segments cost no read each: the walk asks its reader for
// large pieces of the stream, never beyond its end.
TEST(JpegIccMarkersTest, HostileHeadersAreReadInLargePieces) {
    qv::test::JpegLayout layout;
    layout.icc = profileBytes(70000, 7);
    const Bytes sound = qv::test::writeJpeg(layout);
    struct Case {
        const char* name;
        Bytes beforeScan;
    };
    const Case cases[] = {
        {"fill bytes", Bytes(size_t(4) << 20, 0xFF)},
        {"empty application segments", repeated({0xFF, 0xE3, 0x00, 0x02}, size_t(1) << 20)},
        {"stray bytes", Bytes(size_t(4) << 20, 0x00)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Bytes file = insertBefore(sound, 0xDA, k.beforeScan);
        size_t calls = 0;
        const auto read = [&](uint64_t offset, size_t n, uint8_t* dst) -> size_t {
            ++calls;
            EXPECT_LE(offset, file.size());
            EXPECT_LE(n, file.size() - std::min<uint64_t>(offset, file.size()));
            const size_t got = static_cast<size_t>(
                std::min<uint64_t>(n, file.size() - std::min<uint64_t>(offset, file.size())));
            std::memcpy(dst, file.data() + offset, got);
            return got;
        };
        Bytes out;
        EXPECT_TRUE(qv::readJpegIccFromMarkers(read, file.size(), out));
        EXPECT_EQ(out, layout.icc);
        // One read per 16 KB of the header would still be cheap; a read per byte or per
        // segment is what froze the window.
        EXPECT_LE(calls, file.size() / 16384 + 8);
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
