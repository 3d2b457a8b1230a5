/*
 * Builds the index-aligned lists of profile descriptions and paths that the options panel offers.
 * candidatePaths gathers shipped and then installed profile files, and build feeds each one to
 * offer. offer opens the profile, checks its header, and appends the path only when its
 * description is new.
 */
#include "shell/ProfileListing.h"

#include "engine/CColorProfile.h"
#include "platform/AppFolders.h"
#include "platform/cms/IccProfile.h"

#include <algorithm>
#include <filesystem>

namespace qv {
namespace {

std::string lastComponent(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

bool qualifies(const IccProfile::Header& h) {
    // In the ICC header, bytes 12, 16 and 20 hold the device class, the data colour space and the
    // connection space, each read big-endian.
    const uint32_t profileClass = readBE32(h.data() + 12);
    const uint32_t space = readBE32(h.data() + 16);
    const uint32_t pcs = readBE32(h.data() + 20);
    return space == iccSignature("RGB ") && pcs == iccSignature("XYZ ") &&
           (profileClass == iccSignature("mntr") || profileClass == iccSignature("spac") ||
            profileClass == iccSignature("scnr"));
}

} // namespace

bool ProfileListing::addDesc(const std::string& description) {
    if (std::find(m_descriptions.begin(), m_descriptions.end(), description) !=
        m_descriptions.end()) {
        return true;
    }
    m_descriptions.push_back(description);
    return false;
}

// Only file names are compared, so a profile with the same name in two folders is listed once,
// from whichever folder comes first.
bool ProfileListing::hasLastComponent(const std::string& path) const {
    const std::string name = lastComponent(path);
    return std::any_of(m_paths.begin(), m_paths.end(),
                       [&](const std::string& p) { return lastComponent(p) == name; });
}

void ProfileListing::addProfile(const std::string& path) {
    if (path.empty() || hasLastComponent(path)) {
        return;
    }
    m_paths.push_back(path);
}

void ProfileListing::offer(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) || hasLastComponent(path)) {
        return;
    }
    CColorProfile profile;
    IccProfile::Header header;
    // Opening the profile, reading its header and passing qualifies must all succeed; any failure
    // drops only this file.
    if (!profile.Creat(path, 0) || !profile.GetProfileHeader(header) || !qualifies(header)) {
        return;
    }
    std::string description;
    if (!profile.GetDesc(description) || description.empty()) {
        // A profile without a readable description is known by its file name.
        description = std::filesystem::path(path).stem().string();
    }
    // Descriptions shorter than 2 characters are skipped. Longer ones are cut to 255, so two
    // descriptions sharing their first 255 characters count as duplicates.
    if (description.size() < 2) {
        return;
    }
    if (description.size() > 255) {
        description.resize(255);
    }
    // A duplicate description drops the path as well, keeping descriptions and paths at the same
    // index.
    if (!addDesc(description)) {
        m_paths.push_back(path);
    }
}

void ProfileListing::build(const std::vector<std::string>& paths) {
    clear();
    for (const std::string& p : paths) {
        offer(p);
    }
}

std::vector<std::string> ProfileListing::candidatePaths() {
    std::vector<std::string> out;
    const std::string resources = resourceDir();
    std::error_code ec;
    std::vector<std::string> shipped;
    for (std::filesystem::directory_iterator it(resources, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string ext = it->path().extension().string();
        std::error_code typeError;
        if ((ext == ".icc" || ext == ".icm") && it->is_regular_file(typeError)) {
            shipped.push_back(it->path().string());
        }
    }
    // Sorting by path gives the shipped profiles the same order on every run, since directory
    // iteration order is unspecified.
    std::sort(shipped.begin(), shipped.end());
    out.insert(out.end(), shipped.begin(), shipped.end());
    // Installed profiles come after the shipped ones, so when a file name is shared, offer keeps
    // the shipped file.
    CColorProfile::GetInstalledProfile(out);
    return out;
}

std::optional<size_t> ProfileListing::indexOfDescription(const std::string& description) const {
    const auto it = std::find(m_descriptions.begin(), m_descriptions.end(), description);
    if (it == m_descriptions.end()) {
        return std::nullopt;
    }
    return size_t(it - m_descriptions.begin());
}

void ProfileListing::clear() {
    m_paths.clear();
    m_descriptions.clear();
}

} // namespace qv

