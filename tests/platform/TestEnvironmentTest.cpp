#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Widget tests need the offscreen platform and every test needs the build's application folder;
// both reach the tests through CTest's environment.
TEST(TestEnvironmentTest, CTestPassesTheApplicationFolderAndOffscreenPlatform) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* app = std::getenv("QUORVEL_APP_DIR");
    ASSERT_NE(platform, nullptr);
    ASSERT_NE(app, nullptr);
    EXPECT_STREQ(platform, "offscreen");
    EXPECT_EQ(std::string(app), std::string(QV_BINARY_DIR) + "/bin");
}

} // namespace
