/*
 * Checks CDNGConverterManager's static list of raw extensions and how it turns its option fields
 * into one command-line string. The quoting cases are checked twice: once as exact text, and once
 * by running the string through the shell that popen starts and comparing what the shell gives
 * back with the value put in.
 */
#include "imagefiles/dng/CDNGConverterManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

TEST(CDNGConverterManagerTest, KnowsTheRawExtensions) {
    struct Case {
        const char* extension;
        bool known;
    };
    for (const Case& c : {Case{".nef", true}, Case{".NEF", true}, Case{".X3f", true},
                          Case{"nef", false}, Case{".dng", false}, Case{"", false}}) {
        // The flag starts true so that a known extension is shown to clear it.
        bool flag = true;
        EXPECT_EQ(CDNGConverterManager::GetRawInfo(c.extension, &flag), c.known) << c.extension;
        if (c.known) {
            EXPECT_FALSE(flag);
        }
    }
    // A null flag pointer is accepted for a known extension.
    EXPECT_TRUE(CDNGConverterManager::GetRawInfo(".cr2", nullptr));
    EXPECT_FALSE(CDNGConverterManager::CheckEnv());

    // The extension list is appended after the text already there, so the "Images|" prefix
    // survives.
    std::string filter = "Images|";
    CDNGConverterManager::GetRAWFilterString(filter);
    EXPECT_EQ(filter, "Images|*.cr2;*.crw;*.dcr;*.mrw;*.nef;*.orf;*.raw;*.pef;*.x3f");
    // The stale entry shows that the old value is left at neither end of the list; the return
    // value is the count of extensions, nine.
    std::vector<std::string> ext = {"stale"};
    EXPECT_EQ(CDNGConverterManager::GetRAWExt(ext), 9);
    EXPECT_EQ(ext.front(), ".cr2");
    EXPECT_EQ(ext.back(), ".x3f");
}

TEST(CDNGConverterManagerTest, BuildsTheOptionStringWithEveryValueQuotedSafely) {
    struct Case {
        const char* name;
        void (*set)(CDNGConverterManager&);
        const char* expected;
    };
    // Each option starts with a space. -c or -u follows m_fCompressed, -l appears only with
    // m_fLinear, and -e only with m_fEmbedRaw. -p carries the preview number, and none is written
    // for preview 3. Then come -d, -o and the input, each in double quotes, with a backslash
    // before each ", $, ` and \.
    const Case cases[] = {
        {"defaults", [](CDNGConverterManager& m) { m.m_strInputFile = "/p/a.nef"; },
         R"( -c -l -p2 "/p/a.nef")"},
        {"every option",
         [](CDNGConverterManager& m) {
             m.m_fCompressed = false;
             m.m_fLinear = false;
             m.m_fEmbedRaw = true;
             m.m_nPreview = 0;
             m.m_strOutputDir = "/out";
             m.m_strOutputName = "b.dng";
             m.m_strInputFile = "a.nef";
         },
         R"( -u -e -p0 -d "/out" -o "b.dng" "a.nef")"},
        {"preview 3", [](CDNGConverterManager& m) { m.m_nPreview = 3; m.m_strInputFile = "a"; },
         R"( -c -l "a")"},
        {"a double quote", [](CDNGConverterManager& m) { m.m_strInputFile = R"(a"; rm -rf x; ")"; },
         R"( -c -l -p2 "a\"; rm -rf x; \"")"},
        {"dollar, backquote and backslash",
         [](CDNGConverterManager& m) {
             m.m_strOutputDir = R"($HOME/`id`\)";
             m.m_strInputFile = R"q(c:\$(x))q";
         },
         R"q( -c -l -p2 -d "\$HOME/\`id\`\\" "c:\\\$(x)")q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDNGConverterManager m;
        c.set(m);
        // options is preset, so the expectation proves the method replaces the string instead of
        // appending to it.
        std::string options = "stale";
        EXPECT_TRUE(m.BuildOptionString(options));
        EXPECT_EQ(options, c.expected);
    }
}

TEST(CDNGConverterManagerTest, AShellGivesBackEveryValueAsItWas) {
    const char* values[] = {R"(a"; touch pwned; ")", "$HOME", "`id`", R"(back\slash\)", R"q($(id)\"x)q",
                            "plain name.nef"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        CDNGConverterManager m;
        // Preview 3 and no linear flag leave only " -c" before the quoted value, so the value is
        // the shell's second word.
        m.m_nPreview = 3;
        m.m_fLinear = false;
        m.m_strInputFile = value;
        std::string options;
        m.BuildOptionString(options);
        // The string is " -c <quoted value>": let the shell split it and print the second word.
        const std::string command = "set --" + options + "; printf '%s' \"$2\"";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[256];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        // A zero status from pclose means the shell ran the whole command without error.
        EXPECT_EQ(pclose(pipe), 0);
        EXPECT_EQ(out, value);
    }
}
