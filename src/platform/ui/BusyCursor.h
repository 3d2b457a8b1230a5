#pragma once

namespace qv {

// The wait cursor for a step in which the GUI thread waits on the monitor (a DDC/CI exchange
// with its pauses takes tenths of a second, the wizard's monitor resets several seconds) and
// the event loop cannot run. Scopes nest: the cursor goes up with the outermost and comes down
// when it ends, on every way out. Off the GUI thread, or before the application exists, a scope
// does nothing.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // Whether the wait cursor is up now.
    static bool shown();

    // Lowers the wait cursor for the length of a scope in which the user acts again (a question,
    // a modal loop); busy steps inside it raise their own, and the outer one comes back after.
    class Pause {
    public:
        Pause();
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        bool m_active = false;
        int m_depth = 0;
        bool m_shown = false;
    };

private:
    bool m_active = false;
};

} // namespace qv
