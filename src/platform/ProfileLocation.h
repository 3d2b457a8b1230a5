#pragma once

#include <functional>
#include <string>

// Records of the old platform's colour-profile and preference APIs, kept so that the code
// that turns them into text keeps its shape.
namespace qv {

// A file named by its folder and its name.
struct FileSpec {
    std::string folder;
    std::string name;
};

// Where a colour profile lives: a file specification or a path.
struct ProfileLocation {
    static constexpr int kFileSpec = 1;
    static constexpr int kPath = 5;

    int locType = 0;
    FileSpec fileLoc;
    std::string pathLoc;
};

// Whose preferences: the user's and the host's part.
enum class ScopePart { Current, Any, Other };
struct DeviceScope {
    ScopePart user = ScopePart::Current;
    ScopePart host = ScopePart::Current;
};

// A failed assertion of a platform conversion: reported, never fatal. The default handler
// writes the description to standard error.
void reportAssertion(const std::string& description);
// Replaces the handler (an empty function restores the default); gives the old one.
std::function<void(const std::string&)>
setAssertionHandler(std::function<void(const std::string&)> handler);

} // namespace qv
