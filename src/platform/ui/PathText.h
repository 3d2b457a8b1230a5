#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <string>
#include <vector>


// Paths are the file system's bytes; Qt's strings are text. A file name need not be UTF-8 (a
// Latin-1 "café.jpg" holds the lone byte 0xE9), and Qt's own file-name conversion turns such a
// byte into U+FFFD, naming a file that does not exist. Where a path has to travel as a QString
// (a list of dropped files, a field showing a folder) it is carried with every byte that is not
// part of valid UTF-8 escaped as the lone surrogate U+DC80 + (byte - 0x80), the same escape
// other systems use for this, and turned back into the same bytes when it becomes a path again.
// Valid UTF-8 names are plain text both ways, so strings from Qt's dialogs are paths as they are.
namespace qv {

// The text of a path: its UTF-8 as text, any other byte escaped.
QString qStringFromPath(const std::string& path);

// The path a string names: escaped bytes back as they were, the rest as UTF-8.
std::string pathFromQString(const QString& text);

QStringList qStringsFromPaths(const std::vector<std::string>& paths);
std::vector<std::string> pathsFromQStrings(const QStringList& texts);

// The URL of a local file, its bytes percent-encoded as they are.
QUrl urlFromPath(const std::string& path);

// What a URL names here: the bytes of a local file's path, taken from its percent-encoded form
// so that bytes that are not UTF-8 (a file manager drops "caf%E9.jpg") come through unchanged,
// or why it names no file.
struct UrlPath {
    enum class Kind {
        File,
        NotLocal, // another scheme, or another machine's file
        NulByte,  // a local path holding a NUL ("%00"): no file has such a name, and cut at it
                  // the path would name another file
    };
    Kind kind = Kind::NotLocal;
    std::string path; // File only
};
UrlPath urlPath(const QUrl& url);

// The path of a local file's URL; nothing for any other URL.
std::optional<std::string> pathFromUrl(const QUrl& url);

} // namespace qv
