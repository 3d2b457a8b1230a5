/*
 * Tests StoredDisplayProfileService. It keeps one profile path per display ID in a store file
 * under a config folder, falls back to the shipped sRGB, and tells registered listeners after each
 * successful change. The tests cover reload by a second instance, damaged and unwritable stores,
 * re-entrant listeners, the main display's system profile, the shared global instance and the
 * folder modes it creates.
 */
#include "platform/DisplayProfileService.h"

#include "support/FileUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <filesystem>
#include <iterator>
#include <sys/stat.h>
#include <vector>

namespace {

using qv::DisplayProfileService;
using qv::IccProfile;
using qv::StoredDisplayProfileService;

std::string descriptionOf(const IccProfile& p) {
    char text[128] = {};
    cmsGetProfileInfoASCII(static_cast<cmsHPROFILE>(p.handle()), cmsInfoDescription, "en", "US",
                           text, sizeof text);
    return text;
}

// A profile file LittleCMS writes, with a description to tell it apart.
std::string writeProfile(const qv::test::TempDir& dir, const std::string& name) {
    // The profile starts as LittleCMS's sRGB, and its description is then replaced with the given
    // name, which is also the file name.
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", name.c_str());
    cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    const std::string path = dir.file(name + ".icc");
    cmsSaveProfileToFile(h, path.c_str());
    cmsCloseProfile(h);
    return path;
}

TEST(DisplayProfileServiceTest, DisplaysWithoutAnAssignmentHaveTheShippedSRGB) {
    qv::test::TempDir dir;
    StoredDisplayProfileService service(dir.file("config"));
    // An unassigned display reports an empty path but still yields a valid sRGB profile.
    EXPECT_EQ(service.assignedProfilePath(7), "");
    IccProfile p = service.displayProfile(7);
    ASSERT_TRUE(p.isValid());
    EXPECT_EQ(descriptionOf(p), "sRGB IEC61966-2.1");
    EXPECT_EQ(descriptionOf(DisplayProfileService::defaultProfile()), "sRGB IEC61966-2.1");
}

TEST(DisplayProfileServiceTest, AssignmentsAreStoredPerDisplayAndAnnounced) {
    qv::test::TempDir dir;
    const std::string a = writeProfile(dir, "Panel A");
    const std::string b = writeProfile(dir, "Panel B");
    StoredDisplayProfileService service(dir.file("config"));
    std::vector<DisplayProfileService::DisplayId> heard;
    // addListener returns a token that removeListener takes later.
    int token = service.addListener([&](DisplayProfileService::DisplayId id) {
        // The change is readable by the time listeners hear of it.
        EXPECT_NE(service.assignedProfilePath(id), "");
        heard.push_back(id);
    });

    ASSERT_TRUE(service.assignProfile(1, a));
    // 4000000000 is above the signed 32-bit range, so IDs must be kept at full unsigned width.
    ASSERT_TRUE(service.assignProfile(4000000000u, b));
    EXPECT_EQ(heard, (std::vector<DisplayProfileService::DisplayId>{1, 4000000000u}));
    EXPECT_EQ(descriptionOf(service.displayProfile(1)), "Panel A");
    EXPECT_EQ(descriptionOf(service.displayProfile(4000000000u)), "Panel B");

    // Another service on the same folder (another process, or the next launch) sees them.
    StoredDisplayProfileService later(dir.file("config"));
    EXPECT_EQ(later.assignedProfilePath(1), a);
    EXPECT_EQ(later.assignedProfilePath(2), "");

    service.removeListener(token);
    // An empty path clears the assignment. The removed listener is no longer called, so heard
    // stays at two.
    ASSERT_TRUE(service.assignProfile(1, ""));
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(later.assignedProfilePath(1), "");
    EXPECT_EQ(later.assignedProfilePath(4000000000u), b);
}

TEST(DisplayProfileServiceTest, AProfileThatWillNotOpenGivesSRGBAndAFailedStoreChangesNothing) {
    qv::test::TempDir dir;
    qv::test::writeFileBytes(dir.file("broken.icc"), "not a profile");
    StoredDisplayProfileService service(dir.file("config"));
    // Assigning only records the path, so a file that is not a profile is accepted. Reading it
    // falls back to sRGB.
    ASSERT_TRUE(service.assignProfile(3, dir.file("broken.icc")));
    EXPECT_EQ(descriptionOf(service.displayProfile(3)), "sRGB IEC61966-2.1");

    // A damaged store reads as empty; the next assignment keeps it beside and starts anew.
    qv::test::writeFileBytes(service.storeFile(), "{ unterminated");
    EXPECT_EQ(service.assignedProfilePath(3), "");
    // The damaged store is renamed to ".corrupt" with its bytes intact, and a new store holds only
    // the new assignment.
    EXPECT_TRUE(service.assignProfile(5, dir.file("broken.icc")));
    EXPECT_EQ(service.assignedProfilePath(5), dir.file("broken.icc"));
    EXPECT_EQ(qv::test::readFileBytes(service.storeFile() + ".corrupt"), "{ unterminated");

    // A store that cannot be written: false, and nobody is told.
    qv::test::writeFileBytes(dir.file("plainfile"), "x");
    // The config path is a plain file, so no store can be made under it. The assignment fails and
    // no listener is called.
    StoredDisplayProfileService blocked(dir.file("plainfile"));
    int calls = 0;
    blocked.addListener([&](DisplayProfileService::DisplayId) { ++calls; });
    EXPECT_FALSE(blocked.assignProfile(1, dir.file("broken.icc")));
    EXPECT_EQ(calls, 0);
}

TEST(DisplayProfileServiceTest, ListenersMayChangeTheServiceWhileBeingTold) {
    qv::test::TempDir dir;
    StoredDisplayProfileService service(dir.file("config"));
    int token = 0;
    int calls = 0;
    token = service.addListener([&](DisplayProfileService::DisplayId id) {
        ++calls;
        // The listener removes itself while it is being called, so the nested assignment to
        // display 2 does not reach it again, and calls stays at 1.
        service.removeListener(token);
        if (id == 1) {
            service.assignProfile(2, "/somewhere/else.icc");
        }
    });
    // A listener that throws must not make assignProfile fail or stop the nested change being
    // stored.
    service.addListener([](DisplayProfileService::DisplayId) { throw 1; });
    EXPECT_TRUE(service.assignProfile(1, "/somewhere.icc"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(service.assignedProfilePath(2), "/somewhere/else.icc");
}

TEST(DisplayProfileServiceTest, SystemProfileIsTheMainDisplaysAssignment) {
    qv::test::TempDir dir;
    StoredDisplayProfileService service(dir.file("config"));
    ASSERT_TRUE(service.assignProfile(9, "/p/main.icc"));
    EXPECT_EQ(service.systemProfilePath(), "");
    // The system profile is the assignment of whichever display is marked as main, and it is empty
    // when that display has none.
    service.setMainDisplay(9);
    EXPECT_EQ(service.systemProfilePath(), "/p/main.icc");
    service.setMainDisplay(8);
    EXPECT_EQ(service.systemProfilePath(), "");
}

TEST(DisplayProfileServiceTest, AReplacedInstanceStaysUsableByWhoeverHoldsIt) {
    qv::test::TempDir dir;
    auto first = std::make_shared<StoredDisplayProfileService>(dir.file("one"));
    DisplayProfileService::setInstance(first);
    std::shared_ptr<DisplayProfileService> held = DisplayProfileService::instance();
    EXPECT_EQ(held, first);
    DisplayProfileService::setInstance(
        std::make_shared<StoredDisplayProfileService>(dir.file("two")));
    first.reset();
    // After the instance is replaced and the creator's pointer is released, the held shared_ptr
    // still keeps a working service alive.
    EXPECT_TRUE(held->assignProfile(1, "/x.icc"));
    EXPECT_NE(DisplayProfileService::instance(), held);
    // Clearing the instance keeps the global from leaking into other tests.
    DisplayProfileService::setInstance(nullptr);
}

// A store missing one brace must not be emptied by the next assignment: each damaged store
// is kept under the next free numbered name, and what only cannot be read is left alone.
TEST(DisplayProfileServiceTest, ADamagedStoreIsKeptAndAnUnreadableOneLeftAlone) {
    qv::test::TempDir dir;
    StoredDisplayProfileService service(dir.file("config"));
    ASSERT_TRUE(service.assignProfile(1, "/p/one.icc"));
    ASSERT_TRUE(service.assignProfile(2, "/p/two.icc"));
    std::string damaged = qv::test::readFileBytes(service.storeFile());
    // Cutting at the last '}' removes the closing brace and everything after it.
    damaged.erase(damaged.rfind('}'));

    // A truncated object, a bare string and a non-object value are all treated as damaged. Each is
    // kept under the next free name, ".corrupt", ".corrupt.1" or ".corrupt.2", and none overwrites
    // an earlier one.
    const std::string contents[] = {damaged, "\"a string at the top\"", "( \"1\" )"};
    const std::string names[] = {".corrupt", ".corrupt.1", ".corrupt.2"};
    for (size_t i = 0; i < std::size(contents); ++i) {
        qv::test::writeFileBytes(service.storeFile(), contents[i]);
        EXPECT_EQ(service.assignedProfilePath(1), "") << names[i];
        EXPECT_TRUE(service.assignProfile(3, "/p/three.icc")) << names[i];
        EXPECT_EQ(service.assignedProfilePath(3), "/p/three.icc") << names[i];
        for (size_t kept = 0; kept <= i; ++kept) {
            EXPECT_EQ(qv::test::readFileBytes(service.storeFile() + names[kept]), contents[kept])
                << names[i] << " must not replace " << names[kept];
        }
    }

    StoredDisplayProfileService blocked(dir.file("blocked"));
    // With a directory where the store file should be, the store cannot be read or written.
    // Assignment fails and the directory is neither moved nor copied aside.
    std::filesystem::create_directories(blocked.storeFile());
    EXPECT_FALSE(blocked.assignProfile(1, "/p/one.icc"));
    EXPECT_TRUE(std::filesystem::is_directory(blocked.storeFile()));
    EXPECT_FALSE(std::filesystem::exists(blocked.storeFile() + ".corrupt"));
}

// Every folder the store makes on the way to its file is the user's alone.
TEST(DisplayProfileServiceTest, FoldersItMakesArePrivate) {
    qv::test::TempDir dir;
    StoredDisplayProfileService service(dir.file("home/.config/Quorvel!2"));
    ASSERT_TRUE(service.assignProfile(1, "/p/one.icc"));
    // Each folder level that was made, including the intermediate ones, must have mode 0700.
    for (const char* folder : {"home", "home/.config", "home/.config/Quorvel!2"}) {
        struct stat st;
        ASSERT_EQ(::stat(dir.file(folder).c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

} // namespace
