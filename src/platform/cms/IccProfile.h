#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// One open LittleCMS profile. Copies share the same open profile (the handle closes when the
// last copy goes), which is what lets one profile feed several transforms and threads. An
// empty object (isValid() false) is the failure result of every opener.
class IccProfile {
public:
    IccProfile() = default;

    // Reads the whole file first, so a file that changes or vanishes later cannot disturb the
    // open profile; files above kMaxProfileBytes are refused.
    static IccProfile fromFile(const std::string& path);
    static IccProfile fromMemory(const void* data, std::size_t size);
    // LittleCMS's own sRGB (ICC version 4, parametric curves).
    static IccProfile sRGB();

    bool isValid() const { return m_handle != nullptr; }
    explicit operator bool() const { return isValid(); }

    // The LittleCMS handle (a cmsHPROFILE), for the other wrappers of this folder.
    void* handle() const { return m_handle.get(); }

    // Profiles larger than this are not real display or working-space profiles.
    static constexpr std::size_t kMaxProfileBytes = 64u * 1024u * 1024u;

private:
    explicit IccProfile(void* handle);
    std::shared_ptr<void> m_handle;
};

} // namespace qv
