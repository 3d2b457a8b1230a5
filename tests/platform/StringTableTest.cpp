/*
 * Checks StringTable parsing of .strings files, its lookups that fall back to the key, and the
 * shipped Localizable.strings. It also checks fillPlaces, which puts values into %1 and %2 places
 * without ever treating text as a printf format.
 */
#include "platform/StringTable.h"

#include "platform/AppFolders.h"
#include "support/FileUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(StringTableTest, LooksUpKeysAndFallsBackToTheKey) {
    qv::test::TempDir dir;
    // The text holds a block comment, a plain pair, escaped quotes and newline, and a bare "Same"
    // with no value, which reads back as its own key.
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
    // A load that fails to parse also drops what the earlier load gave, so afterwards every lookup
    // returns its key.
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

TEST(StringTableTest, PlacesAreFilledOnceAndNeverReadAsFormats) {
    struct Case {
        const char* text;
        std::vector<std::string> values;
        const char* filled;
    };
    const Case cases[] = {
        {"from %1 K to %2 K", {"5000", "9300"}, "from 5000 K to 9300 K"},
        {"%2 before %1, %1 again", {"a", "b"}, "b before a, a again"},
        // A value's own places and printf directives stay as they are.
        {"saved in %1.", {"/home/u/%2 %s %n/icc"}, "saved in /home/u/%2 %s %n/icc."},
        {"%3 has no value, 100% stays, %1", {"x"}, "%3 has no value, 100% stays, x"},
        {"ends with %", {"x"}, "ends with %"},
    };
    for (const Case& c : cases) {
        std::vector<std::string_view> v(c.values.begin(), c.values.end());
        // fillPlaces takes its values as a braced list, so the call is spelled out separately for
        // one and for two values.
        const std::string filled = v.size() == 1 ? qv::fillPlaces(c.text, {v[0]})
                                                 : qv::fillPlaces(c.text, {v[0], v[1]});
        EXPECT_EQ(filled, c.filled) << c.text;
    }
}

// Texts that name a folder or a file must carry the place for it, or the user is not told
// where a save failed.
TEST(StringTableTest, ShippedTextsNameWhatTheirPlacesAreFor) {
    qv::StringTable t;
    ASSERT_TRUE(t.load(qv::resourceDir() + "/Localizable.strings"));
    for (const char* key : {"Err_SaveICCProfile", "Err_SaveSyncProfile", "IDS_ListReadError"}) {
        // Each of these texts must contain %1, so the folder or file name can be filled in.
        EXPECT_NE(t.lookup(key).find("%1"), std::string::npos) << key;
    }
}

} // namespace
