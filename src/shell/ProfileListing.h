#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv {

// The profiles the options panel offers for the working space and the input: RGB profiles
// with an XYZ connection space of class display, colour space or input, each description once
// and each file name once, descriptions and paths at the same index.
class ProfileListing {
public:
    // The description is listed already: true. Otherwise it is appended: false.
    bool addDesc(const std::string& description);
    // Appends the path unless it is empty or a listed path has the same last component.
    void addProfile(const std::string& path);

    // Looks at one installed profile and lists it when it qualifies. A profile that cannot be
    // opened or read is skipped; the listing goes on with the next one.
    void offer(const std::string& path);
    // Starts again with the given files in order.
    void build(const std::vector<std::string>& paths);

    // The profiles shipped in the resources folder first (so that the first-run default finds
    // the shipped working space), then the installed ones.
    static std::vector<std::string> candidatePaths();

    const std::vector<std::string>& paths() const { return m_paths; }
    const std::vector<std::string>& descriptions() const { return m_descriptions; }
    std::optional<size_t> indexOfDescription(const std::string& description) const;
    void clear();

private:
    bool hasLastComponent(const std::string& path) const;

    std::vector<std::string> m_paths;
    std::vector<std::string> m_descriptions;
};

} // namespace qv
