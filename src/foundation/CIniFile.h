#pragma once

#include "platform/SettingsFile.h"
#include "platform/plist/PlistValue.h"

#include <string>
#include <string_view>
#include <vector>

// Sections of keys, each read with a default, stored as an old-style property list: one top
// dictionary from section name to a dictionary from key to value. Every read parses the
// file again; every write reads, changes one key and replaces the whole file by a safe save.
//
// Many writes can share one parse and one save: BeginBatch() reads the file once, the
// writes that follow (and reads, which see them) work on that copy, and CommitBatch() saves
// it, giving the same file as the same writes made one by one.
//
// A file that exists but is not a property list whose top level is a dictionary reads as
// defaults and is kept beside before a write replaces it; one that cannot be read is never
// overwritten (see SettingsFile.h). A file too large or too deep to hold reads as defaults
// and takes no writes; no allocation failure leaves an operation. One object is used by one
// thread at a time; results are returned by value, so nothing is shared between threads.
class CIniFile {
public:
    explicit CIniFile(std::string path);
    virtual ~CIniFile();

    // The default when the file, the section or the key is missing; otherwise the leading
    // integer of the value (0 when there is none, saturated at the int limits).
    int ReadInt(std::string_view section, std::string_view key, int def);
    // As above, and the default also when the value lies outside min ... max.
    int ReadInt(std::string_view section, std::string_view key, int def, int min, int max);
    // The leading number of the value, 0 when there is none.
    double ReadDouble(std::string_view section, std::string_view key, double def);
    // The whole value; the default when the file, section or key is missing or the value is
    // not a string. A null default reads as the empty string.
    std::string ReadString(std::string_view section, std::string_view key, const char* def);
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def);
    // out = the stored array's values; true only when their count equals def's size,
    // otherwise out = def and false.
    bool ReadDoubleVector(std::string_view section, std::string_view key,
                          const std::vector<double>& def, std::vector<double>& out);

    // 1 once the value is in the file (or in the open batch), 0 when nothing was written:
    // the file exists but cannot be read, the section holds something other than keys, or
    // the save failed.
    int WriteInt(std::string_view section, std::string_view key, int value);
    int WriteDouble(std::string_view section, std::string_view key, double value);
    int WriteString(std::string_view section, std::string_view key, std::string_view value);
    int WriteDoubleVector(std::string_view section, std::string_view key,
                          const std::vector<double>& values);

    // There is no write cache outside a batch: these do nothing.
    void FlushWriteCache() {}
    void FlushWriteCache(const char* /*path*/) {}

    // Starts a batch; false when the file exists but cannot be read, in which case the
    // batch's writes give 0 and CommitBatch() leaves the file alone.
    bool BeginBatch();
    // Saves the batch's result in one safe save and ends the batch; 1 on success.
    int CommitBatch();
    // Ends the batch without saving.
    void CancelBatch();
    bool InBatch() const { return m_inBatch; }

    const std::string& GetPath() const { return m_path; }

private:
    qv::SettingsFileState load(qv::PlistDict& top) const;
    // The value at section/key from the batch or from a fresh read; false when missing.
    bool lookup(std::string_view section, std::string_view key, qv::PlistValue& out) const;
    int write(std::string_view section, std::string_view key, qv::PlistValue value);

    std::string m_path;
    bool m_cache = false; // no operation reads it
    bool m_inBatch = false;
    qv::SettingsFileState m_batchState = qv::SettingsFileState::Unreadable;
    qv::PlistDict m_batch;
};
