#pragma once

#include "platform/cms/IccProfile.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qv {

// Which ICC profile each display has, and word in this process when that changes. Displays
// are named by the ID the display layer gives them, which stays the same for the same
// monitor. A display without an assigned profile has the sRGB profile.
//
// This is the stand-in for a desktop's colour service; StoredDisplayProfileService keeps the
// assignments in the user's configuration folder. Another implementation (a real desktop
// service) can take its place through setInstance().
class DisplayProfileService {
public:
    using DisplayId = uint32_t;
    using Listener = std::function<void(DisplayId)>;

    DisplayProfileService() = default;
    virtual ~DisplayProfileService() = default;
    DisplayProfileService(const DisplayProfileService&) = delete;
    DisplayProfileService& operator=(const DisplayProfileService&) = delete;

    // The profile file assigned to the display; empty when it has none.
    virtual std::string assignedProfilePath(DisplayId id) const = 0;
    // Assigns the file to the display (an empty path removes the assignment) and then tells
    // the listeners. False, with nothing changed and nobody told, when the assignment cannot
    // be stored.
    virtual bool assignProfile(DisplayId id, const std::string& path) = 0;

    // The display the desktop treats as its main one, whose profile is the system profile.
    void setMainDisplay(DisplayId id);
    // The file assigned to the main display; empty when no main display is known or it has
    // no assignment.
    std::string systemProfilePath() const;

    // The profile the display has: its assigned file when that opens, else the sRGB profile.
    IccProfile displayProfile(DisplayId id) const;

    // Listeners are called on the thread that made the change, after it is stored, and never
    // while the service holds a lock, so a listener may read or change assignments itself.
    int addListener(Listener listener);
    void removeListener(int token);

    // The sRGB profile shipped in resources/, else LittleCMS's own sRGB.
    static std::string defaultProfilePath();
    static IccProfile defaultProfile();

    // The process-wide service: a StoredDisplayProfileService on the configuration folder
    // unless another was set. Held by shared_ptr so a caller keeps using the one it took even
    // when it is replaced meanwhile.
    static std::shared_ptr<DisplayProfileService> instance();
    static void setInstance(std::shared_ptr<DisplayProfileService> service);

protected:
    void notifyChanged(DisplayId id) const;

private:
    mutable std::mutex m_mutex;
    std::map<int, Listener> m_listeners;
    int m_nextToken = 1;
    bool m_hasMainDisplay = false;
    DisplayId m_mainDisplay = 0;
};

// Keeps the assignments as a property list, "DisplayProfiles.plist" in a folder (the
// configuration folder by default), one entry per display ID (its decimal digits) holding the
// profile's path. The file is read on every question, so a change made by another process
// is seen too (though not announced), and written with a safe save. A damaged store reads as
// empty and is kept beside before the next assignment replaces it; one that cannot be read
// fails every assignment (see SettingsFile.h). Folders made on the way are the user's alone.
class StoredDisplayProfileService final : public DisplayProfileService {
public:
    StoredDisplayProfileService();
    explicit StoredDisplayProfileService(std::string folder);

    std::string assignedProfilePath(DisplayId id) const override;
    bool assignProfile(DisplayId id, const std::string& path) override;

    const std::string& storeFile() const { return m_file; }

private:
    std::string m_folder;
    std::string m_file;
    mutable std::mutex m_storeMutex;
};

} // namespace qv
