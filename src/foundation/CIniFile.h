#pragma once

#include "platform/SettingsFile.h"
#include "platform/plist/PlistValue.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Sections of keys, each read with a default, stored as an old-style property list: one top
// dictionary from section name to a dictionary from key to value. Every read parses the
// file again (unless a ReadScope or a batch holds its parse); every write reads, changes one
// key and replaces the whole file by a safe save.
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
    // While a scope lives, every CIniFile of the same thread on its path reads from the one
    // parse the scope made, so loading all stage documents from a parameter file, or the
    // same file for every image of a batch, parses it once. Writes through a CIniFile to the
    // path make the scope read the file again at its next use. A CIniFile's batch begun in a
    // scope must end before the scope does.
    class ReadScope {
    public:
        explicit ReadScope(std::string path);
        ~ReadScope();
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

        qv::SettingsFileState State();
        const qv::PlistDict& Top();

    private:
        friend class CIniFile;
        void refresh();

        std::string m_path;
        bool m_fresh = false;
        qv::SettingsFileState m_state = qv::SettingsFileState::Missing;
        qv::PlistDict m_top;
        ReadScope* m_outer;
    };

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
    // What the open batch found at the path: Damaged and Unreadable both read as empty.
    qv::SettingsFileState BatchState() const { return m_batchState; }

    // Hands the key names of a section to visit one by one in byte order, without a copy of
    // them all; none when the file or the section is missing. False when memory ran out on
    // the way (in the read or in visit).
    bool ForEachKey(std::string_view section, const std::function<void(const std::string&)>& visit);

    const std::string& GetPath() const { return m_path; }

private:
    qv::SettingsFileState load(qv::PlistDict& top) const;
    // The scope of this thread on m_path, if any.
    ReadScope* scope() const;
    // What reads look into: the batch's dictionary or the scope's.
    const qv::PlistDict* readView(qv::PlistDict& fresh) const;
    const qv::PlistDict& batchTop() const { return m_batchView ? *m_batchView : m_batch; }
    void markWritten() const;
    // The value at section/key in the batch, the scope or a fresh read into fresh; null when
    // missing. Reads take what they need from it in place: a copy of a whole value could
    // double what a large file takes.
    const qv::PlistValue* find(std::string_view section, std::string_view key,
                               qv::PlistDict& fresh) const;
    int write(std::string_view section, std::string_view key, qv::PlistValue value);

    std::string m_path;
    bool m_cache = false; // no operation reads it
    bool m_inBatch = false;
    qv::SettingsFileState m_batchState = qv::SettingsFileState::Unreadable;
    qv::PlistDict m_batch;
    // The scope's dictionary a batch reads until its first write copies it into m_batch; null
    // when the batch holds its own.
    const qv::PlistDict* m_batchView = nullptr;
};
