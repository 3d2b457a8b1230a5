#include "shell/CoalescedUpdate.h"

#include "platform/ui/RunOnMain.h"


namespace qv {

CoalescedUpdate::CoalescedUpdate(QObject* owner, std::function<void()> refresh)
    : m_owner(owner), m_refresh(std::move(refresh)) {}

void CoalescedUpdate::request() {
    if (isMainThread()) {
        m_refresh();
        return;
    }
    if (m_pending.exchange(true)) {
        return;
    }
    postTo(m_owner, [this] {
        // Cleared first, so a value stored while the refresh runs asks for another one.
        m_pending = false;
        m_refresh();
    });
}

} // namespace qv
