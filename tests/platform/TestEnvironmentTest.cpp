#include "platform/AppFolders.h"
#include "platform/DisplayProfileService.h"
#include "platform/cms/IccProfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Every test that reads a shipped file relies on the build putting resources/ beside the
// test programs and on the program finding it there: a resource left out of the copy, or an
// application folder taken from the wrong place, fails here by name instead of as a default
// silently used elsewhere.
TEST(TestEnvironmentTest, TheProgramFindsWhatShipsBesideIt) {
    EXPECT_EQ(qv::appDir(), std::string(QV_BINARY_DIR) + "/bin");
    struct stat st;
    const std::string strings = qv::resourceDir() + "/Localizable.strings";
    ASSERT_EQ(::stat(strings.c_str(), &st), 0) << strings;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_GT(st.st_size, 0);
    EXPECT_TRUE(qv::IccProfile::fromFile(qv::DisplayProfileService::defaultProfilePath()))
        << qv::DisplayProfileService::defaultProfilePath();
}

} // namespace
