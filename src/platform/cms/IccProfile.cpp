/*
 * Wraps a LittleCMS profile handle in a State that every copy shares, holding the handle, a mutex,
 * the bytes it was opened from and a separate 128-byte header. Every opener ends in adopt, which
 * takes ownership of the handle and seeds the header either from the opened bytes or from a
 * LittleCMS serialisation. Tag and header writes run under the mutex and mark the State modified,
 * which drops the opened bytes. From then on serialising lets LittleCMS lay out the profile and
 * puts the kept header over its own. clone and settled reopen serialised bytes to get a separate
 * handle.
 */
#include "platform/cms/IccProfile.h"

#include "platform/ReadFile.h"

#include <lcms2.h>

#include <cstring>
#include <mutex>
#include <new>

namespace qv {

// ICC header field offsets used to keep LittleCMS's view of the header in step with ours.
namespace {
constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kVersionOffset = 8;
constexpr std::size_t kClassOffset = 12;
constexpr std::size_t kColorSpaceOffset = 16;
constexpr std::size_t kPcsOffset = 20;
constexpr std::size_t kFlagsOffset = 44;
constexpr std::size_t kManufacturerOffset = 48;
constexpr std::size_t kModelOffset = 52;
constexpr std::size_t kIntentOffset = 64;
constexpr std::size_t kProfileIdOffset = 84;
constexpr std::size_t kProfileIdSize = 16;
// 128-byte header and the tag count: nothing shorter can be a profile.
constexpr std::size_t kMinProfileBytes = 132;

// Two passes: the first call, with a null buffer, only asks for the size, and the second writes. A
// size below a header or above kMaxProfileBytes is refused before the buffer grows, and a size
// that differs between the passes fails.
bool lcmsSerialise(cmsHPROFILE h, std::vector<uint8_t>& bytes) {
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(h, nullptr, &size) || size < kHeaderSize ||
        size > IccProfile::kMaxProfileBytes) {
        return false;
    }
    bytes.resize(size);
    if (!cmsSaveProfileToMem(h, bytes.data(), &size) || size != bytes.size()) {
        return false;
    }
    return true;
}

} // namespace

// The destructor closes the handle, so copying is deleted and ownership lives only in the
// shared_ptr that IccProfile copies share.
struct IccProfile::State {
    explicit State(cmsHPROFILE h) : handle(h) {}
    ~State() { cmsCloseProfile(handle); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    cmsHPROFILE handle;
    // Guards the handle's LittleCMS state and every field below; each public member holds it for
    // the whole call.
    std::mutex mutex;
    // The bytes the profile was opened from, kept while nothing has changed.
    std::vector<uint8_t> original;
    // Never goes back to false, and original is freed when it turns true, so original is only read
    // while this is false.
    bool modified = false;
    Header header{};

    void markModified() {
        if (!modified) {
            modified = true;
            std::vector<uint8_t>().swap(original);
        }
    }

    // The caller must hold mutex.
    bool serialiseLocked(std::vector<uint8_t>& bytes) {
        if (!modified) {
            bytes = original;
            return true;
        }
        if (!lcmsSerialise(handle, bytes)) {
            return false;
        }
        // LittleCMS writes its own CMM, creator, platform, date and illuminant; the header we
        // keep is the one the profile must carry. Only the size is LittleCMS's.
        std::memcpy(bytes.data() + 4, header.data() + 4, kHeaderSize - 4);
        // The size LittleCMS wrote in bytes 0..3 is copied back into the kept header, so header()
        // reports the last serialised size.
        std::memcpy(header.data(), bytes.data(), 4);
        return true;
    }
};

IccProfile::IccProfile(std::shared_ptr<State> state) : m_state(std::move(state)) {}

// The handle is closed on every failure path, either directly or by State's destructor. With no
// original bytes, the profile counts as modified from the start, because there is nothing to hand
// back unchanged.
IccProfile IccProfile::adopt(void* handle, const uint8_t* original, std::size_t size) {
    if (handle == nullptr) {
        return {};
    }
    auto* h = static_cast<cmsHPROFILE>(handle);
    std::shared_ptr<State> state;
    try {
        state = std::make_shared<State>(h);
    } catch (const std::bad_alloc&) {
        cmsCloseProfile(h);
        return {};
    }
    try {
        if (original != nullptr) {
            state->original.assign(original, original + size);
            // fromMemory has already required at least kMinProfileBytes, so copying 128 header
            // bytes stays in bounds.
            std::memcpy(state->header.data(), original, kHeaderSize);
        } else {
            std::vector<uint8_t> bytes;
            if (!lcmsSerialise(h, bytes)) {
                // Returning here destroys state, and its destructor closes h.
                return {};
            }
            std::memcpy(state->header.data(), bytes.data(), kHeaderSize);
            state->modified = true;
        }
    } catch (const std::bad_alloc&) {
        return {};
    }
    return IccProfile(std::move(state));
}

IccProfile IccProfile::fromFile(const std::string& path) {
    try {
        std::string bytes;
        // Any read result other than Ok, including a file over the cap, gives an empty profile.
        // fromMemory then makes its own copy of the bytes.
        if (path.empty() || readWholeFile(path, bytes, kMaxProfileBytes) != ReadFileResult::Ok) {
            return {};
        }
        return fromMemory(bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
        return {};
    }
}

IccProfile IccProfile::fromMemory(const void* data, std::size_t size) {
    // The size limits are checked before the narrowing cast to cmsUInt32Number, and 64 MB fits in
    // it.
    if (data == nullptr || size < kMinProfileBytes || size > kMaxProfileBytes) {
        return {};
    }
    // LittleCMS copies the block and checks the tag directory against the size it is given.
    cmsHPROFILE h = cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size));
    return adopt(h, static_cast<const uint8_t*>(data), size);
}

IccProfile IccProfile::sRGB() {
    return adopt(cmsCreate_sRGBProfile(), nullptr, 0);
}

IccProfile IccProfile::createEmpty() {
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    if (h == nullptr) {
        return {};
    }
    // The version is set before adopt, so the serialisation that seeds the kept header already
    // carries it.
    cmsSetProfileVersion(h, 2.1);
    return adopt(h, nullptr, 0);
}

// Goes through serialise, so tag writes and header changes are carried over, and the result has
// its own State and mutex.
IccProfile IccProfile::clone() const {
    std::vector<uint8_t> bytes;
    try {
        if (!serialise(bytes)) {
            return {};
        }
    } catch (const std::bad_alloc&) {
        return {};
    }
    return fromMemory(bytes.data(), bytes.size());
}

bool IccProfile::hasTag(uint32_t signature) const {
    if (!m_state) {
        return false;
    }
    std::lock_guard lock(m_state->mutex);
    return cmsIsTag(m_state->handle, static_cast<cmsTagSignature>(signature));
}

std::vector<uint32_t> IccProfile::tagSignatures() const {
    std::vector<uint32_t> result;
    if (!m_state) {
        return result;
    }
    try {
        std::lock_guard lock(m_state->mutex);
        cmsInt32Number n = cmsGetTagCount(m_state->handle);
        // A count of zero or below leaves the loop unrun and the list empty.
        for (cmsInt32Number i = 0; i < n; ++i) {
            result.push_back(static_cast<uint32_t>(
                cmsGetTagSignature(m_state->handle, static_cast<cmsUInt32Number>(i))));
        }
    } catch (const std::bad_alloc&) {
        // An allocation failure gives an empty list, the same as a profile without tags.
        result.clear();
    }
    return result;
}

bool IccProfile::readTag(uint32_t signature, std::vector<uint8_t>& body) const {
    body.clear();
    if (!m_state) {
        return false;
    }
    try {
        std::lock_guard lock(m_state->mutex);
        auto sig = static_cast<cmsTagSignature>(signature);
        if (!cmsIsTag(m_state->handle, sig)) {
            return false;
        }
        // The first call, with a null buffer, asks for the size, and a size of 0 counts as
        // failure. The second read must return exactly that many bytes.
        cmsUInt32Number size = cmsReadRawTag(m_state->handle, sig, nullptr, 0);
        if (size == 0 || size > kMaxProfileBytes) {
            return false;
        }
        body.resize(size);
        if (cmsReadRawTag(m_state->handle, sig, body.data(), size) != size) {
            body.clear();
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        body.clear();
        return false;
    }
}

bool IccProfile::writeTag(uint32_t signature, const void* body, std::size_t size) {
    if (!m_state || body == nullptr || size == 0 || size > kMaxProfileBytes) {
        return false;
    }
    std::lock_guard lock(m_state->mutex);
    if (!cmsWriteRawTag(m_state->handle, static_cast<cmsTagSignature>(signature), body,
                        static_cast<cmsUInt32Number>(size))) {
        return false;
    }
    // This runs only after LittleCMS accepted the tag, so a refused write leaves the profile
    // unmodified and its original bytes intact.
    m_state->markModified();
    // The MD5 profile ID no longer matches the contents.
    std::memset(m_state->header.data() + kProfileIdOffset, 0, kProfileIdSize);
    return true;
}

IccProfile::Header IccProfile::header() const {
    if (!m_state) {
        return Header{};
    }
    std::lock_guard lock(m_state->mutex);
    return m_state->header;
}

bool IccProfile::setHeader(const Header& header) {
    if (!m_state) {
        return false;
    }
    std::lock_guard lock(m_state->mutex);
    cmsHPROFILE h = m_state->handle;
    const uint8_t* p = header.data();
    // LittleCMS acts on these fields (tag types by version, transforms by class and space).
    cmsSetEncodedICCversion(h, readBE32(p + kVersionOffset));
    cmsSetDeviceClass(h, static_cast<cmsProfileClassSignature>(readBE32(p + kClassOffset)));
    cmsSetColorSpace(h, static_cast<cmsColorSpaceSignature>(readBE32(p + kColorSpaceOffset)));
    cmsSetPCS(h, static_cast<cmsColorSpaceSignature>(readBE32(p + kPcsOffset)));
    cmsSetHeaderFlags(h, readBE32(p + kFlagsOffset));
    cmsSetHeaderManufacturer(h, readBE32(p + kManufacturerOffset));
    cmsSetHeaderModel(h, readBE32(p + kModelOffset));
    cmsSetHeaderRenderingIntent(h, readBE32(p + kIntentOffset));
    // Only bytes 4..127 are stored; the size in bytes 0..3 is recomputed by serialiseLocked.
    // Fields that were not passed to LittleCMS above reach the output only through this copy.
    std::memcpy(m_state->header.data() + 4, p + 4, kHeaderSize - 4);
    // Marks the profile modified even when the new header equals the old one, so the next
    // serialise goes through LittleCMS.
    m_state->markModified();
    return true;
}

bool IccProfile::serialise(std::vector<uint8_t>& bytes) const {
    bytes.clear();
    if (!m_state) {
        return false;
    }
    try {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->serialiseLocked(bytes)) {
            bytes.clear();
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        bytes.clear();
        return false;
    }
}

// An unchanged profile returns a copy that shares the same State; isModified takes the lock
// separately.
IccProfile IccProfile::settled() const {
    if (!m_state || !isModified()) {
        return *this;
    }
    return clone();
}

bool IccProfile::isModified() const {
    if (!m_state) {
        return false;
    }
    std::lock_guard lock(m_state->mutex);
    return m_state->modified;
}

// No lock is taken, because the handle is set once in State's constructor and never replaced.
void* IccProfile::handle() const {
    return m_state ? m_state->handle : nullptr;
}

} // namespace qv
