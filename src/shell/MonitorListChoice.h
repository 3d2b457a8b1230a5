#pragma once

#include "display/wizard/WizardFlow.h"
#include "shell/MonitorChoice.h"

#include <memory>

class CMultiDisplayMonitors;
class OptionPaneller;

namespace qv {

// The options panel's view of the monitor list.
class MonitorListChoice final : public MonitorChoice {
public:
    explicit MonitorListChoice(CMultiDisplayMonitors& monitors) : m_monitors(monitors) {}
    // "name ( serial )", with " (simulated)" for a simulated display.
    std::vector<std::string> displayNames() const override;
    bool IsSuppotMonitor(int index) const override;
    bool SelectMonitor(int index) override;

private:
    CMultiDisplayMonitors& m_monitors;
};

// What the display-adjustment wizard asks of the options panel, answered by the panel.
class WizardOptionsBridge final : public WizardOptions {
public:
    explicit WizardOptionsBridge(OptionPaneller& options) : m_options(options) {}
    ~WizardOptionsBridge() override;
    bool IsDdcciEnable() const override;
    int getDispNum() const override;
    void setMonitor(CMultiDisplayMonitors* monitors) override;
    void setPopupMonitorList() override;

private:
    OptionPaneller& m_options;
    std::unique_ptr<MonitorListChoice> m_choice;
};

} // namespace qv
