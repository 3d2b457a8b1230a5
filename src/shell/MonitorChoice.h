#pragma once

#include <string>
#include <vector>

namespace qv {

// What the options panel needs of the monitor list: the displays, whether each is supported
// (its model has a data folder) and the selection, which probes DDC/CI. The display control
// implements it over its monitor list.
class MonitorChoice {
public:
    virtual ~MonitorChoice() = default;
    virtual std::vector<std::string> displayNames() const = 0;
    virtual bool IsSuppotMonitor(int index) const = 0;
    // Makes the display the one the program works on; true when it answered DDC/CI.
    virtual bool SelectMonitor(int index) = 0;
};

} // namespace qv
