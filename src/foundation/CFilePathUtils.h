#pragma once

#include <string>
#include <string_view>

// Path splitting and the program's folders. Results are returned as strings of their own
// (no shared buffer, no length limit).
//
// Splitting follows the usual path-string rules: trailing slashes are ignored, a leading dot
// of a name does not start an extension. For /a/b/c.txt: GetPath /a/b, GetFilename c.txt,
// GetFileTitle c, GetFileExt txt.
class CFilePathUtils {
public:
    // The path without its last component ("/" for "/a", "" for "a").
    static std::string GetPath(std::string_view path);
    // The last component ("x" for "/x/", "/" for "/").
    static std::string GetFilename(std::string_view path);
    // The last component without its extension.
    static std::string GetFileTitle(std::string_view path);
    // The extension without the dot; empty when there is none.
    static std::string GetFileExt(std::string_view path);
    // The path without the extension of its last component.
    static std::string RemoveFileExt(std::string_view path);

    // The running program inside the application folder.
    static std::string GetAppFullPath();
    // The application folder. What ships with the program is in its resources/ folder
    // (qv::resourceDir()).
    static std::string GetAppPath();
    static std::string GetAppTitle();
    // The process's private temporary folder (made on first use, removed at exit).
    static std::string GetTempPath();
    // The user's picture folder, home folder expanded.
    static std::string GetPictrePath();
    // The folder "Desktop" in the user's home folder, also copied to dst; 1.
    static int GetDeskTopDir(std::string& dst);
    static std::string GetCompanyName() { return "KTX"; }
    // These leave their argument unchanged and give 1.
    static int GetAppDataDir(std::string& /*dst*/) { return 1; }
    static int GetMyDocumentDir(std::string& /*dst*/) { return 1; }
    static int GetMyPictureDir(std::string& /*dst*/) { return 1; }
    // These do nothing.
    static void GetDefaultDocPath() {}
    static void GetCurrrentAppDataPath() {}
    static void GetIniFileName() {}
};
