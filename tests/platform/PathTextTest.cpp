#include "platform/ui/PathText.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <string>

namespace {

// File names are bytes: every byte string, UTF-8 or not, comes back from its text unchanged,
// and text Qt gives for a valid UTF-8 name is that name as Qt itself would decode it.
TEST(PathTextTest, AnyBytesRoundTripAndUtf8StaysPlainText) {
    struct Case {
        const char* name;
        std::string bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"ASCII", "/home/a/b.jpg", true},
        {"UTF-8 letters", "/tmp/\xE5\x86\x99\xE7\x9C\x9F/caf\xC3\xA9.jpg", true},
        {"four-byte UTF-8", "/tmp/\xF0\x9F\x93\xB7.tif", true},
        {"Latin-1 e acute", "/tmp/caf\xE9.jpg", false},
        {"stray continuation byte", "/tmp/\x80x", false},
        {"cut sequence at the end", "/tmp/a\xE5\x86", false},
        {"overlong slash", "/tmp/\xC0\xAF", false},
        {"encoded surrogate", "/tmp/\xED\xA0\x80", false},
        {"above U+10FFFF", "/tmp/\xF4\x90\x80\x80", false},
        {"every high byte", [] {
             std::string s;
             for (int b = 0x80; b <= 0xFF; ++b) s += static_cast<char>(b);
             return s;
         }(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = qv::qStringFromPath(c.bytes);
        EXPECT_EQ(qv::pathFromQString(text), c.bytes);
        if (c.utf8) {
            EXPECT_EQ(text, QString::fromUtf8(c.bytes.data(), static_cast<qsizetype>(c.bytes.size())));
            EXPECT_EQ(qv::pathFromQString(QString::fromUtf8(c.bytes.c_str())), c.bytes);
        }
    }
}

TEST(PathTextTest, LocalFileUrlsGiveTheirBytes) {
    struct Case {
        const char* url;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"file:///tmp/caf%E9.jpg", std::string("/tmp/caf\xE9.jpg")},
        {"file:///tmp/caf%C3%A9%20x.jpg", std::string("/tmp/caf\xC3\xA9 x.jpg")},
        {"file://localhost/tmp/a.jpg", std::string("/tmp/a.jpg")},
        {"file://server/share/a.jpg", std::nullopt},
        {"https://example.com/a.jpg", std::nullopt},
        // No file name holds a NUL, and cut at it the path names another file.
        {"file:///tmp/a.jpg%00.png", std::nullopt},
        {"file:///tmp/%00", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(qv::pathFromUrl(QUrl::fromEncoded(c.url)), c.path);
    }
    EXPECT_EQ(qv::urlPath(QUrl::fromEncoded("file:///tmp/a.jpg%00.png")).kind,
              qv::UrlPath::Kind::NulByte);
    EXPECT_EQ(qv::urlPath(QUrl::fromEncoded("file://server/a%00.jpg")).kind,
              qv::UrlPath::Kind::NotLocal);
    const std::string latin1 = "/tmp/caf\xE9 #1.jpg";
    EXPECT_EQ(qv::pathFromUrl(qv::urlFromPath(latin1)), latin1);
}

} // namespace
