#include "foundation/CIniFile.h"

#include "platform/plist/PlistText.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

// The leading integer of a text (blanks, a sign, digits), saturated at the int limits.
int leadingInt(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (v <= static_cast<long long>(INT_MAX) + 1) {
            v = v * 10 + (s[i] - '0');
        }
    }
    if (negative) {
        v = -v;
    }
    if (v > INT_MAX) {
        return INT_MAX;
    }
    if (v < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

// Numbers in the file are always in the C form, whatever the user's locale.
locale_t cLocale() {
    static const locale_t loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

double leadingDouble(const std::string& s) {
    return ::strtod_l(s.c_str(), nullptr, cLocale());
}

// The shortest text that reads back as the same double.
std::string doubleText(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

} // namespace

CIniFile::CIniFile(std::string path) : m_path(std::move(path)) {
    (void)m_cache;
}

CIniFile::~CIniFile() = default;

CIniFile::Load CIniFile::load(qv::PlistDict& top) const {
    qv::PlistValue root;
    switch (qv::readPlistFile(m_path, root)) {
    case qv::PlistFileStatus::Missing:
        top.clear();
        return Load::Missing;
    case qv::PlistFileStatus::Unreadable:
    case qv::PlistFileStatus::Invalid:
        return Load::Unusable;
    case qv::PlistFileStatus::Ok:
        break;
    }
    qv::PlistDict* dict = root.dict();
    if (!dict) {
        return Load::Unusable;
    }
    top = std::move(*dict);
    return Load::Ok;
}

bool CIniFile::lookup(std::string_view section, std::string_view key, qv::PlistValue& out) const {
    qv::PlistDict fresh;
    const qv::PlistDict* top = &m_batch;
    if (!m_inBatch) {
        if (load(fresh) != Load::Ok) {
            return false;
        }
        top = &fresh;
    } else if (!m_batchUsable) {
        return false;
    }
    const auto s = top->find(section);
    if (s == top->end() || !s->second.isDict()) {
        return false;
    }
    const qv::PlistDict& keys = *s->second.dict();
    const auto k = keys.find(key);
    if (k == keys.end()) {
        return false;
    }
    out = k->second;
    return true;
}

int CIniFile::ReadInt(std::string_view section, std::string_view key, int def) {
    qv::PlistValue v;
    if (!lookup(section, key, v) || !v.isString()) {
        return def;
    }
    return leadingInt(*v.string());
}

int CIniFile::ReadInt(std::string_view section, std::string_view key, int def, int min, int max) {
    const int v = ReadInt(section, key, def);
    return v < min || v > max ? def : v;
}

double CIniFile::ReadDouble(std::string_view section, std::string_view key, double def) {
    qv::PlistValue v;
    if (!lookup(section, key, v) || !v.isString()) {
        return def;
    }
    return leadingDouble(*v.string());
}

std::string CIniFile::ReadString(std::string_view section, std::string_view key, const char* def) {
    return ReadString(section, key, def ? std::string_view(def) : std::string_view());
}

std::string CIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) {
    qv::PlistValue v;
    if (!lookup(section, key, v) || !v.isString()) {
        return std::string(def);
    }
    return std::move(*v.string());
}

bool CIniFile::ReadDoubleVector(std::string_view section, std::string_view key,
                                const std::vector<double>& def, std::vector<double>& out) {
    qv::PlistValue v;
    if (lookup(section, key, v) && v.isArray() && v.array()->size() == def.size()) {
        std::vector<double> values;
        values.reserve(def.size());
        for (const qv::PlistValue& item : *v.array()) {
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
}

int CIniFile::write(std::string_view section, std::string_view key, qv::PlistValue value) {
    qv::PlistDict fresh;
    qv::PlistDict* top = &m_batch;
    if (m_inBatch) {
        if (!m_batchUsable) {
            return 0;
        }
    } else {
        if (load(fresh) == Load::Unusable) {
            return 0;
        }
        top = &fresh;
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
    if (m_inBatch) {
        return 1;
    }
    return qv::writePlistFile(m_path, qv::PlistValue(std::move(fresh))) ? 1 : 0;
}

int CIniFile::WriteInt(std::string_view section, std::string_view key, int value) {
    return write(section, key, qv::PlistValue(std::to_string(value)));
}

int CIniFile::WriteDouble(std::string_view section, std::string_view key, double value) {
    return write(section, key, qv::PlistValue(doubleText(value)));
}

int CIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    return write(section, key, qv::PlistValue(std::string(value)));
}

int CIniFile::WriteDoubleVector(std::string_view section, std::string_view key,
                                const std::vector<double>& values) {
    qv::PlistArray items;
    items.reserve(values.size());
    for (const double v : values) {
        items.emplace_back(doubleText(v));
    }
    return write(section, key, qv::PlistValue(std::move(items)));
}

bool CIniFile::BeginBatch() {
    m_inBatch = true;
    m_batch.clear();
    m_batchUsable = load(m_batch) != Load::Unusable;
    return m_batchUsable;
}

int CIniFile::CommitBatch() {
    if (!m_inBatch) {
        return 0;
    }
    const bool usable = m_batchUsable;
    qv::PlistValue top(std::move(m_batch));
    m_batch.clear();
    m_inBatch = false;
    m_batchUsable = false;
    return usable && qv::writePlistFile(m_path, top) ? 1 : 0;
}

void CIniFile::CancelBatch() {
    m_inBatch = false;
    m_batchUsable = false;
    m_batch.clear();
}
