/*
 * Converts between file-system paths held as raw bytes and Qt text, and between paths and file
 * URLs. qStringFromPath walks the bytes with utf8SequenceAt, copying each valid UTF-8 sequence as
 * text and turning every other byte into a lone surrogate at kEscapeBase plus that byte.
 * pathFromQString maps those surrogates back to the same bytes and writes everything else as
 * UTF-8, so a path that goes to text and back keeps its bytes. The list forms apply the same
 * conversion to each element. URLs are built from, and read back into, percent-encoded bytes
 * rather than decoded text, so names that are not UTF-8 survive that route too.
 */
#include "platform/ui/PathText.h"

#include "platform/Utf8.h"

#include <QByteArray>
#include <QUrl>

#include <utility>

namespace qv {

namespace {

// Only bytes 0x80..0xFF can fail to start a valid sequence (every byte below 0x80 is one
// character), so escapes always fall in U+DC80..U+DCFF. For example, the byte 0xE9 becomes U+DCE9.
constexpr char16_t kEscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at s[i], 0 when the byte there starts none (shortest
// forms only, no surrogates, nothing above U+10FFFF).
size_t utf8SequenceAt(const std::string& s, size_t i, char32_t& cp) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t n;
    char32_t min;
    // The lead byte fixes the length and gives the payload bits. min is the smallest code point
    // that length may encode, so an overlong form such as C0 80 for U+0000 is refused at the end.
    if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        // A continuation byte (10xxxxxx) or 0xF8..0xFF cannot lead a sequence.
        return 0;
    }
    // A sequence cut off by the end of the string is invalid, and only its lead byte is then
    // escaped.
    if (i + n > s.size()) {
        return 0;
    }
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        // Worked example E2 82 AC: cp starts at 0x02, becomes (0x02<<6)|0x02 = 0x82, then
        // (0x82<<6)|0x2C = 0x20AC.
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return n;
}

} // namespace

QString qStringFromPath(const std::string& path) {
    QString out;
    out.reserve(static_cast<qsizetype>(path.size()));
    for (size_t i = 0; i < path.size();) {
        char32_t cp = 0;
        const size_t n = utf8SequenceAt(path, i, cp);
        if (n == 0) {
            // One bad byte becomes one escape and the scan resumes at the very next byte, so bytes
            // after it that still form valid UTF-8 come out as plain text.
            out += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(path[i])));
            ++i;
            continue;
        }
        // Code points above the BMP need a UTF-16 surrogate pair.
        if (cp >= 0x10000) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return out;
}

std::string pathFromQString(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // A high surrogate followed by a low one is a single real character written as UTF-8, even
        // when its low half lies in the escape range.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            ++i;
        } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
            out += static_cast<char>(u - kEscapeBase);
        } else if (QChar::isSurrogate(u)) {
            // A lone surrogate that no path made has no bytes of its own.
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

QStringList qStringsFromPaths(const std::vector<std::string>& paths) {
    QStringList out;
    for (const std::string& p : paths) {
        out << qStringFromPath(p);
    }
    return out;
}

std::vector<std::string> pathsFromQStrings(const QStringList& texts) {
    std::vector<std::string> out;
    for (const QString& t : texts) {
        out.push_back(pathFromQString(t));
    }
    return out;
}

QUrl urlFromPath(const std::string& path) {
    // Every byte except '/' is percent-encoded as it is, so the byte 0xE9 becomes %E9 instead of
    // passing through text.
    return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
}

UrlPath urlPath(const QUrl& url) {
    UrlPath out;
    if (!url.isLocalFile()) {
        return out;
    }
    // A host names another machine's file (file://server/share/…), no local path here.
    if (!url.host().isEmpty() && url.host() != QStringLiteral("localhost")) {
        return out;
    }
    // The path is read in its fully encoded form and decoded to bytes, so %E9 yields the byte 0xE9
    // rather than U+FFFD.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded);
    if (bytes.contains('\0')) {
        out.kind = UrlPath::Kind::NulByte;
        return out;
    }
    out.kind = UrlPath::Kind::File;
    out.path = bytes.toStdString();
    return out;
}

std::optional<std::string> pathFromUrl(const QUrl& url) {
    UrlPath named = urlPath(url);
    if (named.kind != UrlPath::Kind::File) {
        return std::nullopt;
    }
    return std::move(named.path);
}

} // namespace qv
