/*
 * Lists the displays the backend reports, selects one and talks to it over DDC/CI on an I2C bus.
 * This covers checksummed frames, VCP reads and writes with retries and settle waits, saving
 * settings, reading the capability string fragment by fragment, and computing RGB gains from the
 * model's primary colours. getDisplayList fills m_vEntries and m_vDisplays. SelectMonitor then
 * opens the chosen display's bus, checks DDC with a brightness read and loads the model's
 * primary-colour data. Most public methods first test elsewhere() and, when it holds, pass a call
 * to themselves to handOff. Read ranges are cached per code in m_mapValueCap.
 */
#include "display/CMultiDisplayMonitors.h"

#include "display/IniFileReader.h"
#include "display/PrimaryMatrix.h"
#include "platform/AppFolders.h"
#include "platform/Edid.h"
#include "platform/Sleeper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {

// DDC/CI framing.
constexpr unsigned char kHostSource = 0x51;
// The host checksum is this seed XOR-ed with every byte of the request.
constexpr unsigned char kHostChecksumSeed = 0x6E;
// The reply checksum is this seed XOR-ed with every byte of the reply before it.
constexpr unsigned char kReplyChecksumSeed = 0x50;
constexpr unsigned char kOpGetVcp = 0x01;
constexpr unsigned char kOpGetVcpReply = 0x02;
constexpr unsigned char kOpSetVcp = 0x03;
constexpr unsigned char kOpSave = 0x0C;
constexpr unsigned char kOpCapabilities = 0xF3;
constexpr unsigned char kOpCapabilitiesReply = 0xE3;
// One buffer size for every frame. A length byte can describe at most this much.
constexpr size_t kReplyBuffer = 256;
// Bytes of a Get VCP reply before its checksum: source, length, then eight data bytes.
constexpr unsigned char kGetVcpReplyLength = 10;
// source, length, opcode and two offset bytes come before a fragment's data.
constexpr unsigned char kFragmentHeader = 5;

// Waits in ticks of 1/60 s.
constexpr long kTicksAfterWrite = 3;
// At 1/60 s a tick, 3 ticks is 50 ms, 6 is 100 ms and 12 is 200 ms.
constexpr long kTicksAfterRead = 3;
constexpr long kTicksBetweenTries = 6;
constexpr long kTicksAfterGetVcp = 12;
constexpr long kTicksAfterSetVcp = 3;
// A full second after a save.
constexpr long kTicksAfterSave = 60;
constexpr long kTicksCapabilities = 6;
// SendDDCRequest makes this many attempts in all.
constexpr int kRequestTries = 5;

// Settle waits after writing each kind of control: 18 ticks is 300 ms and 30 ticks is 500 ms.
constexpr long kTicksBrightness = 18;
constexpr long kTicksContrast = 30;
constexpr long kTicksColorTemperature = 6;
constexpr long kTicksColorSelect = 30;
constexpr long kTicksGainBiasHue = 6;
constexpr int kCurValueTries = 5;
constexpr long kCurValueSleepMs = 100;
constexpr long kCheckDdcSleepMs = 100;
// Added before truncating a gain; see GetDisplayRGBGainDefault.
constexpr double kGainRounding = 1e-6;

// VCP codes.
constexpr unsigned char kNewControlValue = 0x02;
constexpr unsigned char kBrightness = 0x10;
constexpr unsigned char kContrast = 0x12;
constexpr unsigned char kColorPreset = 0x14;
constexpr unsigned char kRedGain = 0x16, kGreenGain = 0x18, kBlueGain = 0x1A;
constexpr unsigned char kRedBias = 0x6C, kGreenBias = 0x6E, kBlueBias = 0x70;
constexpr unsigned char kHueRed = 0x9B, kHueYellow = 0x9C, kHueGreen = 0x9D, kHueCyan = 0x9E,
                        kHueBlue = 0x9F, kHueMagenta = 0xA0;

// Maps an operation item to its VCP code. GetOpCode scans the rows in order, so the first row for
// an item wins.
struct OpRow {
    OperationItem item;
    unsigned char code;
};
constexpr OpRow op_tbl[] = {
    {OP_BRIGHTNESS, 0x10}, {OP_CONTRAST, 0x12},   {OP_MODEL_CONTROL, 0x92},
    {OP_RED_GAIN, 0x16},   {OP_GREEN_GAIN, 0x18}, {OP_BLUE_GAIN, 0x1A},
    {OP_COLOR_PRESET, 0x14}, {OP_AUTO_SETUP, 0x1E}, {OP_FACTORY_RESET, 0x04},
    {OP_MAKER_CONTROL, 0xF9}, {OP_RESTORE_LUMINANCE_CONTRAST, 0x05},
};

// Descriptor tags for the monitor-name and serial-number text in the EDID.
constexpr unsigned char kNameTag = 0xFC;
constexpr unsigned char kSerialTag = 0xFF;

// 0 when the EDID is shorter than one block or fails edidBlockIsValid.
int productFromEdid(const std::vector<uint8_t>& edid) {
    if (edid.size() < qv::kEdidBlockSize || !qv::edidBlockIsValid(edid.data())) {
        return 0;
    }
    return qv::edidProductCode(edid.data());
}

} // namespace

// A null backend falls back to the shared instance, and an empty folder falls back to
// resourceDir() + "/Data".
CMultiDisplayMonitors::CMultiDisplayMonitors(std::shared_ptr<qv::DisplayBackend> backend,
                                             std::string dataFolder)
    : m_pBackend(backend ? std::move(backend) : qv::DisplayBackend::instance()),
      m_strDataFolder(dataFolder.empty() ? qv::resourceDir() + "/Data" : std::move(dataFolder)) {}

// The destructor releases the open bus through InterfaceClose.
CMultiDisplayMonitors::~CMultiDisplayMonitors() { InterfaceClose(); }

bool CMultiDisplayMonitors::elsewhere() const {
    // The thread pointer is loaded atomically. There is no hand-over when no worker thread is set.
    const auto thread = m_pThread.load();
    return thread && thread->handsOver();
}

std::stop_token CMultiDisplayMonitors::stopToken() const {
    const auto thread = m_pThread.load();
    // With no worker thread the default token never requests a stop, so waits run to the end.
    return thread ? thread->stopToken() : std::stop_token{};
}

void CMultiDisplayMonitors::wait(long ticks) { pause(qv::Sleeper::ticksToDuration(ticks)); }

void CMultiDisplayMonitors::sleepMs(long ms) {
    // Negative durations become 0.
    pause(std::chrono::milliseconds(ms > 0 ? ms : 0));
}

// When a stop cuts the sleep short, the time the wait would have ended is kept in m_busQuietAt,
// never moving it earlier. busFree then holds the next transfer until that time: a 200 ms wait
// stopped after 50 ms leaves the bus marked busy for 150 ms more.
void CMultiDisplayMonitors::pause(std::chrono::microseconds d) {
    const auto clock = qv::Sleeper::instance();
    const auto start = clock->now();
    if (!clock->sleepUnlessStopped(d, stopToken())) {
        m_busQuietAt = std::max(m_busQuietAt, start + d);
    }
}

// Returns false at once when a stop is requested. Otherwise it returns true when the quiet time
// has passed, or after sleeping out the rest of it, and false if that sleep is stopped.
bool CMultiDisplayMonitors::busFree() {
    const std::stop_token stop = stopToken();
    if (stop.stop_requested()) {
        return false;
    }
    const auto clock = qv::Sleeper::instance();
    const auto now = clock->now();
    return now >= m_busQuietAt || clock->sleepUnlessStopped(m_busQuietAt - now, stop);
}

// ---------------------------------------------------------------------------------------------
// The list

const qv::DisplayEntry* CMultiDisplayMonitors::entryFor(uint32_t displayID) const {
    // Linear search of the entries from the last getDisplayList. The pointer stays valid until
    // m_vEntries is replaced or cleared.
    for (const auto& e : m_vEntries) {
        if (e.id == displayID) {
            return &e;
        }
    }
    return nullptr;
}

// Appends to list, without clearing it, and rebuilds m_vDisplays. The frame's y is flipped to a
// bottom-left origin measured from the first entry's height. With main height 1080, a display at y
// = 0 gets 0, and one 1440 high at y = −1440 gets 1080.
int CMultiDisplayMonitors::getDisplayList(std::vector<DISPLAY_INFO>& list) {
    if (elsewhere()) {
        return handOff([&] { return getDisplayList(list); });
    }
    m_vDisplays.clear();
    // With no backend the entries are empty, so the loop below never dereferences it.
    m_vEntries = m_pBackend ? m_pBackend->displays() : std::vector<qv::DisplayEntry>{};
    const int mainHeight = m_vEntries.empty() ? 0 : m_vEntries.front().height;
    for (const auto& e : m_vEntries) {
        DISPLAY_INFO info;
        info.displayID = e.id;
        info.szBsdName = e.connector;
        info.bSimulated = m_pBackend->isSimulated();
        info.nProductID = productFromEdid(e.edid);
        info.nPixelsWide = e.width;
        info.nPixelsHigh = e.height;
        // Name and serial come from GetEDIDInfo, which closes any open bus and may leave open the
        // bus it read from.
        GetMonitorName(e.id, info.szName);
        GetMonitorSerial(e.id, info.szSerial);
        info.rcFrame.x = static_cast<float>(e.x);
        info.rcFrame.y = static_cast<float>(mainHeight - (e.y + e.height));
        info.rcFrame.width = static_cast<float>(e.width);
        info.rcFrame.height = static_cast<float>(e.height);
        info.nX = static_cast<int>(info.rcFrame.x);
        info.nY = static_cast<int>(info.rcFrame.y);
        list.push_back(info);
        m_vDisplays.push_back(info);
    }
    return static_cast<int>(m_vDisplays.size());
}

void CMultiDisplayMonitors::SetDisplayFrame(uint32_t displayID, int x, int y, int width,
                                            int height, int mainHeight) {
    for (auto& d : m_vDisplays) {
        if (d.displayID == displayID) {
            d.nPixelsWide = width;
            d.nPixelsHigh = height;
            d.rcFrame.x = static_cast<float>(x);
            // Computed in long long so that mainHeight − y − height cannot overflow int before the
            // conversion.
            d.rcFrame.y = static_cast<float>(static_cast<long long>(mainHeight) - y - height);
            d.rcFrame.width = static_cast<float>(width);
            d.rcFrame.height = static_cast<float>(height);
            d.nX = static_cast<int>(d.rcFrame.x);
            d.nY = static_cast<int>(d.rcFrame.y);
        }
    }
}

bool CMultiDisplayMonitors::modelFolderExists(int product) const {
    std::error_code ec;
    // The error_code form makes a missing or unreadable folder read as false instead of throwing.
    return std::filesystem::is_directory(IniFileReader::modelFolder(product, m_strDataFolder), ec);
}

// True when at least one listed display has a model folder. The current product and ID are left at
// the last display in the list. When none qualifies, both lists are emptied.
bool CMultiDisplayMonitors::searchSupportDisplay() {
    if (elsewhere()) {
        return handOff([&] { return searchSupportDisplay(); });
    }
    bool any = false;
    for (const auto& d : m_vDisplays) {
        m_nCurProductID = d.nProductID;
        m_CurDisplayID = d.displayID;
        if (modelFolderExists(d.nProductID)) {
            any = true;
        }
    }
    if (!any) {
        m_vDisplays.clear();
        m_vEntries.clear();
    }
    return any;
}

bool CMultiDisplayMonitors::IsSuppotMonitor(int index) const {
    if (index < 0 || index >= static_cast<int>(m_vDisplays.size())) {
        return false;
    }
    return modelFolderExists(m_vDisplays[index].nProductID);
}

bool CMultiDisplayMonitors::SelectMonitor(int index) {
    if (elsewhere()) {
        return handOff([&] { return SelectMonitor(index); });
    }
    // Cleared first, so a bad index or a failed check leaves DDC marked as not working.
    m_bDdcOK = 0;
    if (index < 0 || index >= static_cast<int>(m_vDisplays.size())) {
        return false;
    }
    InterfaceClose();
    // Ranges belong to the monitor they were read from; another model's limits would refuse
    // or pass the wrong values. A string given up on is asked for again once chosen anew.
    m_mapValueCap.clear();
    m_bCapabilitiesUnreadable = false;
    m_capabilityProgress = {};
    m_nCurProductID = m_vDisplays[index].nProductID;
    m_CurDisplayID = m_vDisplays[index].displayID;
    bool ok = false;
    if (InterfaceOpen(m_CurDisplayID)) {
        ok = CheckDDC();
    }
    // The index is recorded even when DDC fails. m_bDdcOK then tells callers whether the display
    // answers.
    m_nCurIndex = index;
    std::error_code ec;
    // Primary colours are loaded only when the model's ini file exists; otherwise none are
    // available.
    if (std::filesystem::exists(IniFileReader::iniPath(m_nCurProductID, m_strDataFolder), ec)) {
        m_bHasPrimaryColor = GetPrimaryColorData(m_nCurProductID, m_PrimaryColor) ? 1 : 0;
    } else {
        m_bHasPrimaryColor = 0;
    }
    m_bDdcOK = ok ? 1 : 0;
    return ok;
}

int CMultiDisplayMonitors::GetProductID(int index) const {
    if (index < 0 || index >= static_cast<int>(m_vDisplays.size())) {
        return -1;
    }
    return m_vDisplays[index].nProductID;
}

// Widened to long long, so a 32-bit display ID and the −1 error both fit.
long long CMultiDisplayMonitors::GetdpID(int index) const {
    if (index < 0 || index >= static_cast<int>(m_vDisplays.size())) {
        return -1;
    }
    return m_vDisplays[index].displayID;
}

std::string CMultiDisplayMonitors::GetModel(int index) const {
    if (index < 0 || index >= static_cast<int>(m_vDisplays.size())) {
        return {};
    }
    return m_vDisplays[index].szName;
}

std::string CMultiDisplayMonitors::GetSerial(int index) const {
    if (index < 0 || index >= static_cast<int>(m_vDisplays.size())) {
        return {};
    }
    return m_vDisplays[index].szSerial;
}

std::string CMultiDisplayMonitors::GetMonitorList(int index) const {
    if (index < 0 || index >= static_cast<int>(m_vDisplays.size())) {
        return {};
    }
    const DISPLAY_INFO& d = m_vDisplays[index];
    // For example "1: <name> ( <serial> )", with " (simulated)" appended for a simulated display.
    std::string s = std::to_string(index + 1) + ": " + d.szName + " ( " + d.szSerial + " )";
    if (d.bSimulated) {
        s += " (simulated)";
    }
    return s;
}

std::string CMultiDisplayMonitors::getBsdname(int index) const {
    if (index < 0 || index >= static_cast<int>(m_vDisplays.size())) {
        return {};
    }
    return m_vDisplays[index].szBsdName;
}

bool CMultiDisplayMonitors::GetSelectRect(float& x, float& y, float& width, float& height) const {
    // m_nSelectID counts from 1, and 0 means nothing is selected.
    if (m_nSelectID == 0 || m_nSelectID > m_vDisplays.size()) {
        return false;
    }
    const DISPLAY_INFO& d = m_vDisplays[m_nSelectID - 1];
    x = d.rcFrame.x;
    y = d.rcFrame.y;
    width = static_cast<float>(d.nPixelsWide);
    height = static_cast<float>(d.nPixelsHigh);
    return true;
}

void CMultiDisplayMonitors::SetSelectID(unsigned char id) {
    // Out-of-range IDs are ignored, so the selection stays valid for the current list.
    if (id >= 1 && id <= m_vDisplays.size()) {
        m_nSelectID = id;
    }
}

// Closes the open bus first. The kernel's copy is used when it holds a full block. Otherwise each
// bus is tried in turn, and the first one that answers the EDID read is kept open as
// m_pI2CConnect. Nothing is read when IsGivingUp() holds.
bool CMultiDisplayMonitors::GetEDIDInfo(uint32_t displayID, EDIDFormat& edid) {
    if (elsewhere()) {
        return handOff([&] { return GetEDIDInfo(displayID, edid); });
    }
    InterfaceClose();
    const qv::DisplayEntry* e = entryFor(displayID);
    if (!e || !m_pBackend) {
        return false;
    }
    // The kernel's copy (read at connection time) comes first; a display without one is
    // asked over its buses.
    if (e->edid.size() >= qv::kEdidBlockSize) {
        std::memcpy(edid.bytes, e->edid.data(), qv::kEdidBlockSize);
        return true;
    }
    if (IsGivingUp()) {
        return false;
    }
    const int n = m_pBackend->busCount(e->connector);
    for (int i = 0; i < n; ++i) {
        auto bus = m_pBackend->openBus(e->connector, i);
        if (!bus) {
            continue;
        }
        const uint8_t offset = 0;
        if (bus->writeRead(qv::kEdidAddress, &offset, 1, edid.bytes, sizeof edid.bytes)) {
            m_pI2CConnect = std::move(bus);
            return true;
        }
    }
    return false;
}

bool CMultiDisplayMonitors::GetEDIDInfo(EDIDFormat& edid) {
    if (elsewhere()) {
        return handOff([&] { return GetEDIDInfo(edid); });
    }
    // Needs a bus already open, even when the cached copy would answer.
    if (!m_pI2CConnect) {
        return false;
    }
    if (const qv::DisplayEntry* e = entryFor(m_CurDisplayID);
        e && e->edid.size() >= qv::kEdidBlockSize) {
        std::memcpy(edid.bytes, e->edid.data(), qv::kEdidBlockSize);
        return true;
    }
    if (IsGivingUp()) {
        return false;
    }
    const uint8_t offset = 0;
    return m_pI2CConnect->writeRead(qv::kEdidAddress, &offset, 1, edid.bytes, sizeof edid.bytes);
}

bool CMultiDisplayMonitors::GetEDIDDescription(const EDIDFormat& edid, unsigned char tag,
                                               std::string& text) {
    // Cleared first, so a failure leaves the text empty.
    text.clear();
    if (!qv::edidBlockIsValid(edid.bytes)) {
        return false;
    }
    return qv::edidDescriptorText(edid.bytes, tag, text);
}

bool CMultiDisplayMonitors::GetMonitorName(uint32_t displayID, std::string& name) {
    EDIDFormat edid;
    name.clear();
    return GetEDIDInfo(displayID, edid) && GetEDIDDescription(edid, kNameTag, name);
}

bool CMultiDisplayMonitors::GetMonitorSerial(uint32_t displayID, std::string& serial) {
    EDIDFormat edid;
    serial.clear();
    return GetEDIDInfo(displayID, edid) && GetEDIDDescription(edid, kSerialTag, serial);
}

// The ini file stores coordinates in thousandths and gamma in tenths: Red_x 640 becomes 0.640 and
// Gamma 22 becomes 2.2. Any zero fails the whole read, but the fields written before it keep their
// new values.
bool CMultiDisplayMonitors::GetPrimaryColorData(int product, DefaultPrimaryColor& color) {
    IniFileReader reader(product, m_strDataFolder);
    PrimaryColorData d;
    reader.primaryColorData(d);
    const int values[] = {d.Red_x,   d.Red_y,   d.Green_x, d.Green_y, d.Blue_x,
                          d.Blue_y,  d.White_x, d.White_y, d.Gamma};
    _CIExy* xy[] = {&color.xyRed, &color.xyGreen, &color.xyBlue, &color.xyWhite};
    for (int i = 0; i < 8; ++i) {
        if (values[i] == 0) {
            return false;
        }
        (i % 2 == 0 ? xy[i / 2]->x : xy[i / 2]->y) = values[i] / 1000.0;
    }
    if (values[8] == 0) {
        return false;
    }
    color.Gamma = values[8] / 10.0;
    return true;
}

// Opens every bus of the connector in turn. Each one that opens replaces the one held before it,
// so the last bus that opens is kept.
bool CMultiDisplayMonitors::InterfaceOpen(uint32_t displayID) {
    if (elsewhere()) {
        return handOff([&] { return InterfaceOpen(displayID); });
    }
    InterfaceClose();
    const qv::DisplayEntry* e = entryFor(displayID);
    if (!e || !m_pBackend) {
        return false;
    }
    const int n = m_pBackend->busCount(e->connector);
    for (int i = 0; i < n; ++i) {
        if (auto bus = m_pBackend->openBus(e->connector, i)) {
            m_pI2CConnect = std::move(bus);
        }
    }
    return m_pI2CConnect != nullptr;
}

void CMultiDisplayMonitors::InterfaceClose() {
    if (elsewhere()) {
        return handOff([this] { InterfaceClose(); });
    }
    m_pI2CConnect.reset();
}

void CMultiDisplayMonitors::ClearMonitorData() {
    if (elsewhere()) {
        return handOff([this] { ClearMonitorData(); });
    }
    m_mapValueCap.clear();
}

// ---------------------------------------------------------------------------------------------
// Transport

unsigned char CMultiDisplayMonitors::CalcChecksum(const unsigned char* bytes, unsigned char n) {
    // XOR of the first n bytes; 0 when n is 0.
    unsigned char x = 0;
    for (unsigned i = 0; i < n; ++i) {
        x ^= bytes[i];
    }
    return x;
}

// Waits for busFree, then writes the message with its checksum appended. For the request 51 82 01
// 10 the checksum is 0x6E ^ 0x51 ^ 0x82 ^ 0x01 ^ 0x10 = 0xAC. n is at most 254, so the frame takes
// at most 255 bytes.
bool CMultiDisplayMonitors::SendDDCCommand(const unsigned char* bytes, unsigned char n) {
    if (elsewhere()) {
        return handOff([&] { return SendDDCCommand(bytes, n); });
    }
    if (!m_pI2CConnect || n == 255 || !busFree()) {
        return false;
    }
    unsigned char buf[kReplyBuffer];
    std::memcpy(buf, bytes, n);
    buf[n] = static_cast<unsigned char>(kHostChecksumSeed ^ CalcChecksum(bytes, n));
    return m_pI2CConnect->write(qv::kDdcCiAddress, buf, n + 1u);
}

// expected is the reply length before its checksum. 0 means unknown, as for capability fragments,
// and then the whole buffer is read. The length byte must have its top bit set. L = buf[1] − 126
// counts the source and length bytes plus the data, so 0x88 gives L = 10. The checksum at buf[L]
// must equal the XOR of the first L bytes with 0x50.
bool CMultiDisplayMonitors::ReceiveDDCCommand(unsigned char* out, unsigned char expected,
                                              unsigned char& length) {
    if (elsewhere()) {
        return handOff([&] { return ReceiveDDCCommand(out, expected, length); });
    }
    if (!m_pI2CConnect || !busFree()) {
        return false;
    }
    unsigned char buf[kReplyBuffer] = {};
    const size_t toRead = expected ? expected + 1u : kReplyBuffer;
    if (!m_pI2CConnect->read(qv::kDdcCiAddress, buf, toRead)) {
        return false;
    }
    if (!(buf[1] & 0x80)) {
        return false;
    }
    const size_t L = buf[1] - 126u;
    // Keeps the checksum byte buf[L] within what was read.
    if (L >= toRead) {
        return false;
    }
    if ((CalcChecksum(buf, static_cast<unsigned char>(L)) ^ kReplyChecksumSeed) != buf[L]) {
        return false;
    }
    if (expected != 0 && L != expected) {
        return false;
    }
    // Copies the frame without its checksum.
    std::memcpy(out, buf, L);
    length = static_cast<unsigned char>(L);
    return true;
}

// reply.size() gives the expected reply length and is replaced by the received frame. Sizes that a
// single length byte cannot carry are refused before sending. The monitor gets 50 ms after the
// write and again after the read.
bool CMultiDisplayMonitors::DoDDCCommand(const std::vector<unsigned char>& request,
                                         std::vector<unsigned char>& reply) {
    if (elsewhere()) {
        return handOff([&] { return DoDDCCommand(request, reply); });
    }
    if (request.size() > 254 || reply.size() > 255) {
        return false;
    }
    if (!SendDDCCommand(request.data(), static_cast<unsigned char>(request.size()))) {
        return false;
    }
    wait(kTicksAfterWrite);
    unsigned char buf[kReplyBuffer];
    unsigned char length = 0;
    if (!ReceiveDDCCommand(buf, static_cast<unsigned char>(reply.size()), length)) {
        return false;
    }
    reply.assign(buf, buf + length);
    wait(kTicksAfterRead);
    return true;
}

bool CMultiDisplayMonitors::SendDDCRequest(const std::vector<unsigned char>& request,
                                           std::vector<unsigned char>& reply) {
    if (elsewhere()) {
        return handOff([&] { return SendDDCRequest(request, reply); });
    }
    if (!m_pI2CConnect) {
        return false;
    }
    const size_t expected = reply.size();
    for (int i = 0; i < kRequestTries; ++i) {
        // Resized on every try, because its size is what DoDDCCommand takes as the expected
        // length.
        reply.assign(expected, 0);
        if (DoDDCCommand(request, reply)) {
            return true;
        }
        if (i + 1 < kRequestTries) {
            // 100 ms between tries, none after the last, so a request can fail after five
            // transfers and four pauses.
            wait(kTicksBetweenTries);
        }
    }
    return false;
}

// 0x82 marks two data bytes, the opcode and the code. The reply's opcode and code must match: byte
// 2 is 0x02 and byte 4 is the code. result is written before the code is checked. Max and current
// are big-endian, so bytes 00 64 00 32 give max 100 and current 50. A good read is followed by a
// 200 ms wait.
bool CMultiDisplayMonitors::GetVCPFeature(unsigned char code, unsigned short& max,
                                          unsigned short& current, unsigned char& result) {
    if (elsewhere()) {
        return handOff([&] { return GetVCPFeature(code, max, current, result); });
    }
    std::vector<unsigned char> reply(kGetVcpReplyLength);
    if (!SendDDCRequest({kHostSource, 0x82, kOpGetVcp, code}, reply)) {
        return false;
    }
    // A well-framed reply to another request (a late capability fragment, say) is not a
    // value.
    if (reply.size() != kGetVcpReplyLength || reply[2] != kOpGetVcpReply) {
        return false;
    }
    result = reply[3];
    if (reply[4] != code) {
        return false;
    }
    max = static_cast<unsigned short>(reply[6] << 8 | reply[7]);
    current = static_cast<unsigned short>(reply[8] << 8 | reply[9]);
    wait(kTicksAfterGetVcp);
    return true;
}

// 0x84 marks four data bytes, with the value sent high byte first. No reply is read. Success means
// only that the write went out, followed by a 50 ms wait.
bool CMultiDisplayMonitors::SetVCPFeature(unsigned char code, unsigned short value) {
    if (elsewhere()) {
        return handOff([&] { return SetVCPFeature(code, value); });
    }
    const unsigned char msg[] = {kHostSource, 0x84, kOpSetVcp, code,
                                 static_cast<unsigned char>(value >> 8),
                                 static_cast<unsigned char>(value)};
    if (!SendDDCCommand(msg, sizeof msg)) {
        return false;
    }
    wait(kTicksAfterSetVcp);
    return true;
}

// Reads VCP 0x02 and discards its maximum.
bool CMultiDisplayMonitors::GetNewControlValue(unsigned short& value, unsigned char& result) {
    unsigned short max = 0;
    return GetVCPFeature(kNewControlValue, max, value, result);
}

bool CMultiDisplayMonitors::SetNewControlValue(unsigned short value) {
    return SetVCPFeature(kNewControlValue, value);
}

bool CMultiDisplayMonitors::SaveCurrentSettings() {
    if (elsewhere()) {
        return handOff([&] { return SaveCurrentSettings(); });
    }
    // 0x81 marks a single data byte, the save opcode.
    const unsigned char msg[] = {kHostSource, 0x81, kOpSave};
    if (!SendDDCCommand(msg, sizeof msg)) {
        return false;
    }
    wait(kTicksAfterSave);
    return true;
}

// The offset is sent big-endian. There is a 100 ms wait before the reply is read and another after
// it. The reply is read with an unknown length, since fragments vary in size.
bool CMultiDisplayMonitors::CapabilitiesRequest(unsigned short offset, unsigned char* out,
                                                unsigned char& length) {
    if (elsewhere()) {
        return handOff([&] { return CapabilitiesRequest(offset, out, length); });
    }
    const unsigned char msg[] = {kHostSource, 0x83, kOpCapabilities,
                                 static_cast<unsigned char>(offset >> 8),
                                 static_cast<unsigned char>(offset)};
    if (!SendDDCCommand(msg, sizeof msg)) {
        return false;
    }
    wait(kTicksCapabilities);
    if (!ReceiveDDCCommand(out, 0, length)) {
        return false;
    }
    wait(kTicksCapabilities);
    return true;
}

void CMultiDisplayMonitors::SetCapabilityLimits(const CapabilityLimits& limits) {
    if (elsewhere()) {
        return handOff([&] { SetCapabilityLimits(limits); });
    }
    m_capabilityLimits = limits;
}

// Always returns false, so callers can return its result directly.
bool CMultiDisplayMonitors::abandonCapabilities(std::vector<unsigned char>& text) {
    text.clear();
    // The string's length and fragmenting are the monitor's own: asking again would block
    // just as long and end the same way.
    m_bCapabilitiesUnreadable = true;
    return false;
}

// Appends fragments until one comes back with no data or the offset passes 0xFFFF. If the monitor
// sends 32 data bytes per fragment, a 153-byte string takes offsets 0, 32, 64, 96 and 128 (25
// bytes), then 153, whose empty reply ends the read: six requests in all. The fragment count and
// the budget limit the read. A read interrupted by IsGivingUp resumes from m_capabilityProgress.
bool CMultiDisplayMonitors::GetCapabilities(std::vector<unsigned char>& text) {
    if (elsewhere()) {
        return handOff([&] { return GetCapabilities(text); });
    }
    text.clear();
    if (m_bCapabilitiesUnreadable) {
        return false;
    }
    const auto clock = qv::Sleeper::instance();
    // A read that gave way part-way goes on where it stopped, its time so far counted.
    CapabilityProgress progress = std::exchange(m_capabilityProgress, {});
    text = std::move(progress.text);
    // The start is moved back by the time already spent, so the budget covers every part of a
    // resumed read.
    const auto start = clock->now() - progress.spent;
    // A fragment that could not end within the budget is not asked for.
    const auto fragmentWaits = qv::Sleeper::ticksToDuration(2 * kTicksCapabilities);
    unsigned long offset = progress.offset;
    for (int fragments = progress.fragments;; ++fragments) {
        if (fragments >= m_capabilityLimits.maxFragments ||
            clock->now() - start + fragmentWaits > m_capabilityLimits.budget) {
            return abandonCapabilities(text);
        }
        unsigned char buf[kReplyBuffer];
        unsigned char L = 0;
        // Only the low 16 bits go out. Any offset past 0xFFFF has already ended the read.
        const auto requested = static_cast<unsigned short>(offset & 0xFFFF);
        // A null message or a reply to something else is not the end of the string: taking
        // it as one would hand a truncated string to the parser as if it were whole.
        if (!CapabilitiesRequest(requested, buf, L) || L < kFragmentHeader ||
            buf[2] != kOpCapabilitiesReply || (buf[3] << 8 | buf[4]) != requested) {
            // A first fragment that does not come says nothing of the string (the monitor may
            // be busy or off); a string that breaks off part-way would be read as far again
            // at every retry and break off again. One whose reading was given up says nothing
            // either: the fragments read so far are kept for the next read.
            if (fragments > 0 && !IsGivingUp()) {
                return abandonCapabilities(text);
            }
            if (fragments > 0) {
                // The offset and count are saved at the fragment that failed, so the next read
                // asks for it again.
                m_capabilityProgress = {std::move(text), offset, fragments, clock->now() - start};
            }
            text.clear();
            return false;
        }
        text.insert(text.end(), buf + kFragmentHeader, buf + L);
        // Checked after each append, so the text can pass maxBytes by at most one fragment before
        // the read is dropped.
        if (text.size() > m_capabilityLimits.maxBytes) {
            return abandonCapabilities(text);
        }
        // The next offset is the total number of data bytes received so far.
        offset += L - kFragmentHeader;
        if (offset > 0xFFFF || L == kFragmentHeader) {
            return true;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Controls

bool CMultiDisplayMonitors::GetOpCode(OperationItem item, unsigned char& code) {
    // Items without a row return false and leave code untouched.
    for (const auto& row : op_tbl) {
        if (row.item == item) {
            code = row.code;
            return true;
        }
    }
    return false;
}

// Consults the cache alone and never the bus.
bool CMultiDisplayMonitors::CachedRange(unsigned char code, CValueCap& cap) const {
    if (elsewhere()) {
        return handOff([&] { return CachedRange(code, cap); });
    }
    auto it = m_mapValueCap.find(code);
    if (it == m_mapValueCap.end()) {
        return false;
    }
    cap = it->second;
    return true;
}

// On a cache miss the code is read once and its range cached, with min always 0. A failed read
// sets both outputs to 0.
bool CMultiDisplayMonitors::GetMaxMin(unsigned char code, unsigned short& max,
                                      unsigned short& min) {
    if (elsewhere()) {
        return handOff([&] { return GetMaxMin(code, max, min); });
    }
    auto it = m_mapValueCap.find(code);
    if (it == m_mapValueCap.end()) {
        unsigned short m = 0, cur = 0;
        unsigned char result = 0;
        if (!GetVCPFeature(code, m, cur, result)) {
            max = min = 0;
            return false;
        }
        it = m_mapValueCap.emplace(code, CValueCap{m, 0, cur, cur, false}).first;
    }
    max = it->second.nMax;
    min = it->second.nMin;
    return true;
}

bool CMultiDisplayMonitors::GetValue(unsigned char code, unsigned short& max,
                                     unsigned short& current) {
    if (elsewhere()) {
        return handOff([&] { return GetValue(code, max, current); });
    }
    unsigned char result = 0;
    if (!GetVCPFeature(code, max, current, result)) {
        return false;
    }
    // emplace leaves an existing entry alone. The cached range keeps its first read, while current
    // is returned fresh every time.
    m_mapValueCap.emplace(code, CValueCap{max, 0, current, current, false});
    return true;
}

// A value outside the cached range is refused without sending anything: with max 100, 101 is
// refused. The settle wait runs whether or not the write succeeds. The cached current value
// changes only on success.
bool CMultiDisplayMonitors::SetValue(unsigned char code, unsigned short value, long ticks) {
    if (elsewhere()) {
        return handOff([&] { return SetValue(code, value, ticks); });
    }
    auto it = m_mapValueCap.find(code);
    if (it == m_mapValueCap.end()) {
        unsigned short m = 0, cur = 0;
        unsigned char result = 0;
        if (!GetVCPFeature(code, m, cur, result)) {
            return false;
        }
        it = m_mapValueCap.emplace(code, CValueCap{m, 0, cur, cur, false}).first;
    }
    if (value < it->second.nMin || value > it->second.nMax) {
        return false;
    }
    const bool ok = SetVCPFeature(code, value);
    wait(ticks);
    if (ok) {
        it->second.bChanged = true;
        it->second.nCurrent = value;
    }
    return ok;
}

// Needs an open bus. There are up to five reads with 100 ms after each, plus 100 ms more after a
// success, so a first-try success adds 200 ms to the transfer's own waits.
bool CMultiDisplayMonitors::GetCurValue(OperationItem item, unsigned short& value) {
    if (elsewhere()) {
        return handOff([&] { return GetCurValue(item, value); });
    }
    unsigned char code = 0;
    if (!GetOpCode(item, code) || !m_pI2CConnect) {
        return false;
    }
    bool ok = false;
    for (int i = 0; i < kCurValueTries; ++i) {
        unsigned short max = 0;
        ok = GetValue(code, max, value);
        sleepMs(kCurValueSleepMs);
        if (ok) {
            sleepMs(kCurValueSleepMs);
            break;
        }
    }
    return ok;
}

// Writes through SetVCPFeature directly, so neither the cached range nor the cached current value
// is used or updated.
bool CMultiDisplayMonitors::SetCurValue(OperationItem item, unsigned short& value) {
    if (elsewhere()) {
        return handOff([&] { return SetCurValue(item, value); });
    }
    unsigned char code = 0;
    if (!GetOpCode(item, code) || !m_pI2CConnect) {
        return false;
    }
    bool ok = false;
    for (int i = 0; i < kCurValueTries; ++i) {
        ok = SetVCPFeature(code, value);
        sleepMs(kCurValueSleepMs);
        if (ok) {
            sleepMs(kCurValueSleepMs);
            break;
        }
    }
    return ok;
}

// Brightness is the probe: one retry after 100 ms. A success also caches the brightness range.
bool CMultiDisplayMonitors::CheckDDC() {
    if (elsewhere()) {
        return handOff([&] { return CheckDDC(); });
    }
    unsigned short max = 0, cur = 0;
    if (!m_pI2CConnect) {
        return false;
    }
    if (GetValue(kBrightness, max, cur)) {
        return true;
    }
    sleepMs(kCheckDdcSleepMs);
    return GetValue(kBrightness, max, cur);
}

bool CMultiDisplayMonitors::currentGet(unsigned char code, unsigned short& v) {
    unsigned short max = 0;
    return GetValue(code, max, v);
}

bool CMultiDisplayMonitors::rangeGet(unsigned char code, unsigned short& max,
                                     unsigned short& min) {
    return GetMaxMin(code, max, min);
}

bool CMultiDisplayMonitors::colorPresetWrite(unsigned short value, long ticks) {
    if (elsewhere()) {
        return handOff([&] { return colorPresetWrite(value, ticks); });
    }
    // Stops at a refused or failed preset write, before touching brightness.
    if (!SetValue(kColorPreset, value, ticks)) {
        return false;
    }
    if (m_bColorTempBugDisplay) {
        // Writing back a brightness the monitor did not report would change the picture.
        unsigned short brightness = 0;
        if (GetCurValue(OP_BRIGHTNESS, brightness)) {
            SetCurValue(OP_BRIGHTNESS, brightness);
        }
    }
    // True once the preset is written, whether or not the brightness rewrite succeeded.
    return true;
}

bool CMultiDisplayMonitors::GetBrightness(unsigned short& v) { return currentGet(kBrightness, v); }
bool CMultiDisplayMonitors::GetContrast(unsigned short& v) { return currentGet(kContrast, v); }
// Colour temperature and colour selection both read VCP 0x14.
bool CMultiDisplayMonitors::GetColorTemperature(unsigned short& v) { return currentGet(kColorPreset, v); }
bool CMultiDisplayMonitors::GetColorSelectValue(unsigned short& v) { return currentGet(kColorPreset, v); }
bool CMultiDisplayMonitors::GetRGain(unsigned short& v) { return currentGet(kRedGain, v); }
bool CMultiDisplayMonitors::GetGGain(unsigned short& v) { return currentGet(kGreenGain, v); }
bool CMultiDisplayMonitors::GetBGain(unsigned short& v) { return currentGet(kBlueGain, v); }
bool CMultiDisplayMonitors::GetRBias(unsigned short& v) { return currentGet(kRedBias, v); }
bool CMultiDisplayMonitors::GetGBias(unsigned short& v) { return currentGet(kGreenBias, v); }
bool CMultiDisplayMonitors::GetBBias(unsigned short& v) { return currentGet(kBlueBias, v); }
bool CMultiDisplayMonitors::GetNCMHueRed(unsigned short& v) { return currentGet(kHueRed, v); }
bool CMultiDisplayMonitors::GetNCMHueYellow(unsigned short& v) { return currentGet(kHueYellow, v); }
bool CMultiDisplayMonitors::GetNCMHueGreen(unsigned short& v) { return currentGet(kHueGreen, v); }
bool CMultiDisplayMonitors::GetNCMHueCyan(unsigned short& v) { return currentGet(kHueCyan, v); }
bool CMultiDisplayMonitors::GetNCMHueBlue(unsigned short& v) { return currentGet(kHueBlue, v); }
bool CMultiDisplayMonitors::GetNCMHueMagenta(unsigned short& v) { return currentGet(kHueMagenta, v); }

// The arguments come back as max, then min.
bool CMultiDisplayMonitors::GetBrightnessRange(unsigned short& a, unsigned short& b) { return rangeGet(kBrightness, a, b); }
bool CMultiDisplayMonitors::GetContrastRange(unsigned short& a, unsigned short& b) { return rangeGet(kContrast, a, b); }
bool CMultiDisplayMonitors::GetColorTemperatureRange(unsigned short& a, unsigned short& b) { return rangeGet(kColorPreset, a, b); }
bool CMultiDisplayMonitors::GetColorSelectRange(unsigned short& a, unsigned short& b) { return rangeGet(kColorPreset, a, b); }
bool CMultiDisplayMonitors::GetRGainRange(unsigned short& a, unsigned short& b) { return rangeGet(kRedGain, a, b); }
bool CMultiDisplayMonitors::GetGGainRange(unsigned short& a, unsigned short& b) { return rangeGet(kGreenGain, a, b); }
bool CMultiDisplayMonitors::GetBGainRange(unsigned short& a, unsigned short& b) { return rangeGet(kBlueGain, a, b); }
bool CMultiDisplayMonitors::GetRBiasRange(unsigned short& a, unsigned short& b) { return rangeGet(kRedBias, a, b); }
bool CMultiDisplayMonitors::GetGBiasRange(unsigned short& a, unsigned short& b) { return rangeGet(kGreenBias, a, b); }
bool CMultiDisplayMonitors::GetBBiasRange(unsigned short& a, unsigned short& b) { return rangeGet(kBlueBias, a, b); }
bool CMultiDisplayMonitors::GetNCMHueRedRange(unsigned short& a, unsigned short& b) { return rangeGet(kHueRed, a, b); }
bool CMultiDisplayMonitors::GetNCMHueYellowRange(unsigned short& a, unsigned short& b) { return rangeGet(kHueYellow, a, b); }
bool CMultiDisplayMonitors::GetNCMHueGreenRange(unsigned short& a, unsigned short& b) { return rangeGet(kHueGreen, a, b); }
bool CMultiDisplayMonitors::GetNCMHueCyanRange(unsigned short& a, unsigned short& b) { return rangeGet(kHueCyan, a, b); }
bool CMultiDisplayMonitors::GetNCMHueBlueRange(unsigned short& a, unsigned short& b) { return rangeGet(kHueBlue, a, b); }
bool CMultiDisplayMonitors::GetNCMHueMagentaRange(unsigned short& a, unsigned short& b) { return rangeGet(kHueMagenta, a, b); }

// Each setter passes its own settle time: brightness 300 ms, contrast 500 ms, and 100 ms for gain,
// bias and hue.
bool CMultiDisplayMonitors::SetBrightness(unsigned short v) { return SetValue(kBrightness, v, kTicksBrightness); }
bool CMultiDisplayMonitors::SetContrast(unsigned short v) { return SetValue(kContrast, v, kTicksContrast); }
// Both preset setters write VCP 0x14 and differ only in their wait, 6 against 30 ticks.
bool CMultiDisplayMonitors::SetColorTemperature(const unsigned short& v) { return colorPresetWrite(v, kTicksColorTemperature); }
bool CMultiDisplayMonitors::SetColorSelectValue(unsigned short v) { return colorPresetWrite(v, kTicksColorSelect); }
bool CMultiDisplayMonitors::SetRGain(unsigned short v) { return SetValue(kRedGain, v, kTicksGainBiasHue); }
bool CMultiDisplayMonitors::SetGGain(unsigned short v) { return SetValue(kGreenGain, v, kTicksGainBiasHue); }
bool CMultiDisplayMonitors::SetBGain(unsigned short v) { return SetValue(kBlueGain, v, kTicksGainBiasHue); }
bool CMultiDisplayMonitors::SetRBias(unsigned short v) { return SetValue(kRedBias, v, kTicksGainBiasHue); }
bool CMultiDisplayMonitors::SetGBias(unsigned short v) { return SetValue(kGreenBias, v, kTicksGainBiasHue); }
bool CMultiDisplayMonitors::SetBBias(unsigned short v) { return SetValue(kBlueBias, v, kTicksGainBiasHue); }
bool CMultiDisplayMonitors::SetNCMHueRed(unsigned short v) { return SetValue(kHueRed, v, kTicksGainBiasHue); }
bool CMultiDisplayMonitors::SetNCMHueYellow(unsigned short v) { return SetValue(kHueYellow, v, kTicksGainBiasHue); }
bool CMultiDisplayMonitors::SetNCMHueGreen(unsigned short v) { return SetValue(kHueGreen, v, kTicksGainBiasHue); }
bool CMultiDisplayMonitors::SetNCMHueCyan(unsigned short v) { return SetValue(kHueCyan, v, kTicksGainBiasHue); }
bool CMultiDisplayMonitors::SetNCMHueBlue(unsigned short v) { return SetValue(kHueBlue, v, kTicksGainBiasHue); }
bool CMultiDisplayMonitors::SetNCMHueMagenta(unsigned short v) { return SetValue(kHueMagenta, v, kTicksGainBiasHue); }

// Needs primary-colour data and at least three maximum gains. The white point, the target and the
// three primaries are turned into XYZ, and primaryLuminances supplies one luminance per primary.
// The scaled primaries and the target go to solveColumns3, whose v holds one drive per channel.
// Each drive becomes a gain through the model's gamma and the channel's maximum gain. Results are
// appended to gains, which is not cleared first.
bool CMultiDisplayMonitors::GetDisplayRGBGainDefault(const _CIExy& target,
                                                     std::vector<unsigned short>& gains,
                                                     unsigned short limit,
                                                     const std::vector<unsigned short>& maxGains) {
    if (!m_bHasPrimaryColor || maxGains.size() < 3) {
        return false;
    }
    const DefaultPrimaryColor& p = m_PrimaryColor;
    double white[3], Y[3], cr[3], cg[3], cb[3], t[3], v[3];
    if (!chromaticityToXYZ(p.xyWhite, white) || !chromaticityToXYZ(target, t) ||
        !chromaticityToXYZ(p.xyRed, cr) || !chromaticityToXYZ(p.xyGreen, cg) ||
        !chromaticityToXYZ(p.xyBlue, cb) ||
        !primaryLuminances(p.xyRed, p.xyGreen, p.xyBlue, white, Y)) {
        return false;
    }
    // Each primary's XYZ is scaled by its own luminance Y[i] before solving.
    for (int i = 0; i < 3; ++i) {
        cr[i] *= Y[0];
        cg[i] *= Y[1];
        cb[i] *= Y[2];
    }
    if (!solveColumns3(cr, cg, cb, t, v)) {
        return false;
    }
    long g[3];
    for (int i = 0; i < 3; ++i) {
        // The drive of the model's own white is 1 only to within rounding; a millionth of a
        // step keeps 254.99999... from truncating to 254.
        const double drive =
            v[i] >= 0 ? std::pow(v[i], 1.0 / p.Gamma) * maxGains[i] + kGainRounding : 0.0;
        // A non-finite result becomes 0, and the rest are clamped to 0…65535 before truncation.
        g[i] = std::isfinite(drive) ? static_cast<long>(std::clamp(drive, 0.0, 65535.0)) : 0;
    }
    const long m = std::max({g[0], g[1], g[2]});
    // A limit of 0 means the smallest of the three maximum gains.
    const long L = limit ? limit : std::min({maxGains[0], maxGains[1], maxGains[2]});
    // When the highest gain exceeds the limit, all three drop by the same amount, none below 0, so
    // their differences are kept. With limit 250, gains 255, 240 and 230 become 250, 235 and 225.
    if (L < m) {
        for (long& x : g) {
            x = std::max(0L, x - (m - L));
        }
    }
    for (long x : g) {
        gains.push_back(static_cast<unsigned short>(x));
    }
    return true;
}
