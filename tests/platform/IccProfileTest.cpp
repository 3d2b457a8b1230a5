/*
 * Checks the IccProfile wrapper over LittleCMS. Profiles are built with lcms2, and the tests cover
 * unchanged bytes surviving a round trip, raw tags being written and read, settled() making tags
 * readable to lcms2, and header fields kept through serialisation. They also cover clearing of the
 * profile ID, refusal of bad input, loading from a file, and the difference between sharing a copy
 * and taking a clone.
 */
#include "platform/cms/IccProfile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace {

using qv::IccProfile;
using qv::iccSignature;

// Calls cmsSaveProfileToMem twice: first for the size, then for the bytes. It closes the handle it
// is given, so the caller must not use it again.
std::vector<uint8_t> lcmsBytes(cmsHPROFILE h) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
}

std::vector<uint8_t> srgbBytes() {
    return lcmsBytes(cmsCreate_sRGBProfile());
}

// This is an ICC 'curv' with one entry, a u8Fixed8 gamma of 0x01CD = 461, which is 461/256 ≈ 1.80.
const uint8_t kGamma18[] = {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 1, 0x01, 0xCD};

TEST(IccProfileTest, UnchangedProfileSerialisesToTheBytesItCameFrom) {
    std::vector<uint8_t> bytes = srgbBytes();
    bytes.push_back(0xAB); // trailing bytes beyond the declared size stay too
    IccProfile p = IccProfile::fromMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(p.isValid());
    EXPECT_FALSE(p.isModified());
    std::vector<uint8_t> out;
    ASSERT_TRUE(p.serialise(out));
    EXPECT_EQ(out, bytes);
    // Offset 36 starts the 'acsp' file signature.
    EXPECT_EQ(p.header()[36], 'a'); // 'acsp'
}

TEST(IccProfileTest, RawTagsRoundTripByteForByteAndBecomeReadableAfterSettling) {
    IccProfile p = IccProfile::createEmpty();
    ASSERT_TRUE(p.isValid());
    EXPECT_FALSE(p.hasTag(iccSignature("rTRC")));
    ASSERT_TRUE(p.writeTag(iccSignature("rTRC"), kGamma18, sizeof kGamma18));
    std::vector<uint8_t> body;
    ASSERT_TRUE(p.readTag(iccSignature("rTRC"), body));
    EXPECT_EQ(body, std::vector<uint8_t>(kGamma18, kGamma18 + sizeof kGamma18));

    IccProfile settled = p.settled();
    ASSERT_TRUE(settled.isValid());
    // settled() gives a different profile object, which lcms2 can then read; the raw tag bytes
    // stay the same.
    EXPECT_FALSE(settled.isSameProfile(p));
    ASSERT_TRUE(settled.readTag(iccSignature("rTRC"), body));
    EXPECT_EQ(body, std::vector<uint8_t>(kGamma18, kGamma18 + sizeof kGamma18));
    auto* curve = static_cast<cmsToneCurve*>(
        cmsReadTag(static_cast<cmsHPROFILE>(settled.handle()), cmsSigRedTRCTag));
    ASSERT_NE(curve, nullptr);
    EXPECT_NEAR(cmsEstimateGamma(curve, 0.01), 461.0 / 256.0, 0.01);

    // Writing again replaces the body, and copies see the change.
    IccProfile copy = p;
    // A 'curv' with a count of 0 is an identity curve.
    const uint8_t linear[] = {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(p.writeTag(iccSignature("rTRC"), linear, sizeof linear));
    ASSERT_TRUE(copy.readTag(iccSignature("rTRC"), body));
    EXPECT_EQ(body.size(), sizeof linear);
    EXPECT_EQ(copy.tagSignatures(), std::vector<uint32_t>{iccSignature("rTRC")});

    EXPECT_FALSE(p.writeTag(iccSignature("gTRC"), nullptr, 4));
    EXPECT_FALSE(p.writeTag(iccSignature("gTRC"), linear, 0));
    // gTRC was never written. The failed read also empties body, which held 12 bytes from the read
    // before it.
    EXPECT_FALSE(p.readTag(iccSignature("gTRC"), body));
    EXPECT_TRUE(body.empty());
}

TEST(IccProfileTest, HeaderFieldsWithoutLittleCmsSettersSurviveSerialisation) {
    IccProfile p = IccProfile::createEmpty();
    IccProfile::Header h = p.header();
    // Offset 8 is the version, 2.1.0, in a new empty profile.
    EXPECT_EQ(qv::readBE32(h.data() + 8), 0x02100000u);
    qv::writeBE32(h.data() + 4, iccSignature("appl"));
    qv::writeBE32(h.data() + 12, iccSignature("mntr"));
    qv::writeBE32(h.data() + 16, iccSignature("RGB "));
    qv::writeBE32(h.data() + 20, iccSignature("XYZ "));
    const uint16_t date[6] = {2009, 3, 5, 14, 7, 9};
    for (int i = 0; i < 6; ++i) {
        qv::writeBE16(h.data() + 24 + 2 * i, date[i]);
    }
    qv::writeBE32(h.data() + 40, iccSignature("APPL"));
    // Offsets 68 to 79 are the illuminant as s15Fixed16: 63190/65536 ≈ 0.9642, 1.0 and 54061/65536
    // ≈ 0.8249, which is D50.
    qv::writeBE32(h.data() + 68, 63190);
    qv::writeBE32(h.data() + 72, 65536);
    qv::writeBE32(h.data() + 76, 54061);
    qv::writeBE32(h.data() + 80, iccSignature("QV2 "));
    ASSERT_TRUE(p.setHeader(h));
    ASSERT_TRUE(p.writeTag(iccSignature("rTRC"), kGamma18, sizeof kGamma18));

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(p.serialise(bytes));
    ASSERT_GE(bytes.size(), 128u);
    // The size at offset 0 is rewritten to the serialised length, and bytes 4 to 127 must come out
    // as set.
    EXPECT_EQ(qv::readBE32(bytes.data()), bytes.size());
    EXPECT_EQ(0, std::memcmp(bytes.data() + 4, h.data() + 4, 124));

    IccProfile back = IccProfile::fromMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(cmsGetDeviceClass(static_cast<cmsHPROFILE>(back.handle())), cmsSigDisplayClass);
    EXPECT_EQ(back.header(), p.header());
}

TEST(IccProfileTest, WritingATagClearsAStaleProfileId) {
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    // This fills the MD5 profile ID at offsets 84 to 99, which the loop below checks is not all
    // zero.
    cmsMD5computeID(h);
    std::vector<uint8_t> bytes = lcmsBytes(h);
    IccProfile p = IccProfile::fromMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(p.isValid());
    IccProfile::Header before = p.header();
    bool anySet = false;
    for (int i = 84; i < 100; ++i) {
        anySet = anySet || before[i] != 0;
    }
    ASSERT_TRUE(anySet);
    // Once a tag changes, the old ID no longer fits the bytes, so serialisation must write it as
    // zeros.
    ASSERT_TRUE(p.writeTag(iccSignature("rTRC"), kGamma18, sizeof kGamma18));
    std::vector<uint8_t> out;
    ASSERT_TRUE(p.serialise(out));
    for (int i = 84; i < 100; ++i) {
        EXPECT_EQ(out[i], 0) << i;
    }
}

TEST(IccProfileTest, RefusesWhatIsNotAProfile) {
    std::vector<uint8_t> good = srgbBytes();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 128)},
        {"zeros", std::vector<uint8_t>(good.size(), 0)},
    };
    std::vector<uint8_t> badMagic = good;
    badMagic[36] = 'x';
    cases.push_back({"no acsp", badMagic});
    for (const Case& c : cases) {
        EXPECT_FALSE(IccProfile::fromMemory(c.bytes.data(), c.bytes.size()).isValid()) << c.what;
    }

    // A tag whose offset points past the end is not read, whatever the directory claims.
    std::vector<uint8_t> hostile = good;
    // The tag table starts at 128 with a 4-byte count, and each entry is signature, offset and
    // size, so 136 is the first tag's offset and 132 its signature.
    qv::writeBE32(hostile.data() + 128 + 4 + 4, 0x7FFFFFF0); // first tag's offset
    IccProfile p = IccProfile::fromMemory(hostile.data(), hostile.size());
    // If the whole profile is refused, there is nothing left to check.
    if (p.isValid()) {
        uint32_t firstTag = qv::readBE32(good.data() + 132);
        std::vector<uint8_t> body;
        EXPECT_FALSE(p.readTag(firstTag, body));
    }
}

TEST(IccProfileTest, FilesAreReadWholeAndMissingOnesFail) {
    qv::test::TempDir dir;
    std::vector<uint8_t> good = srgbBytes();
    {
        std::ofstream f(dir.file("a.icc"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(good.data()), std::streamsize(good.size()));
    }
    // The file is read whole at load, so removing it afterwards leaves the tags readable.
    IccProfile p = IccProfile::fromFile(dir.file("a.icc"));
    ASSERT_TRUE(p.isValid());
    std::remove(dir.file("a.icc").c_str()); // the open profile no longer needs the file
    std::vector<uint8_t> body;
    EXPECT_TRUE(p.readTag(iccSignature("rXYZ"), body));
    // An 'XYZ ' tag body is 4 bytes of type, 4 reserved and 12 bytes of values.
    EXPECT_EQ(body.size(), 20u);

    EXPECT_FALSE(IccProfile::fromFile(dir.file("a.icc")).isValid());
    EXPECT_FALSE(IccProfile::fromFile(dir.path().string()).isValid()); // a folder
    EXPECT_FALSE(IccProfile::fromFile("").isValid());
}

// Unlike a copy, a clone does not share state, so a's rTRC keeps lcms2's parametric 'para' curve
// after b is written.
TEST(IccProfileTest, CloneIsIndependent) {
    IccProfile a = IccProfile::sRGB();
    IccProfile b = a.clone();
    ASSERT_TRUE(b.isValid());
    ASSERT_TRUE(b.writeTag(iccSignature("rTRC"), kGamma18, sizeof kGamma18));
    std::vector<uint8_t> body;
    ASSERT_TRUE(a.readTag(iccSignature("rTRC"), body));
    EXPECT_EQ(std::memcmp(body.data(), "para", 4), 0);
}

} // namespace
