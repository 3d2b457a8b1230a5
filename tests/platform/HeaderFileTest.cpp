#include "platform/codec/HeaderFile.h"

#include "platform/codec/ImageCodec.h"
#include "platform/codec/ImageProbe.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;
using qv::HeaderFile;

Bytes patternBytes(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>((i * 131) ^ (i >> 9));
    }
    return b;
}

// Every read through the buffer gives the file's bytes wherever it falls: in the start held for
// the readers as it grows, across its end, in a block far into the file, back at the start after
// that, and over the end of the file.
TEST(HeaderFileTest, ReadsGiveTheFileBytesWhereverTheyFall) {
    constexpr uint64_t kHead = HeaderFile::kHeadBytes;
    struct Step {
        bool view; // view, else read
        uint64_t pos;
        size_t n; // read only
    };
    struct Case {
        const char* name;
        size_t size;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a short header", 3 * kHead, {{true, 0, 0}, {false, 10, 100}, {true, 2000, 0}}},
        {"the start grown by later readers",
         3 * kHead,
         {{true, 0, 0}, {true, 4096, 0}, {false, 0, 20000}, {true, 30000, 0}, {false, 100, 5000}}},
        {"a read across the end of the start",
         3 * kHead,
         {{true, 0, 0}, {false, kHead - 100, 1000}, {false, kHead - 5000, 200000}}},
        {"far into the file and back",
         3 * kHead,
         {{true, kHead + 7, 0}, {false, kHead, 100}, {false, 0, 100}, {true, 0, 0},
          {true, 2 * kHead + 5, 0}}},
        {"over the end", 3 * kHead + 123,
         {{false, 3 * kHead + 100, 100}, {true, 3 * kHead + 122, 0}, {true, 3 * kHead + 123, 0},
          {false, 3 * kHead + 124, 10}}},
        {"a file shorter than the first read", 100,
         {{true, 0, 0}, {false, 50, 100}, {true, 99, 0}, {true, 100, 0}}},
        {"an empty file", 0, {{true, 0, 0}, {false, 0, 10}}},
    };
    qv::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = patternBytes(c.size);
        const std::string path = dir.file("file.bin");
        ASSERT_TRUE(qv::test::writeBytes(path, bytes));
        HeaderFile file;
        ASSERT_TRUE(file.open(path));
        ASSERT_EQ(file.size(), c.size);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.pos);
            const size_t left = s.pos < c.size ? static_cast<size_t>(c.size - s.pos) : 0;
            if (s.view) {
                const uint8_t* data = nullptr;
                const size_t got = file.view(s.pos, data);
                EXPECT_EQ(got == 0, left == 0);
                EXPECT_LE(got, left);
                if (got > 0) {
                    EXPECT_EQ(std::memcmp(data, bytes.data() + s.pos, got), 0);
                }
            } else {
                Bytes out(s.n, 0xEE);
                const size_t got = file.read(s.pos, s.n, out.data());
                ASSERT_EQ(got, std::min(s.n, left));
                EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<long>(got),
                                       bytes.begin() + static_cast<long>(std::min<uint64_t>(
                                                           s.pos, c.size))));
            }
        }
    }
}

// The open is the one of openRegularFile (links followed, anything but a regular file refused)
// and its status describes the file opened, not what the path names later. Opened again, the
// object reads the other file.
TEST(HeaderFileTest, OpensRegularFilesAndKeepsTheStatusOfTheOneOpened) {
    qv::test::TempDir dir;
    const std::string path = dir.file("a.jpg");
    ASSERT_TRUE(qv::test::writeBytes(path, patternBytes(10)));
    ASSERT_EQ(::symlink(path.c_str(), dir.file("link.jpg").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo.jpg").c_str(), 0600), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    HeaderFile file;
    ASSERT_TRUE(file.open(dir.file("link.jpg")));
    EXPECT_EQ(file.path(), dir.file("link.jpg"));
    ASSERT_TRUE(qv::test::writeBytes(dir.file("b.jpg"), patternBytes(20)));
    std::filesystem::rename(dir.file("b.jpg"), path);
    EXPECT_EQ(file.status().st_ino, before.st_ino);
    EXPECT_EQ(file.size(), 10u);
    Bytes out(20);
    EXPECT_EQ(file.read(0, 20, out.data()), 10u) << "the file opened, not its replacement";

    const Bytes large = patternBytes(2 * HeaderFile::kHeadBytes);
    ASSERT_TRUE(qv::test::writeBytes(dir.file("large.jpg"), large));
    ASSERT_TRUE(file.open(dir.file("large.jpg")));
    Bytes all(large.size());
    EXPECT_EQ(file.read(0, all.size(), all.data()), large.size()) << "opened again";
    EXPECT_EQ(all, large);

    for (const char* name : {"fifo.jpg", "none.jpg", ""}) {
        SCOPED_TRACE(name);
        HeaderFile other;
        EXPECT_FALSE(other.open(dir.file(name)));
        EXPECT_FALSE(other.isOpen());
        const uint8_t* data = nullptr;
        EXPECT_EQ(other.view(0, data), 0u);
        EXPECT_EQ(other.read(0, 10, out.data()), 0u);
    }
}

// What one reader of the header read is there for the next: once the probe has read a photo's
// header, its profile is found even when the file has meanwhile been cut to nothing, so neither
// is read from the file twice. Past the start that is kept, the next reader reads for itself.
TEST(HeaderFileTest, TheProfileWalkReadsWhatTheProbeReadFromTheBuffer) {
    qv::test::TempDir dir;
    struct Case {
        const char* name;
        size_t profileBytes;
        bool kept;
    };
    const Case cases[] = {
        {"a header within the first read", 600, true},
        {"a header the probe read in several reads", 40000, true},
        {"a header longer than the start kept", HeaderFile::kHeadBytes + 20000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qv::test::JpegLayout layout;
        layout.width = layout.height = 256;
        layout.icc = patternBytes(c.profileBytes);
        const Bytes jpeg = qv::test::writeJpeg(layout);
        const std::string path = dir.file("photo.jpg");
        ASSERT_TRUE(qv::test::writeBytes(path, jpeg));

        HeaderFile file;
        ASSERT_TRUE(file.open(path));
        qv::ImageInfo info;
        ASSERT_TRUE(qv::probeImageFile(file, info));
        EXPECT_EQ(info.width, 256);
        EXPECT_TRUE(info.hasIccProfile);
        ASSERT_EQ(::truncate(path.c_str(), 0), 0);
        Bytes profile;
        EXPECT_EQ(qv::readHeaderProfile(file, profile), c.kept);
        if (c.kept) {
            EXPECT_EQ(profile, layout.icc);
        }
    }
}

// A TIFF's directory is read once for the record: the probe, the layout of the samples and the
// profile all come from the file's one libtiff handle, so a file cut to nothing after the probe
// still gives them, wherever in the file the directory lies.
TEST(HeaderFileTest, TheReadersOfATiffShareOneDirectoryRead) {
    qv::test::TempDir dir;
    struct Case {
        const char* name;
        int side;
    };
    const Case cases[] = {
        {"a directory within the start kept", 8},
        {"a directory past the start kept", 256}, // libtiff writes it after the pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qv::test::TiffLayout layout;
        layout.width = layout.height = c.side;
        layout.bitsPerSample = 16;
        layout.icc = patternBytes(3000);
        const std::string path = dir.file("photo.tif");
        ASSERT_TRUE(qv::test::writeBytes(path, qv::test::writeTiff(layout)));

        HeaderFile file;
        ASSERT_TRUE(file.open(path));
        qv::ImageInfo info;
        ASSERT_TRUE(qv::probeImageFile(file, info));
        EXPECT_EQ(info.width, c.side);
        EXPECT_EQ(info.bitsPerSample, 16);
        EXPECT_TRUE(info.hasIccProfile);
        ASSERT_EQ(::truncate(path.c_str(), 0), 0);
        qv::TiffSampleLayout samples;
        EXPECT_TRUE(qv::probeTiffSampleLayout(file, samples));
        EXPECT_EQ(samples.sampleFormat, 1);
        Bytes profile;
        EXPECT_TRUE(qv::readHeaderProfile(file, profile));
        EXPECT_EQ(profile, layout.icc);
        EXPECT_STREQ(file.tiffError(), "");
    }
}

// Small pieces far into the file, as a walk of a chain of TIFF directories asks for them, cost a
// read per block of the file, not one per piece; large ones are read straight where they go.
TEST(HeaderFileTest, SmallPiecesPastTheStartComeThroughABlock) {
    qv::test::TempDir dir;
    const Bytes bytes = patternBytes(size_t(1) << 20);
    const std::string path = dir.file("long.tif");
    ASSERT_TRUE(qv::test::writeBytes(path, bytes));
    HeaderFile file;
    ASSERT_TRUE(file.open(path));
    const uint64_t from = 2 * HeaderFile::kHeadBytes;
    Bytes piece(6);
    for (uint64_t pos = from; pos < bytes.size(); pos += 6) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(6, bytes.size() - pos));
        ASSERT_EQ(file.read(pos, want, piece.data()), want) << pos;
        ASSERT_TRUE(std::equal(piece.begin(), piece.begin() + want, bytes.begin() + pos)) << pos;
    }
    EXPECT_LE(file.reads(), (bytes.size() - from) / HeaderFile::kBlockBytes + 2);

    const size_t readsBefore = file.reads();
    Bytes large(HeaderFile::kBlockBytes * 2);
    ASSERT_EQ(file.read(from, large.size(), large.data()), large.size());
    EXPECT_TRUE(std::equal(large.begin(), large.end(), bytes.begin() + from));
    EXPECT_EQ(file.reads(), readsBefore + 1);
}

} // namespace
