#pragma once

#include <QObject>

#include <atomic>
#include <functional>

namespace qv {

// Hands a refresh of some widgets to the GUI thread without waiting, at most one at a time:
// a worker reporting thousands of rows costs one queued call per event-loop turn, not one
// each. Requests on the GUI thread refresh at once. Queued refreshes die with the owner.
class CoalescedUpdate {
public:
    CoalescedUpdate(QObject* owner, std::function<void()> refresh);
    void request();

private:
    QObject* m_owner;
    std::function<void()> m_refresh;
    std::atomic<bool> m_pending{false};
};

} // namespace qv
