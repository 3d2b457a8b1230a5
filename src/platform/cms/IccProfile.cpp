#include "platform/cms/IccProfile.h"

#include <lcms2.h>

#include <cstdio>
#include <new>

namespace qv {

namespace {

void closeProfile(void* handle) {
    if (handle != nullptr) {
        cmsCloseProfile(static_cast<cmsHPROFILE>(handle));
    }
}

bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    bool ok = false;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        if (size > 0 && static_cast<unsigned long>(size) <= IccProfile::kMaxProfileBytes &&
            std::fseek(f, 0, SEEK_SET) == 0) {
            bytes.resize(static_cast<std::size_t>(size));
            ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
        }
    }
    std::fclose(f);
    return ok;
}

} // namespace

IccProfile::IccProfile(void* handle) {
    if (handle != nullptr) {
        try {
            m_handle = std::shared_ptr<void>(handle, closeProfile);
        } catch (const std::bad_alloc&) {
            // shared_ptr closes the handle itself when it cannot allocate its count.
            m_handle.reset();
        }
    }
}

IccProfile IccProfile::fromFile(const std::string& path) {
    try {
        std::vector<unsigned char> bytes;
        if (path.empty() || !readWholeFile(path, bytes)) {
            return {};
        }
        return fromMemory(bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
        return {};
    }
}

IccProfile IccProfile::fromMemory(const void* data, std::size_t size) {
    // Anything shorter than the 128-byte header and the tag count is not a profile.
    if (data == nullptr || size < 132 || size > kMaxProfileBytes) {
        return {};
    }
    return IccProfile(cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size)));
}

IccProfile IccProfile::sRGB() {
    return IccProfile(cmsCreate_sRGBProfile());
}

} // namespace qv
