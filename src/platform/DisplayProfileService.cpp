/*
 * Implements the base service's shared state (main display ID and a token-keyed listener table
 * under m_mutex), the process-wide instance under gInstanceMutex, and the stored variant that
 * rereads and rewrites a property-list file under m_storeMutex on every call. A lookup goes
 * through assignedProfilePath, then IccProfile::fromFile, then defaultProfile as the fallback. A
 * change goes through assignProfile, which writes the file and then calls notifyChanged; that
 * copies the listeners under lock and calls them outside it. Allocation failures are caught and
 * become empty, false or 0 results.
 */
#include "platform/DisplayProfileService.h"

#include "platform/AppFolders.h"
#include "platform/SettingsFile.h"

#include <new>
#include <vector>

namespace qv {

namespace {

constexpr const char* kStoreFileName = "DisplayProfiles.plist";
constexpr const char* kDefaultProfileName = "sRGB Profile.icc";

std::mutex gInstanceMutex;
std::shared_ptr<DisplayProfileService> gInstance;

std::string keyFor(DisplayProfileService::DisplayId id) {
    // Display ID 305419896 becomes the key "305419896".
    return std::to_string(id);
}

} // namespace

void DisplayProfileService::setMainDisplay(DisplayId id) {
    std::lock_guard lock(m_mutex);
    m_hasMainDisplay = true;
    m_mainDisplay = id;
}

std::string DisplayProfileService::systemProfilePath() const {
    DisplayId main = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_hasMainDisplay) {
            return {};
        }
        main = m_mainDisplay;
    }
    return assignedProfilePath(main);
}

IccProfile DisplayProfileService::displayProfile(DisplayId id) const {
    const std::string path = assignedProfilePath(id);
    if (!path.empty()) {
        // An assigned file that fails to open falls back exactly like having no assignment.
        if (IccProfile p = IccProfile::fromFile(path)) {
            return p;
        }
    }
    return defaultProfile();
}

int DisplayProfileService::addListener(Listener listener) {
    std::lock_guard lock(m_mutex);
    try {
        // Tokens start at 1 and only grow, so 0 can signal failure; if emplace throws, that token
        // is skipped.
        int token = m_nextToken++;
        m_listeners.emplace(token, std::move(listener));
        return token;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void DisplayProfileService::removeListener(int token) {
    std::lock_guard lock(m_mutex);
    m_listeners.erase(token);
}

void DisplayProfileService::notifyChanged(DisplayId id) const {
    // Calling copies outside the lock lets a listener add or remove listeners without deadlocking;
    // if copying runs out of memory, nobody is told.
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(m_mutex);
        try {
            for (const auto& [token, listener] : m_listeners) {
                listeners.push_back(listener);
            }
        } catch (const std::bad_alloc&) {
            return;
        }
    }
    for (const Listener& listener : listeners) {
        // An empty function is skipped, since calling it would throw bad_function_call.
        if (!listener) {
            continue;
        }
        // The change is stored already; a failing listener must not undo that for the
        // caller or keep the others from hearing of it.
        try {
            listener(id);
        } catch (...) {
        }
    }
}

std::string DisplayProfileService::defaultProfilePath() {
    return resourceDir() + "/" + kDefaultProfileName;
}

IccProfile DisplayProfileService::defaultProfile() {
    if (IccProfile p = IccProfile::fromFile(defaultProfilePath())) {
        return p;
    }
    return IccProfile::sRGB();
}

std::shared_ptr<DisplayProfileService> DisplayProfileService::instance() {
    std::lock_guard lock(gInstanceMutex);
    // The service is built lazily; a failed build is not remembered, and after
    // setInstance(nullptr) the next call builds a fresh stored service.
    if (!gInstance) {
        try {
            gInstance = std::make_shared<StoredDisplayProfileService>();
        } catch (const std::bad_alloc&) {
            return {};
        }
    }
    return gInstance;
}

void DisplayProfileService::setInstance(std::shared_ptr<DisplayProfileService> service) {
    std::lock_guard lock(gInstanceMutex);
    gInstance = std::move(service);
}

StoredDisplayProfileService::StoredDisplayProfileService()
    : StoredDisplayProfileService(configDir()) {}

StoredDisplayProfileService::StoredDisplayProfileService(std::string folder)
    : m_folder(std::move(folder)), m_file(m_folder + "/" + kStoreFileName) {}

std::string StoredDisplayProfileService::assignedProfilePath(DisplayId id) const {
    try {
        std::lock_guard lock(m_storeMutex);
        PlistDict store;
        // Any state other than Ok reads as no assignment for every display.
        if (readSettingsFile(m_file, store) != SettingsFileState::Ok) {
            return {};
        }
        auto it = store.find(keyFor(id));
        if (it == store.end() || !it->second.isString()) {
            return {};
        }
        return *it->second.string();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool StoredDisplayProfileService::assignProfile(DisplayId id, const std::string& path) {
    try {
        {
            std::lock_guard lock(m_storeMutex);
            PlistDict store;
            const SettingsFileState loaded = readSettingsFile(m_file, store);
            // Only an unreadable store blocks the change; otherwise the store starts from what was
            // read, and that state is passed on to the writer.
            if (loaded == SettingsFileState::Unreadable) {
                return false;
            }
            if (path.empty()) {
                // Removing a key that is absent changes nothing, yet the file is still written and
                // the listeners are still told.
                store.erase(keyFor(id));
            } else {
                store[keyFor(id)] = PlistValue(path);
            }
            if (!makePrivateFolders(m_folder) || !writeSettingsFile(m_file, store, loaded)) {
                return false;
            }
        }
        // Listeners run after m_storeMutex is released, so they may query or change assignments
        // themselves.
        notifyChanged(id);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace qv
