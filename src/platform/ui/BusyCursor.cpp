/*
 * Keeps one wait cursor across nested busy scopes through a shared depth count and shown flag; a
 * Pause saves both, lowers the cursor, and puts them back when it ends.
 */
#include "platform/ui/BusyCursor.h"

#include "platform/ui/RunOnMain.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace qv {

namespace {

// GUI thread only, so plain variables.
int g_depth = 0;
bool g_shown = false;

bool usable() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && isMainThread(); }

void raise() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    g_shown = true;
}

void lower() {
    if (g_shown) {
        QGuiApplication::restoreOverrideCursor();
        g_shown = false;
    }
}

} // namespace

BusyCursor::BusyCursor() : m_active(usable()) {
    if (m_active && g_depth++ == 0) {
        raise();
    }
}

BusyCursor::~BusyCursor() {
    if (m_active && --g_depth == 0) {
        lower();
    }
}

bool BusyCursor::shown() { return g_shown; }

BusyCursor::Pause::Pause() : m_active(usable()) {
    if (!m_active) {
        return;
    }
    // Zeroing the depth lets busy scopes inside the pause raise their own cursor, while the saved
    // depth and flag bring the outer state back afterwards.
    m_depth = g_depth;
    m_shown = g_shown;
    lower();
    g_depth = 0;
}

BusyCursor::Pause::~Pause() {
    if (!m_active) {
        return;
    }
    lower();
    g_depth = m_depth;
    if (m_shown) {
        raise();
    }
}

} // namespace qv
