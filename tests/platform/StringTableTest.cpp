#include "platform/StringTable.h"

#include "platform/AppFolders.h"
#include "support/FileUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(StringTableTest, LooksUpKeysAndFallsBackToTheKey) {
    qv::test::TempDir dir;
    qv::test::writeFileBytes(dir.file("t.strings"),
                             "/* c */\n\"Not_Support\" = \"No supported display.\";\n"
                             "\"Quote\" = \"say \\\"hi\\\"\\n\";\n\"Same\";\n");
    qv::StringTable t;
    ASSERT_TRUE(t.load(dir.file("t.strings")));
    EXPECT_EQ(t.lookup("Not_Support"), "No supported display.");
    EXPECT_EQ(t.lookup("Quote"), "say \"hi\"\n");
    EXPECT_EQ(t.lookup("Same"), "Same");
    EXPECT_EQ(t.lookup("Unknown_Key"), "Unknown_Key");
    EXPECT_FALSE(t.contains("Unknown_Key"));

    qv::test::writeFileBytes(dir.file("bad.strings"), "\"a\" = ");
    EXPECT_FALSE(t.load(dir.file("bad.strings")));
    EXPECT_EQ(t.lookup("Not_Support"), "Not_Support");
}

// The shipped table must parse, or every alert would show bare keys.
TEST(StringTableTest, ShippedTableLoads) {
    qv::StringTable t;
    ASSERT_TRUE(t.load(qv::resourceDir() + "/Localizable.strings")) << qv::resourceDir();
    EXPECT_TRUE(t.contains("ProTitle"));
    EXPECT_EQ(qv::localizedString("ProTitle"), "Quorvel!2");
    EXPECT_EQ(qv::localizedString("No_Such_Key"), "No_Such_Key");
}

} // namespace
