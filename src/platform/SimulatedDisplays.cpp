/*
 * Simulates displays and their DDC/CI monitors from a property list, so the display code can run
 * without hardware. SimulatedDisplayBackend::loadText parses the list into SimulatedDisplay
 * entries. Each entry may own a SimulatedMonitor set up with VCP values, capability text, fragment
 * size and fault rules. openBus hands out a SimulatedBus that shares the display's monitor and
 * carries a copy of its EDID: writes and reads at the DDC/CI address go to hostWrite and hostRead,
 * and a one-byte-offset writeRead at the EDID address reads the EDID. hostWrite checks a message
 * and stores a framed reply, which the next successful hostRead returns once; any new write
 * discards a reply not yet read.
 */
#include "platform/SimulatedDisplays.h"

#include "platform/Edid.h"
#include "platform/ReadFile.h"
#include "platform/Sleeper.h"
#include "platform/plist/PlistText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

// A host message must start with kHostSource and a reply starts with kDisplaySource. Each checksum
// is its seed XORed with every byte before it.
constexpr uint8_t kHostSource = 0x51;
constexpr uint8_t kDisplaySource = 0x6E;
constexpr uint8_t kHostChecksumSeed = 0x6E;    // the destination address 0x6E
constexpr uint8_t kDisplayChecksumSeed = 0x50; // the virtual host address 0x50
constexpr uint8_t kOpGetVcp = 0x01;
constexpr uint8_t kOpGetVcpReply = 0x02;
constexpr uint8_t kOpSetVcp = 0x03;
constexpr uint8_t kOpSave = 0x0C;
constexpr uint8_t kOpCapabilities = 0xF3;
constexpr uint8_t kOpCapabilitiesReply = 0xE3;
// The VCP code that the constructor and frontPanelChange treat as the new control value.
constexpr uint8_t kNewControlValue = 0x02;
// Upper bound for setFragmentSize and the fragmentSize key. A capability reply then holds at most
// 3 + 32 = 35 payload bytes, which fits the 7-bit length field.
constexpr int kMaxFragment = 32;
constexpr size_t kMaxSimulatedFile = 1 << 20;
constexpr size_t kMaxDisplays = 16;
// A capability offset arrives as two bytes, so text past 65535 bytes could never be requested.
constexpr size_t kMaxCapabilities = 65535;

// The Sleeper's current count. Delays below add delayMs × 1000 to it and hostRead sleeps it as
// microseconds, so it is taken as microseconds throughout.
int64_t nowUs() { return Sleeper::instance()->now().count(); }

// Accepts only a non-empty plist string holding a base-10 integer in [lo, hi]. A missing or
// non-string value, trailing text, or a value that overflows long (errno set by strtol) fails, and
// out is left untouched on failure.
bool parseInt(const PlistValue* v, long lo, long hi, long& out) {
    if (!v || !v->string() || v->string()->empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(v->string()->c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < lo || n > hi) {
        return false;
    }
    out = n;
    return true;
}

const PlistValue* member(const PlistDict& d, const char* key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

// Takes a VCP key of one or two hex digits, e.g. "10" gives 0x10 and "E" gives 0x0E. The size
// check keeps strtol from overflowing, so errno need not be read.
bool parseHexCode(const std::string& s, uint8_t& code) {
    if (s.empty() || s.size() > 2) {
        return false;
    }
    char* end = nullptr;
    const long n = std::strtol(s.c_str(), &end, 16);
    if (*end != '\0' || n < 0 || n > 0xFF) {
        return false;
    }
    code = static_cast<uint8_t>(n);
    return true;
}

// Pairs hex digits into bytes, high nibble first. Spaces, tabs and newlines are skipped anywhere,
// even between the two digits of a byte, so "0 a" gives 0x0A. An odd count of digits, as in "0a
// 1", leaves hi set and fails.
bool parseHexBytes(const std::string& s, std::vector<uint8_t>& out) {
    out.clear();
    int hi = -1;
    for (char c : s) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c == ' ' || c == '\n' || c == '\t') continue;
        else return false;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<uint8_t>(hi * 16 + v));
            hi = -1;
        }
    }
    return hi < 0;
}

struct NamedCommand {
    const char* name;
    SimulatedMonitor::Command command;
};
// load scans every entry of this table and of kFaults. The names differ, so at most one entry
// matches.
constexpr NamedCommand kCommands[] = {
    {"any", SimulatedMonitor::Command::Any},
    {"get", SimulatedMonitor::Command::GetVcp},
    {"set", SimulatedMonitor::Command::SetVcp},
    {"save", SimulatedMonitor::Command::Save},
    {"capabilities", SimulatedMonitor::Command::Capabilities},
};

struct NamedFault {
    const char* name;
    SimulatedMonitor::Fault fault;
};
constexpr NamedFault kFaults[] = {
    {"nak", SimulatedMonitor::Fault::Nak},
    {"silence", SimulatedMonitor::Fault::Silence},
    {"badChecksum", SimulatedMonitor::Fault::BadChecksum},
    {"nullMessage", SimulatedMonitor::Fault::NullMessage},
    {"wrongOpcode", SimulatedMonitor::Fault::WrongOpcode},
    {"wrongCode", SimulatedMonitor::Fault::WrongCode},
    {"wrongOffset", SimulatedMonitor::Fault::WrongOffset},
    {"shortReply", SimulatedMonitor::Fault::ShortReply},
    {"delay", SimulatedMonitor::Fault::Delay},
    {"stall", SimulatedMonitor::Fault::Stall},
};

class SimulatedBus final : public I2CBus {
public:
    SimulatedBus(std::shared_ptr<SimulatedMonitor> monitor, std::vector<uint8_t> edid)
        : m_monitor(std::move(monitor)), m_edid(std::move(edid)) {}

    bool write(uint8_t address, const uint8_t* data, size_t n) override {
        if (address != kDdcCiAddress || !m_monitor) {
            return false;
        }
        return m_monitor->hostWrite(data, n);
    }
    bool read(uint8_t address, uint8_t* out, size_t n) override {
        if (address != kDdcCiAddress || !m_monitor) {
            return false;
        }
        return m_monitor->hostRead(out, n);
    }
    bool writeRead(uint8_t address, const uint8_t* data, size_t n, uint8_t* out,
                   size_t m) override {
        // The EEPROM: one offset byte, then sequential reads that wrap at 256.
        if (address != kEdidAddress || m_edid.empty() || n != 1) {
            return false;
        }
        // Example: offset 0xF0 read for 32 bytes visits 0xF0 to 0xFF, then 0x00 to 0x0F. Any index
        // at or past the stored EDID bytes reads 0xFF.
        for (size_t i = 0; i < m; ++i) {
            const size_t at = (data[0] + i) & 0xFF;
            out[i] = at < m_edid.size() ? m_edid[at] : 0xFF;
        }
        return true;
    }

private:
    std::shared_ptr<SimulatedMonitor> m_monitor;
    std::vector<uint8_t> m_edid;
};

} // namespace

// Supported, max 2, current 1, so a fresh monitor reports no pending change.
SimulatedMonitor::SimulatedMonitor() {
    // The new control value is what every monitor that supports DDC/CI change polling has.
    m_vcp[kNewControlValue] = {true, 2, 1};
}

void SimulatedMonitor::setVcp(uint8_t code, uint16_t max, uint16_t current) {
    std::lock_guard lock(m_mutex);
    m_vcp[code] = {true, max, current};
}

void SimulatedMonitor::setUnsupported(uint8_t code) {
    std::lock_guard lock(m_mutex);
    m_vcp[code] = {false, 0, 0};
}

void SimulatedMonitor::setCapabilities(std::string text) {
    std::lock_guard lock(m_mutex);
    m_capabilities = std::move(text);
}

// Example: 0 or a negative becomes 1, and 40 becomes 32.
void SimulatedMonitor::setFragmentSize(int n) {
    std::lock_guard lock(m_mutex);
    m_fragmentSize = std::clamp(n, 1, kMaxFragment);
}

void SimulatedMonitor::addFault(const FaultRule& rule) {
    std::lock_guard lock(m_mutex);
    m_faults.push_back(rule);
}

void SimulatedMonitor::clearFaults() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::string SimulatedMonitor::capabilities() const {
    std::lock_guard lock(m_mutex);
    return m_capabilities;
}

std::vector<std::vector<uint8_t>> SimulatedMonitor::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

int SimulatedMonitor::writes() const {
    std::lock_guard lock(m_mutex);
    return m_writes;
}

int SimulatedMonitor::reads() const {
    std::lock_guard lock(m_mutex);
    return m_reads;
}

int SimulatedMonitor::saves() const {
    std::lock_guard lock(m_mutex);
    return m_saves;
}

// The new control value is raised even when code is unknown or unsupported and its value is not
// stored. If 0x02 itself was marked unsupported, no change is signalled.
void SimulatedMonitor::frontPanelChange(uint8_t code, uint16_t value) {
    std::lock_guard lock(m_mutex);
    auto it = m_vcp.find(code);
    if (it != m_vcp.end() && it->second.supported) {
        it->second.current = value;
    }
    auto ncv = m_vcp.find(kNewControlValue);
    if (ncv != m_vcp.end() && ncv->second.supported) {
        ncv->second.current = 2;
    }
}

// Unsupported codes are found too, with supported false.
bool SimulatedMonitor::vcp(uint8_t code, Vcp& out) const {
    std::lock_guard lock(m_mutex);
    auto it = m_vcp.find(code);
    if (it == m_vcp.end()) {
        return false;
    }
    out = it->second;
    return true;
}

// VCP values, fault rules and any pending reply are kept.
void SimulatedMonitor::clearLog() {
    std::lock_guard lock(m_mutex);
    m_received.clear();
    m_writes = m_reads = m_saves = 0;
}

// The caller holds m_mutex. The first rule in insertion order that has count left and matches the
// command or Any wins, and its count drops by one. A rule with count 2 fires on two matching
// messages and is then skipped; one with count 0 never fires. out receives the already decremented
// copy.
bool SimulatedMonitor::takeFault(Command command, FaultRule& out) {
    for (auto& f : m_faults) {
        if (f.count > 0 && (f.command == Command::Any || f.command == command)) {
            --f.count;
            out = f;
            return true;
        }
    }
    return false;
}

// Example: an 8-byte Get VCP reply gets length byte 0x88. An empty payload gives 6E 80 and
// checksum 0x50 ^ 0x6E ^ 0x80 = 0xBE, the null message.
std::vector<uint8_t> SimulatedMonitor::frame(std::vector<uint8_t> payload) const {
    std::vector<uint8_t> r;
    // Sized once: besides saving the regrowth, this keeps GCC 12 from a false -Warray-bounds on
    // the insert after the two pushes.
    r.reserve(payload.size() + 3);
    r.push_back(kDisplaySource);
    r.push_back(static_cast<uint8_t>(0x80 | payload.size()));
    r.insert(r.end(), payload.begin(), payload.end());
    uint8_t x = kDisplayChecksumSeed;
    for (uint8_t b : r) {
        x ^= b;
    }
    r.push_back(x);
    return r;
}

bool SimulatedMonitor::hostWrite(const uint8_t* data, size_t n) {
    std::lock_guard lock(m_mutex);
    ++m_writes;
    // A new write discards any reply and read-time fault left by an earlier write, even one the
    // host never read.
    m_hasReply = false;
    m_silentRead = false;
    m_stallUs = 0;
    // A malformed message is acknowledged byte by byte on the wire but otherwise ignored.
    if (n < 3 || data[0] != kHostSource || !(data[1] & 0x80)) {
        return true;
    }
    // Example: Save is 51 81 0C and then 0x6E ^ 0x51 ^ 0x81 ^ 0x0C = 0xB2, so n is 4 = len + 3.
    const size_t len = data[1] & 0x7F;
    if (n != len + 3 || len == 0) {
        return true;
    }
    uint8_t x = kHostChecksumSeed;
    for (size_t i = 0; i + 1 < n; ++i) {
        x ^= data[i];
    }
    if (x != data[n - 1]) {
        return true;
    }
    const uint8_t* cmd = data + 2;
    // Any marks an opcode or length that is not simulated. Such a message is acknowledged and
    // dropped without using a fault or entering the log.
    Command command = Command::Any;
    switch (cmd[0]) {
    case kOpGetVcp: command = len == 2 ? Command::GetVcp : Command::Any; break;
    case kOpSetVcp: command = len == 4 ? Command::SetVcp : Command::Any; break;
    case kOpSave: command = len == 1 ? Command::Save : Command::Any; break;
    case kOpCapabilities: command = len == 3 ? Command::Capabilities : Command::Any; break;
    default: break;
    }
    if (command == Command::Any) {
        return true;
    }
    FaultRule fault;
    const bool faulty = takeFault(command, fault);
    // A Nak is decided before logging, so the refused message is not in received() and nothing
    // changes, but the rule's count is still used up.
    if (faulty && fault.fault == Fault::Nak) {
        return false;
    }
    m_received.emplace_back(cmd, cmd + len);

    std::vector<uint8_t> payload;
    switch (command) {
    case Command::GetVcp: {
        const uint8_t code = cmd[1];
        auto it = m_vcp.find(code);
        const bool ok = it != m_vcp.end() && it->second.supported;
        const uint16_t max = ok ? it->second.max : 0;
        const uint16_t cur = ok ? it->second.current : 0;
        // The reply is opcode, result (0 when known and supported, 1 otherwise), code, a zero
        // byte, then max and current big-endian. Max 100 and current 50 end in 00 64 00 32.
        payload = {kOpGetVcpReply, static_cast<uint8_t>(ok ? 0 : 1), code, 0x00,
                   static_cast<uint8_t>(max >> 8), static_cast<uint8_t>(max),
                   static_cast<uint8_t>(cur >> 8), static_cast<uint8_t>(cur)};
        break;
    }
    case Command::SetVcp: {
        auto it = m_vcp.find(cmd[1]);
        const uint16_t value = static_cast<uint16_t>(cmd[2] << 8 | cmd[3]);
        // A value above max, or for an unknown or unsupported code, is ignored. Set and Save build
        // no payload, so no reply is queued and only Nak affects them.
        if (it != m_vcp.end() && it->second.supported && value <= it->second.max) {
            it->second.current = value;
        }
        break;
    }
    case Command::Save:
        ++m_saves;
        break;
    case Command::Capabilities: {
        const size_t offset = static_cast<size_t>(cmd[1] << 8 | cmd[2]);
        const size_t total = m_capabilities.size();
        // Example: with 100 bytes of text and fragment size 32, offset 64 returns 32 bytes and
        // offset 96 returns 4. Offset 120 returns only the opcode and the echoed offset, which
        // marks the end.
        const size_t k = offset < total ? std::min<size_t>(m_fragmentSize, total - offset) : 0;
        payload = {kOpCapabilitiesReply, cmd[1], cmd[2]};
        payload.insert(payload.end(), m_capabilities.begin() + std::min(offset, total),
                       m_capabilities.begin() + std::min(offset, total) + k);
        break;
    }
    case Command::Any:
        break;
    }
    // Set and Save end here with m_hasReply false, so a following read fails.
    if (payload.empty()) {
        return true;
    }
    // Payload rewrites happen before framing, so the checksum still matches them. ShortReply keeps
    // the opcode and the next byte, and NullMessage turns the reply into the null message.
    if (faulty) {
        switch (fault.fault) {
        case Fault::WrongOpcode: payload[0] ^= 0x01; break;
        case Fault::WrongCode:
            if (command == Command::GetVcp) payload[2] ^= 0x01;
            break;
        case Fault::WrongOffset:
            if (command == Command::Capabilities) payload[2] ^= 0x01;
            break;
        case Fault::ShortReply: payload.resize(2); break;
        case Fault::NullMessage: payload.clear(); break;
        default: break;
        }
    }
    m_reply = frame(payload);
    // Applied after framing, so only the checksum byte is wrong.
    if (faulty && fault.fault == Fault::BadChecksum) {
        m_reply.back() ^= 0x5A;
    }
    m_hasReply = true;
    m_silentRead = faulty && fault.fault == Fault::Silence;
    m_stallUs = faulty && fault.fault == Fault::Stall ? int64_t{fault.delayMs} * 1000 : 0;
    // Example: Delay with delayMs 80 makes the reply readable only 80000 µs after this write.
    m_readyAt = nowUs() + (faulty && fault.fault == Fault::Delay ? int64_t{fault.delayMs} * 1000 : 0);
    return true;
}

bool SimulatedMonitor::hostRead(uint8_t* out, size_t n) {
    std::unique_lock lock(m_mutex);
    ++m_reads;
    // Only the first read after the write stalls, since m_stallUs is zeroed before the sleep.
    // Releasing the lock lets frontPanelChange and the queries run during it.
    if (m_hasReply && m_stallUs > 0) {
        // The host is held in the bus transaction itself, so the time passes on its clock;
        // the front panel stays free meanwhile.
        const int64_t stall = m_stallUs;
        m_stallUs = 0;
        lock.unlock();
        Sleeper::instance()->sleep(std::chrono::microseconds(stall));
        lock.lock();
    }
    // Every failed read drops the pending reply. After a Silence, or an early read on a Delay
    // reply, the host must write again before any read can succeed.
    if (!m_hasReply || m_silentRead || nowUs() < m_readyAt) {
        m_hasReply = false;
        return false;
    }
    // What the monitor does not send reads as the idle bus.
    std::memset(out, 0xFF, n);
    std::memcpy(out, m_reply.data(), std::min(n, m_reply.size()));
    m_hasReply = false;
    return true;
}

bool SimulatedDisplayBackend::loadFile(const std::string& path) {
    // Cleared first, so a file that cannot be read leaves no display. kMaxSimulatedFile is passed
    // to readWholeFile as its size limit.
    m_displays.clear();
    std::string text;
    switch (readWholeFile(path, text, kMaxSimulatedFile)) {
    case ReadFileResult::Ok:
        break;
    case ReadFileResult::Missing:
        m_error = "the file does not exist";
        return false;
    case ReadFileResult::Failed:
        m_error = "the file cannot be read";
        return false;
    }
    return loadText(text);
}

bool SimulatedDisplayBackend::loadText(const std::string& text) {
    m_displays.clear();
    m_error.clear();
    std::string why;
    auto root = parsePlist(text, &why);
    if (!root) {
        m_error = "not a property list: " + why;
        return false;
    }
    // load pushes displays one by one and may fail midway, so the partial list is cleared to keep
    // the rule that a failed load lists none.
    if (!load(*root)) {
        m_displays.clear();
        return false;
    }
    return true;
}

// Each display must be a dictionary with a connector. Edid, geometry and monitor are optional, but
// when present they must be fully valid. The first problem stops the load, and m_error names the
// display by its 1-based position.
bool SimulatedDisplayBackend::load(const PlistValue& root) {
    const PlistDict* top = root.dict();
    const PlistValue* list = top ? member(*top, "displays") : nullptr;
    if (!list || !list->array()) {
        m_error = "no \"displays\" list";
        return false;
    }
    if (list->array()->size() > kMaxDisplays) {
        m_error = "more than 16 displays";
        return false;
    }
    size_t index = 0;
    for (const PlistValue& item : *list->array()) {
        ++index;
        const std::string where = "display " + std::to_string(index) + ": ";
        const PlistDict* d = item.dict();
        if (!d) {
            m_error = where + "not a dictionary";
            return false;
        }
        SimulatedDisplay sd;
        const PlistValue* conn = member(*d, "connector");
        // A connector must be a non-empty string without '/'. Duplicates are found by searching
        // the displays already pushed.
        if (!conn || !conn->string() || conn->string()->empty() ||
            conn->string()->find('/') != std::string::npos) {
            m_error = where + "no connector name";
            return false;
        }
        sd.entry.connector = *conn->string();
        if (find(sd.entry.connector)) {
            m_error = where + "connector \"" + sd.entry.connector + "\" listed twice";
            return false;
        }
        if (const PlistValue* e = member(*d, "edid")) {
            std::vector<uint8_t> bytes;
            if (e->data()) {
                bytes = *e->data();
            } else if (!e->string() || !parseHexBytes(*e->string(), bytes)) {
                m_error = where + "edid is not hexadecimal data";
                return false;
            }
            // The EDID comes from plist data or hex text and must be one to 256 blocks long. Only
            // the first block is kept, so the bus never shows extension blocks.
            if (bytes.size() < kEdidBlockSize || bytes.size() > 256 * kEdidBlockSize) {
                m_error = where + "edid is not 128 bytes or more";
                return false;
            }
            sd.entry.edid.assign(bytes.begin(), bytes.begin() + kEdidBlockSize);
        }
        if (const PlistValue* g = member(*d, "geometry")) {
            const PlistDict* gd = g->dict();
            // Once geometry is present all four keys are required. Width and height must be at
            // least 1; x and y lie within ±100000.
            long x = 0, y = 0, w = 0, h = 0;
            if (!gd || !parseInt(member(*gd, "x"), -100000, 100000, x) ||
                !parseInt(member(*gd, "y"), -100000, 100000, y) ||
                !parseInt(member(*gd, "width"), 1, 100000, w) ||
                !parseInt(member(*gd, "height"), 1, 100000, h)) {
                m_error = where + "geometry needs x, y, width and height";
                return false;
            }
            sd.entry.x = static_cast<int>(x);
            sd.entry.y = static_cast<int>(y);
            sd.entry.width = static_cast<int>(w);
            sd.entry.height = static_cast<int>(h);
        }
        if (const PlistValue* m = member(*d, "monitor")) {
            const PlistDict* md = m->dict();
            if (!md) {
                m_error = where + "monitor is not a dictionary";
                return false;
            }
            auto mon = std::make_shared<SimulatedMonitor>();
            if (const PlistValue* v = member(*md, "vcp")) {
                if (!v->dict()) {
                    m_error = where + "vcp is not a dictionary";
                    return false;
                }
                // Keys are hex codes. The string "unsupported" marks a code the monitor refuses;
                // anything else must be a dictionary with max and current, and current is not
                // compared with max. A key of 02 replaces the constructor's new control value
                // entry.
                for (const auto& [key, val] : *v->dict()) {
                    uint8_t code = 0;
                    if (!parseHexCode(key, code)) {
                        m_error = where + "VCP code \"" + key + "\" is not hexadecimal";
                        return false;
                    }
                    if (val.string() && *val.string() == "unsupported") {
                        mon->setUnsupported(code);
                        continue;
                    }
                    const PlistDict* vd = val.dict();
                    long max = 0, cur = 0;
                    if (!vd || !parseInt(member(*vd, "max"), 0, 0xFFFF, max) ||
                        !parseInt(member(*vd, "current"), 0, 0xFFFF, cur)) {
                        m_error = where + "VCP " + key + " needs max and current (0 to 65535)";
                        return false;
                    }
                    mon->setVcp(code, static_cast<uint16_t>(max), static_cast<uint16_t>(cur));
                }
            }
            if (const PlistValue* c = member(*md, "capabilities")) {
                if (!c->string() || c->string()->size() > kMaxCapabilities) {
                    m_error = where + "capabilities is not a text";
                    return false;
                }
                mon->setCapabilities(*c->string());
            }
            if (const PlistValue* f = member(*md, "fragmentSize")) {
                long n = 0;
                if (!parseInt(f, 1, kMaxFragment, n)) {
                    m_error = where + "fragmentSize is not 1 to 32";
                    return false;
                }
                mon->setFragmentSize(static_cast<int>(n));
            }
            if (const PlistValue* fl = member(*md, "faults")) {
                if (!fl->array()) {
                    m_error = where + "faults is not a list";
                    return false;
                }
                for (const PlistValue& fv : *fl->array()) {
                    const PlistDict* fd = fv.dict();
                    SimulatedMonitor::FaultRule rule;
                    // fd may be null here. Then kind is null, known stays false, and the load
                    // fails before fd is used below.
                    const PlistValue* kind = fd ? member(*fd, "fault") : nullptr;
                    bool known = false;
                    for (const auto& nf : kFaults) {
                        if (kind && kind->string() && *kind->string() == nf.name) {
                            rule.fault = nf.fault;
                            known = true;
                        }
                    }
                    if (!known) {
                        m_error = where + "a fault without a known \"fault\"";
                        return false;
                    }
                    // Without a command key, rule.command stays Any, matching every command.
                    if (const PlistValue* cmd = member(*fd, "command")) {
                        bool found = false;
                        for (const auto& nc : kCommands) {
                            if (cmd->string() && *cmd->string() == nc.name) {
                                rule.command = nc.command;
                                found = true;
                            }
                        }
                        if (!found) {
                            m_error = where + "a fault with an unknown command";
                            return false;
                        }
                    }
                    // count defaults to 1 and delayMs to 0. A count of 0 is accepted, but that
                    // rule never fires.
                    long count = 1, delay = 0;
                    if (member(*fd, "count") && !parseInt(member(*fd, "count"), 0, 1000000, count)) {
                        m_error = where + "a fault count is not a number";
                        return false;
                    }
                    if (member(*fd, "delayMs") &&
                        !parseInt(member(*fd, "delayMs"), 0, 60000, delay)) {
                        m_error = where + "a fault delay is not 0 to 60000 ms";
                        return false;
                    }
                    rule.count = static_cast<int>(count);
                    rule.delayMs = static_cast<int>(delay);
                    mon->addFault(rule);
                }
            }
            sd.monitor = std::move(mon);
        }
        m_displays.push_back(std::move(sd));
    }
    return true;
}

// Appends as given, without load's checks. find and openBus use the first display with a given
// connector.
void SimulatedDisplayBackend::addDisplay(SimulatedDisplay display) {
    m_displays.push_back(std::move(display));
}

std::shared_ptr<SimulatedMonitor> SimulatedDisplayBackend::monitor(size_t index) const {
    return index < m_displays.size() ? m_displays[index].monitor : nullptr;
}

const SimulatedDisplay* SimulatedDisplayBackend::find(const std::string& connector) const {
    for (const auto& d : m_displays) {
        if (d.entry.connector == connector) {
            return &d;
        }
    }
    return nullptr;
}

// Returns copies passed through assignDisplayIdentities; the stored entries are not changed by it.
std::vector<DisplayEntry> SimulatedDisplayBackend::displays() {
    std::vector<DisplayEntry> out;
    for (const auto& d : m_displays) {
        out.push_back(d.entry);
    }
    assignDisplayIdentities(out);
    return out;
}

int SimulatedDisplayBackend::busCount(const std::string& connector) {
    // Each listed display has exactly one bus, index 0, even when it has no monitor.
    return find(connector) ? 1 : 0;
}

std::unique_ptr<I2CBus> SimulatedDisplayBackend::openBus(const std::string& connector, int index) {
    const SimulatedDisplay* d = find(connector);
    if (!d || index != 0) {
        return nullptr;
    }
    // The bus shares the monitor, so a test can keep steering the same SimulatedMonitor through
    // monitor(index). The bus holds its own copy of the EDID. With a null monitor, DDC/CI calls
    // fail but the EDID still reads.
    return std::make_unique<SimulatedBus>(d->monitor, d->entry.edid);
}

} // namespace qv
