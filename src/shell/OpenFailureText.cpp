#include "shell/OpenFailureText.h"

#include "engine/ImageFileInfo.h"
#include "platform/StringTable.h"
#include "platform/ui/PathText.h"
#include "shell/MainWindowRules.h"

#include <cerrno>

#include <unistd.h>

namespace qv {

namespace {

// The file as the system sees it now: gone, closed to the user, or there to read.
const char* fileReason(const std::string& path) {
    if (::access(path.c_str(), R_OK) == 0) {
        return nullptr;
    }
    if (errno == ENOENT || errno == ENOTDIR) {
        return "IDS_OpenReasonMissing";
    }
    if (errno == EACCES || errno == EPERM) {
        return "IDS_OpenReasonDenied";
    }
    return nullptr;
}

const char* reasonKey(const std::string& path, int status, bool loaded) {
    switch (status) {
    case ImageFileInfo::kErrorMemory:
        return "IDS_NotEnoughMemory";
    case ImageFileInfo::kErrorRaw:
        return "IDS_DNGConverterError";
    case ImageFileInfo::kErrorNone:
        // The picture was read but its working copy could not be kept (a full disk); the
        // project then holds no image.
        return loaded ? nullptr : "IDS_OpenReasonWorkCopy";
    default:
        break;
    }
    if (const char* key = fileReason(path)) {
        return key;
    }
    if (status == ImageFileInfo::kErrorRead) {
        return "IDS_OpenReasonDamaged";
    }
    // The file no longer passes the list's test: the refusal's reasons.
    switch (refusalOf(path)) {
    case Refusal::Kind:
        return "IDS_OpenReasonKind";
    case Refusal::Small:
        return "IDS_OpenReasonSmall";
    case Refusal::Unreadable:
        break;
    }
    return "IDS_OpenReasonUnreadable";
}

} // namespace

QString openFailureText(const std::string& path, int errorStatus, bool loaded, bool cancelled) {
    const bool reported = errorStatus == ImageFileInfo::kErrorMemory ||
                          errorStatus == ImageFileInfo::kErrorRaw || !cancelled;
    const char* key = reasonKey(path, errorStatus, loaded);
    if (!reported || !key) {
        return {};
    }
    return QString("%1\n%2\n%3")
        .arg(QString::fromStdString(localizedString("IDS_FileOpenError")), qStringFromPath(path),
             QString::fromStdString(localizedString(key)));
}

} // namespace qv
