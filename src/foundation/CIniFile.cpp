/*
 * Reads and writes sectioned keys in a property-list settings file. Every read goes through
 * readView, which takes an open batch's dictionary first, then the innermost ReadScope of this
 * thread on the same path, and otherwise a fresh parse into a local that the caller owns.
 * ReadScopes form a per-thread stack linked through m_outer: the constructor pushes and the
 * destructor pops, so they must be destroyed in reverse order of creation. write edits either the
 * batch copy or a fresh parse, saves, and marks same-path scopes stale so they parse again. Each
 * public entry catches bad_alloc and returns its failure value.
 */
#include "foundation/CIniFile.h"

#include "platform/NumberText.h"
#include "platform/SettingsFile.h"

#include <new>

using qv::leadingDouble;
using qv::leadingInt;

namespace {

thread_local CIniFile::ReadScope* t_innermostScope = nullptr;

} // namespace

CIniFile::ReadScope::ReadScope(std::string path)
    : m_path(std::move(path)), m_outer(t_innermostScope) {
    // Pushes this scope; readers search from here outward.
    t_innermostScope = this;
}

CIniFile::ReadScope::~ReadScope() {
    // Restores the outer scope, which is correct only when scopes end in reverse order of
    // creation, as block-scoped objects do.
    t_innermostScope = m_outer;
}

void CIniFile::ReadScope::refresh() {
    // The parse is lazy: it runs at the first State or Top, and again after markWritten clears
    // m_fresh.
    if (!m_fresh) {
        try {
            m_state = qv::readSettingsFile(m_path, m_top);
        } catch (const std::bad_alloc&) {
            // A partial parse is dropped and the state set to Unreadable, so readers get defaults
            // and a batch begun in this scope refuses writes. m_fresh still becomes true, so there
            // is no retry until a write.
            m_top.clear();
            m_state = qv::SettingsFileState::Unreadable;
        }
        m_fresh = true;
    }
}

qv::SettingsFileState CIniFile::ReadScope::State() {
    refresh();
    return m_state;
}

const qv::PlistDict& CIniFile::ReadScope::Top() {
    refresh();
    return m_top;
}

CIniFile::CIniFile(std::string path) : m_path(std::move(path)) {
    (void)m_cache;
}

CIniFile::~CIniFile() = default;

CIniFile::ReadScope* CIniFile::scope() const {
    // The innermost match wins when nested scopes share a path.
    for (ReadScope* s = t_innermostScope; s; s = s->m_outer) {
        if (s->m_path == m_path) {
            return s;
        }
    }
    return nullptr;
}

qv::SettingsFileState CIniFile::load(qv::PlistDict& top) const {
    return qv::readSettingsFile(m_path, top);
}

const qv::PlistDict* CIniFile::readView(qv::PlistDict& fresh) const {
    // The batch comes before any scope, so reads inside a batch see its unsaved writes.
    if (m_inBatch) {
        return &batchTop();
    }
    if (ReadScope* s = scope()) {
        // Missing, Damaged and Unreadable scopes give null, so reads fall back to defaults.
        return s->State() == qv::SettingsFileState::Ok ? &s->Top() : nullptr;
    }
    // The pointer may address the caller's fresh, so each reader declares its own fresh and uses
    // the result only while fresh lives.
    return load(fresh) == qv::SettingsFileState::Ok ? &fresh : nullptr;
}

void CIniFile::markWritten() const {
    // Every scope on the path is marked, not just the innermost, since each holds the old parse.
    for (ReadScope* s = t_innermostScope; s; s = s->m_outer) {
        if (s->m_path == m_path) {
            s->m_fresh = false;
        }
    }
}

const qv::PlistValue* CIniFile::find(std::string_view section, std::string_view key,
                                     qv::PlistDict& fresh) const {
    const qv::PlistDict* top = readView(fresh);
    if (!top) {
        return nullptr;
    }
    const auto s = top->find(section);
    // A section name that holds a non-dictionary reads as missing.
    if (s == top->end() || !s->second.isDict()) {
        return nullptr;
    }
    const qv::PlistDict& keys = *s->second.dict();
    const auto k = keys.find(key);
    return k == keys.end() ? nullptr : &k->second;
}

bool CIniFile::ForEachKey(std::string_view section,
                          const std::function<void(const std::string&)>& visit) try {
    qv::PlistDict fresh;
    const qv::PlistDict* top = readView(fresh);
    if (!top) {
        // An unreadable or missing file visits nothing and still succeeds; only memory failure
        // gives false.
        return true;
    }
    const auto s = top->find(section);
    if (s != top->end() && s->second.isDict()) {
        for (const auto& entry : *s->second.dict()) {
            visit(entry.first);
        }
    }
    return true;
} catch (const std::bad_alloc&) {
    return false;
}

int CIniFile::ReadInt(std::string_view section, std::string_view key, int def) try {
    qv::PlistDict fresh;
    const qv::PlistValue* v = find(section, key, fresh);
    return v && v->isString() ? leadingInt(*v->string()) : def;
} catch (const std::bad_alloc&) {
    return def;
}

int CIniFile::ReadInt(std::string_view section, std::string_view key, int def, int min, int max) {
    const int v = ReadInt(section, key, def);
    // With min 0 and max 10, a stored 12 gives def; def itself is not checked against the range.
    return v < min || v > max ? def : v;
}

double CIniFile::ReadDouble(std::string_view section, std::string_view key, double def) try {
    qv::PlistDict fresh;
    const qv::PlistValue* v = find(section, key, fresh);
    return v && v->isString() ? leadingDouble(*v->string()) : def;
} catch (const std::bad_alloc&) {
    return def;
}

std::string CIniFile::ReadString(std::string_view section, std::string_view key, const char* def) {
    return ReadString(section, key, def ? std::string_view(def) : std::string_view());
}

std::string CIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) try {
    qv::PlistDict fresh;
    const qv::PlistValue* v = find(section, key, fresh);
    return v && v->isString() ? *v->string() : std::string(def);
} catch (const std::bad_alloc&) {
    // The result is empty rather than def, since copying def could fail the same way.
    return std::string();
}

bool CIniFile::ReadDoubleVector(std::string_view section, std::string_view key,
                                const std::vector<double>& def, std::vector<double>& out) try {
    qv::PlistDict fresh;
    const qv::PlistValue* v = find(section, key, fresh);
    if (v && v->isArray() && v->array()->size() == def.size()) {
        std::vector<double> values;
        values.reserve(def.size());
        for (const qv::PlistValue& item : *v->array()) {
            // A non-string item ends the walk and the count check below rejects the whole array.
            // For def of size 3 and stored ["1", ["2"], "3"], values holds one number, so out =
            // def.
            if (!item.isString()) {
                break;
            }
            values.push_back(leadingDouble(*item.string()));
        }
        if (values.size() == def.size()) {
            out = std::move(values);
            return true;
        }
    }
    out = def;
    return false;
} catch (const std::bad_alloc&) {
    // out may not fit a copy of def either; it then keeps what it held.
    try {
        out = def;
    } catch (const std::bad_alloc&) {
    }
    return false;
}

int CIniFile::write(std::string_view section, std::string_view key, qv::PlistValue value) try {
    qv::PlistDict fresh;
    qv::PlistDict* top = &m_batch;
    qv::SettingsFileState loaded = m_batchState;
    if (!m_inBatch) {
        loaded = load(fresh);
        top = &fresh;
    }
    // Only Unreadable refuses; a Missing or Damaged file is written from an empty dictionary.
    if (loaded == qv::SettingsFileState::Unreadable) {
        return 0;
    }
    // Copy on first write: until now the batch only viewed the scope's parse, and it must not edit
    // that. top already points at m_batch.
    if (m_inBatch && m_batchView) {
        m_batch = *m_batchView;
        m_batchView = nullptr;
    }
    auto s = top->find(section);
    if (s == top->end()) {
        s = top->emplace(std::string(section), qv::PlistValue(qv::PlistDict())).first;
    } else if (!s->second.isDict()) {
        // Not a section of keys: replacing it would lose what is there.
        return 0;
    }
    qv::PlistDict& keys = *s->second.dict();
    const auto k = keys.find(key);
    if (k == keys.end()) {
        keys.emplace(std::string(key), std::move(value));
    } else {
        k->second = std::move(value);
    }
    // Inside a batch nothing is saved and scopes are not marked until CommitBatch.
    if (m_inBatch) {
        return 1;
    }
    // Scopes are marked before the save, so they parse again even if the save fails. The state
    // found by load is passed to the save.
    markWritten();
    return qv::writeSettingsFile(m_path, fresh, loaded) ? 1 : 0;
} catch (const std::bad_alloc&) {
    return 0;
}

int CIniFile::WriteInt(std::string_view section, std::string_view key, int value) {
    return write(section, key, qv::PlistValue(std::to_string(value)));
}

int CIniFile::WriteDouble(std::string_view section, std::string_view key, double value) {
    return write(section, key, qv::PlistValue(qv::shortestDoubleText(value)));
}

int CIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) try {
    return write(section, key, qv::PlistValue(std::string(value)));
} catch (const std::bad_alloc&) {
    return 0;
}

int CIniFile::WriteDoubleVector(std::string_view section, std::string_view key,
                                const std::vector<double>& values) try {
    qv::PlistArray items;
    items.reserve(values.size());
    for (const double v : values) {
        // Each element is stored as text, which is the form ReadDoubleVector parses back.
        items.emplace_back(qv::shortestDoubleText(v));
    }
    return write(section, key, qv::PlistValue(std::move(items)));
} catch (const std::bad_alloc&) {
    return 0;
}

bool CIniFile::BeginBatch() try {
    m_inBatch = true;
    // Any batch already open is dropped without saving.
    m_batch.clear();
    m_batchView = nullptr;
    if (ReadScope* s = scope()) {
        m_batchState = s->State();
        // The batch reads the scope's dictionary in place, so the scope must outlive the batch.
        m_batchView = &s->Top();
    } else {
        m_batchState = load(m_batch);
    }
    return m_batchState != qv::SettingsFileState::Unreadable;
} catch (const std::bad_alloc&) {
    m_batch.clear();
    m_batchView = nullptr;
    // m_inBatch stays true, so the batch remains open as Unreadable and its writes give 0 until it
    // is ended.
    m_batchState = qv::SettingsFileState::Unreadable;
    return false;
}

int CIniFile::CommitBatch() {
    if (!m_inBatch) {
        return 0;
    }
    markWritten();
    // With no write in the batch, batchTop is the scope's parse, which is saved unchanged.
    const bool saved = qv::writeSettingsFile(m_path, batchTop(), m_batchState);
    // The batch ends whether or not the save worked, so a failed commit loses its writes.
    CancelBatch();
    return saved ? 1 : 0;
}

void CIniFile::CancelBatch() {
    m_inBatch = false;
    m_batchState = qv::SettingsFileState::Unreadable;
    m_batch.clear();
    m_batchView = nullptr;
}
