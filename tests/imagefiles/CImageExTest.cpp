/*
 * Tests the bitmap side of CImageEx: extension checks, an object that holds no bitmap, Create, the
 * line transfers between 8-bit stored samples and 16-bit RGBColor values with clipping, Load of
 * JPEG and TIFF files, and the refusal of FIFOs and devices by every file reader. m_fValid and
 * m_pImageRep are read directly to see whether a bitmap is held after each call; a failed Create
 * or Load must clear both.
 */
#include "imagefiles/CImageEx.h"

#include "imagefiles/CImageExFileInfo.h"
#include "imagefiles/CTiffFile.h"
#include "platform/codec/ImageProbe.h"
#include "platform/codec/JpegCodec.h"
#include "platform/codec/TiffCodec.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fill value for buffer entries that a call is expected to leave untouched.
constexpr RGBColor kSentinel = {0x1111, 0x2222, 0x3333};

bool same(const RGBColor& a, const RGBColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

TEST(CImageExTest, CheckExtAcceptsOnlyJpegAndTiffNames) {
    struct Case {
        const char* path;
        bool any;
        bool jpeg;
    };
    // The extension is taken only from the last path component, so dir.jpg/file and g.jpg.txt are
    // refused. Letter case does not matter, and a trailing dot or an empty name gives no
    // extension. CheckJpegExt accepts only the .jpg and .jpeg forms.
    const Case cases[] = {
        {"a.JPG", true, true},         {"b.Tiff", true, false},     {"c.jpeg", true, true},
        {"/x/y/e.tif", true, false},   {"d.png", false, false},     {"e.dng", false, false},
        {"noextension", false, false}, {"g.jpg.txt", false, false}, {"dir.jpg/file", false, false},
        {"trailing.", false, false},   {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CImageEx::CheckExt(c.path), c.any) << c.path;
        EXPECT_EQ(CImageEx::CheckJpegExt(c.path), c.jpeg) << c.path;
    }
    EXPECT_FALSE(CImageEx::CheckExt(nullptr));
}

TEST(CImageExTest, EmptyObjectIgnoresEveryCall) {
    // With no bitmap, GetBounds resets the rectangle to empty and GetLine leaves the buffer alone,
    // while the other calls return null or false.
    CImageEx image;
    EXPECT_EQ(image.m_fValid, 0);
    CRect r{1, 2, 3, 4};
    image.GetBounds(r);
    EXPECT_TRUE(r == CRect{});
    RGBColor px[2] = {kSentinel, kSentinel};
    image.GetLine(0, px, 0, 2);
    EXPECT_TRUE(same(px[0], kSentinel));
    image.SetLine(0, px, 0, 2);
    image.PaintAll(&px[0]);
    EXPECT_EQ(image.GetPixelAddress(0, 0), nullptr);
    EXPECT_FALSE(image.Save("/nonexistent/x.jpg", 72, 72));
    EXPECT_FALSE(image.DrawExNoCMS(0, r, 1.0));
}

TEST(CImageExTest, CreateMakesABlackTwentyFourBitBitmap) {
    CImageEx image;
    ASSERT_EQ(image.Create(5, 4, 8), 1); // the bit count is ignored
    EXPECT_EQ(image.m_fValid, 1);
    CRect r;
    image.GetBounds(r);
    EXPECT_TRUE((r == CRect{0, 0, 5, 4}));
    // 5 pixels × 3 bytes give 15 bytes a row with no padding, so pixel (1, 1) sits 15 + 3 bytes
    // from the start.
    EXPECT_EQ(image.m_pImageRep->bytesPerRow(), 15u);
    RGBColor px[5];
    image.GetLine(3, px, 0, 5);
    for (const RGBColor& p : px) {
        EXPECT_TRUE(same(p, RGBColor{0, 0, 0}));
    }
    EXPECT_EQ(image.GetPixelAddress(1, 1), image.m_pImageRep->data() + 15 + 3);

    // A failed Create leaves no bitmap behind, not the old one.
    const int bad[][2] = {{0, 5}, {5, -1}, {INT_MAX, INT_MAX}};
    // Zero and negative sizes fail, and so does a size whose byte count overflows an int.
    for (const auto& size : bad) {
        EXPECT_EQ(image.Create(size[0], size[1], 24), 0);
        EXPECT_EQ(image.m_fValid, 0);
        EXPECT_EQ(image.m_pImageRep, nullptr);
    }
}

TEST(CImageExTest, GetLineWidensAndSetLineNarrows) {
    CImageEx image;
    ASSERT_EQ(image.Create(3, 2, 24), 1);
    uint8_t* p = image.GetPixelAddress(1, 1);
    // GetLine widens a byte b to b × 257, so 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF. SetLine
    // narrows by keeping the high byte, so 0x12FF becomes 0x12 and 0x0001 becomes 0.
    p[0] = 0x80, p[1] = 0x00, p[2] = 0xFF;
    RGBColor px;
    image.GetLine(1, &px, 1, 1);
    EXPECT_EQ(px.red, 0x8080);
    EXPECT_EQ(px.green, 0x0000);
    EXPECT_EQ(px.blue, 0xFFFF);

    const RGBColor in = {0x12FF, 0xFF00, 0x0001};
    image.SetLine(0, &in, 2, 1);
    p = image.GetPixelAddress(2, 0);
    EXPECT_EQ(p[0], 0x12);
    EXPECT_EQ(p[1], 0xFF);
    EXPECT_EQ(p[2], 0x00);

    const RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF};
    // PaintAll fills every pixel of both rows with the one colour.
    image.PaintAll(&white);
    RGBColor row[3];
    for (int y = 0; y < 2; ++y) {
        image.GetLine(y, row, 0, 3);
        for (const RGBColor& c : row) {
            EXPECT_TRUE(same(c, white));
        }
    }
}

// Runs that reach outside the bitmap touch only the columns inside it; the buffer entries for
// columns outside are left alone. The sanitizers check that nothing outside either buffer moves.
TEST(CImageExTest, LinesAreClippedToTheBitmap) {
    constexpr int kWidth = 6;
    constexpr int kHeight = 3;
    struct Case {
        long row;
        long x0;
        long count;
        int firstColumn; // columns [firstColumn, stopColumn) are transferred
        int stopColumn;
    };
    // Each row lists the columns that a run of count pixels from x0 covers inside 0..5. Example:
    // x0 −2 with count 5 covers −2..2, so only columns 0 to 2 move. The LONG_MAX and LONG_MIN rows
    // check that x0 + count is clipped without overflow, and rows outside 0..2 move nothing.
    const Case cases[] = {
        {1, 0, kWidth, 0, kWidth},
        {1, kWidth - 2, 5, kWidth - 2, kWidth},
        {1, -2, 5, 0, 3},
        {1, -10, 3, 0, 0},
        {1, kWidth, 4, 0, 0},
        {1, 2, 0, 0, 0},
        {1, 2, -5, 0, 0},
        {kHeight, 0, kWidth, 0, 0},
        {-1, 0, kWidth, 0, 0},
        {LONG_MIN, 0, kWidth, 0, 0},
        {1, 3, LONG_MAX, 3, kWidth},
        {1, LONG_MIN, LONG_MAX, 0, 0},
        {1, -1, LONG_MAX, 0, kWidth},
    };
    for (const Case& c : cases) {
        CImageEx image;
        ASSERT_EQ(image.Create(kWidth, kHeight, 24), 1);
        const int n = 12; // buffer entries looked at: enough for every case's in-bitmap part
        std::vector<RGBColor> buffer(n + 12, kSentinel);
        std::vector<RGBColor> source(n + 12);
        for (size_t i = 0; i < source.size(); ++i) {
            // Entry i has high byte i + 1, so after narrowing, column x of the row holds x − x0 +
            // 1, and reading it back widens that to (i + 1) × 257.
            const uint16_t v = static_cast<uint16_t>((i + 1) * 0x0100);
            source[i] = {v, v, v};
        }
        image.SetLine(c.row, source.data(), c.x0, c.count);
        image.GetLine(c.row, buffer.data(), c.x0, c.count);
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= c.firstColumn && x < c.stopColumn;
            for (int y = 0; y < kHeight; ++y) {
                const uint8_t* p = image.GetPixelAddress(x, y);
                const uint8_t want = inside && y == c.row ? static_cast<uint8_t>(x - c.x0 + 1) : 0;
                EXPECT_EQ(p[0], want) << "row " << c.row << " x0 " << c.x0 << " column " << x;
            }
        }
        if (c.x0 < -n || c.x0 > kWidth) {
            continue; // no buffer entry of interest stands for a column inside
        }
        // Buffer entry i stands for column x0 + i.
        for (long i = 0; i < n; ++i) {
            const long column = c.x0 + i;
            const bool inside = column >= c.firstColumn && column < c.stopColumn;
            const uint16_t v = static_cast<uint16_t>((i + 1) * 257);
            const RGBColor want = inside ? RGBColor{v, v, v} : kSentinel;
            EXPECT_TRUE(same(buffer[i], want)) << "x0 " << c.x0 << " index " << i;
        }
    }
}

TEST(CImageExTest, LoadsJpegAndTiffWithTheirResolutionAndProfile) {
    qv::test::TempDir dir;
    // A 33 by 17 ramp at 200 dpi with a five-byte profile is encoded as both JPEG and TIFF. Each
    // loaded bitmap must keep its size, resolution and profile.
    qv::Bitmap src = qv::test::makeRampBitmap(33, 17);
    src.resolutionX = src.resolutionY = 200.0;
    src.iccProfile = {1, 2, 3, 4, 5};
    std::vector<uint8_t> jpeg, tiff;
    ASSERT_TRUE(qv::encodeJpeg(src, 1.0, jpeg));
    ASSERT_TRUE(qv::encodeTiff(src, tiff));
    ASSERT_TRUE(qv::test::writeBytes(dir.file("a.jpg"), jpeg));
    ASSERT_TRUE(qv::test::writeBytes(dir.file("a.tif"), tiff));

    for (const char* name : {"a.jpg", "a.tif"}) {
        CImageEx image;
        ASSERT_EQ(image.Load(dir.file(name).c_str()), 0) << name;
        EXPECT_EQ(image.m_fValid, 1);
        CRect r;
        image.GetBounds(r);
        EXPECT_TRUE((r == CRect{0, 0, 33, 17}));
        EXPECT_EQ(image.m_pImageRep->resolutionX, 200.0);
        EXPECT_EQ(image.m_pImageRep->iccProfile, src.iccProfile);
        RGBColor px;
        // The last pixel's red must be near full after the lossy round trip, and being a multiple
        // of 257 shows that it was widened from one stored byte.
        image.GetLine(16, &px, 32, 1);
        EXPECT_NEAR(px.red >> 8, 255, 3) << name;
        EXPECT_EQ(px.red % 257, 0);
    }
}

TEST(CImageExTest, TruncatedOrMissingFilesFailAndLeaveNoBitmap) {
    qv::test::TempDir dir;
    qv::Bitmap src = qv::test::makeRampBitmap(64, 48);
    std::vector<uint8_t> jpeg, tiff;
    ASSERT_TRUE(qv::encodeJpeg(src, 0.75, jpeg));
    ASSERT_TRUE(qv::encodeTiff(src, tiff));
    // Both files are cut to two thirds of their length.
    jpeg.resize(jpeg.size() * 2 / 3);
    tiff.resize(tiff.size() * 2 / 3);
    ASSERT_TRUE(qv::test::writeBytes(dir.file("short.jpg"), jpeg));
    ASSERT_TRUE(qv::test::writeBytes(dir.file("short.tif"), tiff));
    ASSERT_TRUE(qv::test::writeBytes(dir.file("empty.jpg"), {}));

    // Each load starts from a valid 4 by 4 bitmap, and a failed Load must drop it: it returns −1
    // with m_fValid at 0 and no image rep.
    for (const char* name : {"short.jpg", "short.tif", "empty.jpg", "missing.jpg", ""}) {
        CImageEx image;
        ASSERT_EQ(image.Create(4, 4, 24), 1);
        EXPECT_EQ(image.Load(dir.file(name).c_str()), -1) << name;
        EXPECT_EQ(image.m_fValid, 0);
        EXPECT_EQ(image.m_pImageRep, nullptr);
    }
    CImageEx image;
    EXPECT_EQ(image.Load(nullptr), -1);
    EXPECT_EQ(image.Load(dir.path().c_str()), -1); // a folder
}

// A FIFO with no writer, or a device, named like an image (a folder scan or a drop meets them)
// must be refused at once by every reader: none may wait on the open or read for ever.
TEST(CImageExTest, EveryReaderRefusesFifosAndDevicesNamedAsImages) {
    qv::test::TempDir dir;
    std::vector<std::string> paths;
    // Two FIFOs and two links to /dev/zero under JPEG and TIFF names. Opening a FIFO for reading
    // blocks until a writer appears, and /dev/zero never reaches end of file.
    for (const char* name : {"fifo.jpg", "fifo.tif"}) {
        paths.push_back(dir.file(name));
        ASSERT_EQ(::mkfifo(paths.back().c_str(), 0600), 0);
    }
    for (const char* name : {"zero.jpg", "zero.tif"}) {
        paths.push_back(dir.file(name));
        ASSERT_EQ(::symlink("/dev/zero", paths.back().c_str()), 0);
    }
    struct Reader {
        const char* name;
        std::function<bool(const std::string&)> refuses;
    };
    // Each refuses returns true when the reader turns the path down, and returnsInTime adds the
    // check that the call comes back in time.
    const Reader readers[] = {
        {"Load", [](const std::string& p) { return CImageEx().Load(p.c_str()) == -1; }},
        {"GetFileInfo",
         [](const std::string& p) {
             _tagImageExFileInfo info{};
             return !CImageEx().GetFileInfo(p.c_str(), info);
         }},
        {"GetFileInfo, older path",
         [](const std::string& p) {
             // Sets the global so that GetFileInfo runs its older path.
             g_OSPanther = true;
             _tagImageExFileInfo info{};
             return !CImageEx().GetFileInfo(p.c_str(), info);
         }},
        {"ExtractProfile",
         [](const std::string& p) {
             std::vector<unsigned char> icc;
             return !CImageEx::ExtractProfile(p.c_str(), icc);
         }},
        {"CTiffFile",
         [](const std::string& p) {
             // The read-only reader counts as refusing if either Open or ReadHeader fails; the
             // read-write one must already fail on Open.
             CTiffFile tiff;
             return !(tiff.Open(p.c_str(), OpenModeRead) && tiff.ReadHeader());
         }},
        {"CTiffFile read-write",
         [](const std::string& p) {
             CTiffFile tiff;
             return !tiff.Open(p.c_str(), OpenModeReadWrite);
         }},
        {"probeImageFile",
         [](const std::string& p) {
             qv::ImageInfo info;
             return !qv::probeImageFile(p, info);
         }},
        {"probeTiffSampleLayout",
         [](const std::string& p) {
             qv::TiffSampleLayout layout;
             return !qv::probeTiffSampleLayout(p, layout);
         }},
        {"exifInfo",
         [](const std::string& p) {
             std::string text[2];
             exifInfo(p.c_str(), text);
             // exifInfo gives no result to test, so refusal is seen as empty text together with
             // getImageType reporting 0.
             return text[0].empty() && getImageType(p.c_str()) == 0;
         }},
    };
    for (const Reader& r : readers) {
        for (const std::string& path : paths) {
            EXPECT_TRUE(qv::test::returnsInTime([&] { return r.refuses(path); }))
                << r.name << " on " << path;
        }
    }
}

} // namespace
