// Reads one property-list file under the counting heap: what readPlistFile and the user
// defaults take at their peak.
#include "platform/UserDefaults.h"
#include "platform/plist/PlistText.h"
#include "support/probes/CountingHeap.h"

int main(int argc, char** argv) {
    std::map<std::string, qv::test::ProbeOperation> operations;
    operations["plist"] = [](const std::string& path) -> std::string {
        qv::PlistValue value;
        switch (qv::readPlistFile(path, value)) {
        case qv::PlistFileStatus::Ok:
            return "read";
        case qv::PlistFileStatus::Unreadable:
            return "refused";
        case qv::PlistFileStatus::Invalid:
            return "invalid";
        case qv::PlistFileStatus::Missing:
            break;
        }
        return "missing";
    };
    // Every typed read of key "A", whatever it holds.
    operations["defaults"] = [](const std::string& path) -> std::string {
        qv::UserDefaults defaults(path);
        const bool present = defaults.contains("A");
        defaults.getString("A");
        defaults.getInt("A");
        defaults.getDouble("A");
        defaults.getBool("A");
        defaults.getStringArray("A");
        return present ? "read" : "refused";
    };
    return qv::test::runProbe(argc, argv, operations);
}
