/*
 * Adapts the display monitor list for the options panel and passes the wizard's questions on to
 * that panel. MonitorListChoice forwards support checks and selection and formats the display
 * names. WizardOptionsBridge owns the MonitorListChoice it lends to the panel.
 */
#include "shell/MonitorListChoice.h"

#include "display/CMultiDisplayMonitors.h"
#include "shell/OptionPaneller.h"

namespace qv {

std::vector<std::string> MonitorListChoice::displayNames() const {
    std::vector<DISPLAY_INFO> displays;
    m_monitors.GetSpDisplays(displays);
    std::vector<std::string> names;
    for (const DISPLAY_INFO& d : displays) {
        std::string name = d.szName + " ( " + d.szSerial + " )";
        if (d.bSimulated) {
            name += " (simulated)";
        }
        names.push_back(name);
    }
    return names;
}

bool MonitorListChoice::IsSuppotMonitor(int index) const { return m_monitors.IsSuppotMonitor(index); }

bool MonitorListChoice::SelectMonitor(int index) { return m_monitors.SelectMonitor(index); }

WizardOptionsBridge::~WizardOptionsBridge() {
    if (m_choice) {
        m_options.setMonitor(nullptr);
    }
}

bool WizardOptionsBridge::IsDdcciEnable() const { return m_options.IsDdcciEnable(); }

int WizardOptionsBridge::getDispNum() const { return m_options.getDispNum(); }

void WizardOptionsBridge::setMonitor(CMultiDisplayMonitors* monitors) {
    // The panel never keeps a list that is gone.
    m_options.setMonitor(nullptr);
    // The old choice is destroyed only after the panel's pointer was cleared, and the panel gets
    // the new one afterwards. A null list leaves the panel's pointer null.
    m_choice = monitors ? std::make_unique<MonitorListChoice>(*monitors) : nullptr;
    m_options.setMonitor(m_choice.get());
}

void WizardOptionsBridge::setPopupMonitorList() { m_options.setPopupMonitorList(); }

} // namespace qv
