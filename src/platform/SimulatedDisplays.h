#pragma once

#include "platform/DisplayBackend.h"
#include "platform/I2CBus.h"
#include "platform/plist/PlistValue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qv {

// A monitor that answers DDC/CI byte for byte as a real one does: it checks the host's
// source address, length and checksum, answers Get VCP Feature and Capabilities Request with
// checksummed replies, applies Set VCP Feature and counts Save Current Settings. It can be
// told to misbehave a given number of times per command. It reads the time from the
// process's Sleeper, so a reply delay is measured against the host's own waits. Like a real
// one it is reached from two sides at once: the host's bus (the monitor thread) and its own
// front panel (a test), so every operation is safe from any thread.
class SimulatedMonitor {
public:
    enum class Command { Any, GetVcp, SetVcp, Save, Capabilities };
    enum class Fault {
        Nak,          // the host's write is not acknowledged
        Silence,      // the read is not acknowledged
        BadChecksum,  // the reply's checksum is wrong
        NullMessage,  // 6E 80 BE instead of the reply
        WrongOpcode,  // the reply's opcode is another one
        WrongCode,    // a Get VCP reply for another code
        WrongOffset,  // a capability fragment for another offset
        ShortReply,   // a well-formed reply with only two data bytes
        Delay,        // the reply is ready only delayMs after the write; earlier reads fail
        Stall,        // the read holds the host delayMs (clock stretching), then answers
    };
    struct FaultRule {
        Command command = Command::Any;
        Fault fault = Fault::Nak;
        int count = 1; // times it still applies
        int delayMs = 0;
    };
    struct Vcp {
        bool supported = true;
        uint16_t max = 0;
        uint16_t current = 0;
    };

    SimulatedMonitor();

    void setVcp(uint8_t code, uint16_t max, uint16_t current);
    void setUnsupported(uint8_t code);
    void setCapabilities(std::string text);
    // Data bytes per capability fragment, 1 to 32 (the DDC/CI limit).
    void setFragmentSize(int n);
    void addFault(const FaultRule& rule);
    void clearFaults();

    // The user changed a control on the front panel: code takes value, and the new control
    // value (0x02) reads 2 until the host writes 1 to it.
    void frontPanelChange(uint8_t code, uint16_t value);

    // What the monitor holds; false for a code it does not know.
    bool vcp(uint8_t code, Vcp& out) const;
    std::string capabilities() const;

    // Every well-formed message the host wrote (bytes between length and checksum), and the
    // numbers of writes and reads that reached the monitor at all.
    std::vector<std::vector<uint8_t>> received() const;
    int writes() const;
    int reads() const;
    int saves() const;
    void clearLog();

    // The bus side.
    bool hostWrite(const uint8_t* data, size_t n);
    bool hostRead(uint8_t* out, size_t n);

private:
    bool takeFault(Command command, FaultRule& out);
    std::vector<uint8_t> frame(std::vector<uint8_t> payload) const;

    mutable std::mutex m_mutex;
    std::map<uint8_t, Vcp> m_vcp;
    std::string m_capabilities;
    int m_fragmentSize = 32;
    std::vector<FaultRule> m_faults;

    std::vector<uint8_t> m_reply;
    bool m_hasReply = false;
    int64_t m_readyAt = 0;
    bool m_silentRead = false;
    int64_t m_stallUs = 0;

    std::vector<std::vector<uint8_t>> m_received;
    int m_writes = 0;
    int m_reads = 0;
    int m_saves = 0;
};

// One simulated display: its connector name, EDID, bounds and monitor.
struct SimulatedDisplay {
    DisplayEntry entry;
    std::shared_ptr<SimulatedMonitor> monitor; // null: nothing answers DDC/CI
};

// Displays read from a property-list file (QUORVEL_DISPLAYS). The file:
//
//   { displays = ( {
//       connector = "SIM-1";
//       edid = <00ffffff ffffff00 ...>;          // 128 bytes, or omitted
//       geometry = { x = 0; y = 0; width = 1920; height = 1200; };
//       monitor = {                               // omitted: no DDC/CI
//         vcp = { 10 = { max = 100; current = 50; }; 92 = unsupported; };   // hex codes
//         capabilities = "(prot(monitor)type(lcd)vcp(02 10 12 14(05 08)))";
//         fragmentSize = 32;
//         faults = ( { command = get; fault = nak; count = 2; },
//                    { fault = delay; delayMs = 80; } );
//       };
//   } ); }
//
// Commands: any, get, set, save, capabilities. Faults: nak, silence, badChecksum,
// nullMessage, wrongOpcode, wrongCode, wrongOffset, shortReply, delay, stall. A file that cannot be
// read or does not follow this form lists no display, and error() says why.
class SimulatedDisplayBackend final : public DisplayBackend {
public:
    SimulatedDisplayBackend() = default;

    bool loadFile(const std::string& path);
    bool loadText(const std::string& text);
    void addDisplay(SimulatedDisplay display);

    const std::string& error() const { return m_error; }
    size_t displayCount() const { return m_displays.size(); }
    std::shared_ptr<SimulatedMonitor> monitor(size_t index) const;

    bool isSimulated() const override { return true; }
    std::vector<DisplayEntry> displays() override;
    int busCount(const std::string& connector) override;
    std::unique_ptr<I2CBus> openBus(const std::string& connector, int index) override;

private:
    bool load(const PlistValue& root);
    const SimulatedDisplay* find(const std::string& connector) const;

    std::vector<SimulatedDisplay> m_displays;
    std::string m_error;
};

} // namespace qv
