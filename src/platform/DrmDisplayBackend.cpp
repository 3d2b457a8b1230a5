/*
 * Lists the displays attached to DRM connectors and keeps the one display backend the process
 * uses. The backend is made on first use: a simulated one when an environment variable names a
 * display file, otherwise a DrmDisplayBackend. displays() scans the sysfs root for connected card
 * connectors and sorts them by card, then by connector name with numbers compared by value. It
 * takes each EDID from the connector's sysfs file, or else reads it over the connector's I2C
 * buses, and then hashes an identity for every entry. busNames is listed again on each busCount
 * and openBus call.
 */
#include "platform/DisplayBackend.h"

#include "platform/Edid.h"
#include "platform/ReadFile.h"
#include "platform/SimulatedDisplays.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace qv {

namespace {

// Sysfs "edid" files hold the base block and its extensions; more than this is not an EDID.
constexpr size_t kMaxEdidFile = 32768;

// Splits a name such as "card1-DP-2" into card 1 and connector "DP-2". The outputs are written
// only when the name matches.
bool parseCardConnector(const std::string& name, long& card, std::string& connector) {
    if (name.rfind("card", 0) != 0) {
        return false;
    }
    size_t i = 4;
    size_t start = i;
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) {
        ++i;
    }
    // One to six digits keep strtol within the range of long. A '-' and at least one more
    // character must follow the digits, so a bare "card0" and "card0-" are rejected.
    if (i == start || i - start > 6 || i >= name.size() || name[i] != '-' || i + 1 >= name.size()) {
        return false;
    }
    card = std::strtol(name.substr(start, i - start).c_str(), nullptr, 10);
    connector = name.substr(i + 1);
    return true;
}

// "DP-2" before "DP-10": digit runs compare by value.
bool naturalLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i]));
        const bool db = std::isdigit(static_cast<unsigned char>(b[j]));
        if (da && db) {
            size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            // Leading zeros are stripped, so "007" equals "7". After that, a longer digit string
            // is the larger number, and equal lengths compare as text. Example: "10" against "2"
            // has size 2 > 1, so "2" sorts first, and no integer conversion can overflow.
            std::string na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
            na.erase(0, std::min(na.find_first_not_of('0'), na.size()));
            nb.erase(0, std::min(nb.find_first_not_of('0'), nb.size()));
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When everything so far matched, the string with fewer characters left sorts first. Equal
    // remainders give false, as a strict ordering needs.
    return a.size() - i < b.size() - j;
}

bool isBusName(const std::string& name) {
    // Accepts "i2c-" followed by one to six digits and nothing else.
    if (name.rfind("i2c-", 0) != 0 || name.size() == 4 || name.size() > 10) {
        return false;
    }
    return std::all_of(name.begin() + 4, name.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.pop_back();
    }
    return s;
}

// The std::atomic<shared_ptr> lets instance and setInstance run on different threads without a
// separate lock.
std::atomic<std::shared_ptr<DisplayBackend>>& slot() {
    static std::atomic<std::shared_ptr<DisplayBackend>> s;
    return s;
}

// The simulated backend is returned even when its file fails to load, so a bad file lists no
// displays instead of falling back to the real ones.
std::shared_ptr<DisplayBackend> makeDefaultBackend() {
    const char* file = std::getenv("QUORVEL_DISPLAYS");
    if (file && *file) {
        auto sim = std::make_shared<SimulatedDisplayBackend>();
        sim->loadFile(file);
        if (sim->error().empty()) {
            std::fprintf(stderr, "Quorvel!2: simulated displays from %s\n", file);
        } else {
            std::fprintf(stderr, "Quorvel!2: simulated displays from %s: %s; no display listed\n",
                         file, sim->error().c_str());
        }
        return sim;
    }
    return std::make_shared<DrmDisplayBackend>();
}

} // namespace

std::shared_ptr<DisplayBackend> DisplayBackend::instance() {
    auto b = slot().load();
    if (!b) {
        // Two threads that both find the slot empty may each build a backend. compare_exchange
        // installs only the first; the other gets the installed one through expected, which is
        // filled on failure, and its own is discarded.
        auto made = makeDefaultBackend();
        std::shared_ptr<DisplayBackend> expected;
        if (slot().compare_exchange_strong(expected, made)) {
            return made;
        }
        return expected;
    }
    return b;
}

void DisplayBackend::setInstance(std::shared_ptr<DisplayBackend> backend) {
    // Later instance calls see the new backend. Holders of the old shared_ptr keep it alive.
    slot().store(std::move(backend));
}

// Returns the first 128 bytes read from the EDID address, after writing offset 0, on the
// connector's first bus that opens and answers; empty when none does. The block is not validated
// here.
std::vector<uint8_t> readEdidOverBuses(DisplayBackend& backend, const std::string& connector) {
    const int n = backend.busCount(connector);
    for (int i = 0; i < n; ++i) {
        auto bus = backend.openBus(connector, i);
        if (!bus) {
            continue;
        }
        const uint8_t offset = 0;
        std::vector<uint8_t> block(kEdidBlockSize, 0);
        if (bus->writeRead(kEdidAddress, &offset, 1, block.data(), block.size())) {
            return block;
        }
    }
    return {};
}

void assignDisplayIdentities(std::vector<DisplayEntry>& entries) {
    // EDIDs are counted first, so only displays that share an identical EDID mix the connector
    // into their hash. Two identical monitors on DP-1 and DP-2 get a count of 2 and differ by
    // connector, while a lone monitor keeps its identity on any port.
    std::map<std::vector<uint8_t>, int> seen;
    for (const auto& e : entries) {
        if (!e.edid.empty()) {
            ++seen[e.edid];
        }
    }
    for (auto& e : entries) {
        // Fewer than 128 bytes means no EDID was read, so the identity is the connector alone.
        if (e.edid.size() < kEdidBlockSize) {
            e.id = displayIdentity(nullptr, {}, e.connector, true);
            continue;
        }
        std::string serial;
        // The serial text is taken only from a block that passes the header and checksum test;
        // otherwise the hash covers bytes 8-17 and an empty serial.
        if (edidBlockIsValid(e.edid.data())) {
            edidDescriptorText(e.edid.data(), 0xFF, serial);
        }
        e.id = displayIdentity(e.edid.data(), serial, e.connector, seen[e.edid] > 1);
    }
}

DrmDisplayBackend::DrmDisplayBackend(std::string sysRoot, std::string devRoot)
    : m_sysRoot(std::move(sysRoot)), m_devRoot(std::move(devRoot)) {}

std::vector<DisplayEntry> DrmDisplayBackend::displays() {
    struct Found {
        long card;
        std::string connector;
        std::string name;
    };
    std::vector<Found> found;
    std::error_code ec;
    // An error opening or advancing the directory ends the scan quietly with whatever was found so
    // far.
    for (fs::directory_iterator it(m_sysRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        Found f;
        if (!parseCardConnector(name, f.card, f.connector)) {
            continue;
        }
        std::string status;
        // The status is read up to 64 bytes and its trailing newline trimmed. Any value but
        // "connected", or an unreadable file, skips the connector.
        if (readWholeFile((it->path() / "status").string(), status, 64) != ReadFileResult::Ok ||
            trimmed(status) != "connected") {
            continue;
        }
        f.name = name;
        found.push_back(std::move(f));
    }
    // Gives, for example, card0-DP-2, card0-DP-10, card1-HDMI-A-1.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.card != b.card) return a.card < b.card;
        return naturalLess(a.connector, b.connector);
    });

    std::vector<DisplayEntry> out;
    for (const auto& f : found) {
        DisplayEntry e;
        e.connector = f.name;
        std::string edid;
        if (readWholeFile(m_sysRoot + "/" + f.name + "/edid", edid, kMaxEdidFile) ==
                ReadFileResult::Ok &&
            edid.size() >= kEdidBlockSize) {
            // Only the base block is kept even when the file carries extensions. A short or
            // unreadable file falls back to the I2C buses.
            e.edid.assign(edid.begin(), edid.begin() + kEdidBlockSize);
        } else {
            e.edid = readEdidOverBuses(*this, f.name);
        }
        out.push_back(std::move(e));
    }
    assignDisplayIdentities(out);
    return out;
}

std::vector<std::string> DrmDisplayBackend::busNames(const std::string& connector) const {
    std::vector<std::string> names;
    // Rejecting '/' and the dot names keeps the path built below one level under m_sysRoot.
    if (connector.find('/') != std::string::npos || connector == "." || connector == "..") {
        return names;
    }
    const fs::path dir = fs::path(m_sysRoot) / connector;
    std::error_code ec;
    // The bus the ddc link points to comes first. Then come the connector directory's own i2c-N
    // entries in natural order, skipping one already listed, e.g. ddc to i2c-7 with own i2c-3 and
    // i2c-7 gives i2c-7, i2c-3.
    const fs::path ddc = fs::read_symlink(dir / "ddc", ec);
    if (!ec) {
        const std::string n = ddc.filename().string();
        if (isBusName(n)) {
            names.push_back(n);
        }
    }
    std::vector<std::string> own;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        if (isBusName(n)) {
            own.push_back(n);
        }
    }
    std::sort(own.begin(), own.end(), naturalLess);
    for (auto& n : own) {
        if (std::find(names.begin(), names.end(), n) == names.end()) {
            names.push_back(std::move(n));
        }
    }
    return names;
}

int DrmDisplayBackend::busCount(const std::string& connector) {
    // Each call lists the buses anew, as openBus does, so index i names the i-th bus of the
    // listing at that moment.
    return static_cast<int>(busNames(connector).size());
}

std::unique_ptr<I2CBus> DrmDisplayBackend::openBus(const std::string& connector, int index) {
    const auto names = busNames(connector);
    if (index < 0 || index >= static_cast<int>(names.size())) {
        return nullptr;
    }
    // Returns null when the index is out of range, so a negative or stale index opens nothing.
    return LinuxI2CBus::open(m_devRoot + "/" + names[index]);
}

} // namespace qv
