// Every text key the program's code looks up must be in the shipped string table: a missing
// one shows the bare key to the user. The keys are gathered from the sources themselves, so a
// key added to the code without its text fails here.
#include "platform/StringTable.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Token {
    enum Kind { Identifier, String, Punct } kind;
    std::string text;
};

// C++ source as identifiers, string literals (their contents) and single punctuation
// characters; comments, numbers, character literals and preprocessor lines are dropped.
std::vector<Token> tokenize(const std::string& s) {
    std::vector<Token> out;
    size_t i = 0;
    bool lineStart = true;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n') {
            lineStart = true;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (lineStart && c == '#') {
            // A directive runs to the end of its line, continued lines included.
            while (i < s.size() && !(s[i] == '\n' && s[i - 1] != '\\')) ++i;
            continue;
        }
        lineStart = false;
        if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (s.compare(i, 2, "/*") == 0) {
            const size_t end = s.find("*/", i + 2);
            i = end == std::string::npos ? s.size() : end + 2;
        } else if (s.compare(i, 3, "R\"(") == 0) {
            const size_t end = s.find(")\"", i + 3);
            out.push_back({Token::String, s.substr(i + 3, end - i - 3)});
            i = end == std::string::npos ? s.size() : end + 2;
        } else if (c == '"' || c == '\'') {
            std::string text;
            for (++i; i < s.size() && s[i] != c; ++i) {
                if (s[i] == '\\' && i + 1 < s.size()) ++i;
                text += s[i];
            }
            ++i;
            if (c == '"') out.push_back({Token::String, text});
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
            out.push_back({Token::Identifier, s.substr(i, j - i)});
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.' || s[i] == '\'')) ++i;
        } else {
            out.push_back({Token::Punct, std::string(1, c)});
            ++i;
        }
    }
    return out;
}

bool is(const Token& t, const char* punct) { return t.kind == Token::Punct && t.text == punct; }

// The index just past the bracket that closes the one at `open`.
size_t closing(const std::vector<Token>& t, size_t open, const char* o, const char* c) {
    int depth = 0;
    for (size_t i = open; i < t.size(); ++i) {
        if (is(t[i], o)) ++depth;
        if (is(t[i], c) && --depth == 0) return i + 1;
    }
    return t.size();
}

struct Source {
    fs::path path;
    std::vector<Token> tokens;
    // Names given a string literal in this file (`constexpr const char* kName = "text";`).
    std::map<std::string, std::string> constants;
};

Source parse(const fs::path& path, const std::string& text) {
    Source s{path, tokenize(text), {}};
    for (size_t i = 0; i + 2 < s.tokens.size(); ++i) {
        if (s.tokens[i].kind == Token::Identifier && is(s.tokens[i + 1], "=") &&
            s.tokens[i + 2].kind == Token::String) {
            s.constants[s.tokens[i].text] = s.tokens[i + 2].text;
        }
    }
    return s;
}

std::vector<Source> programSources() {
    std::vector<Source> out;
    for (const char* folder : {"src", "app"}) {
        const fs::path root = fs::path(QV_SOURCE_DIR) / folder;
        if (!fs::exists(root)) continue;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            const auto ext = e.path().extension();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            out.push_back(parse(e.path(), text.str()));
        }
    }
    return out;
}

// A call `name(` at i whose name is a lookup: [i + 2, end of its arguments).
bool lookupCall(const std::vector<Token>& t, size_t i, const std::set<std::string>& lookups,
                size_t& argsEnd) {
    if (t[i].kind != Token::Identifier || !lookups.count(t[i].text) || i + 1 >= t.size() ||
        !is(t[i + 1], "(")) {
        return false;
    }
    argsEnd = closing(t, i + 1, "(", ")") - 1;
    return true;
}

const std::set<std::string> kStatements{"if", "for", "while", "switch", "catch", "return"};

// Functions that hand their first parameter, a string, to a lookup are lookups themselves
// (the many small `loc` helpers and their kin); found until no new one turns up.
std::set<std::string> lookupFunctions(const std::vector<Source>& sources) {
    std::set<std::string> lookups{"localizedString"};
    for (bool grew = true; grew;) {
        grew = false;
        for (const Source& s : sources) {
            const auto& t = s.tokens;
            for (size_t i = 0; i + 1 < t.size(); ++i) {
                if (t[i].kind != Token::Identifier || lookups.count(t[i].text) || !is(t[i + 1], "(") ||
                    kStatements.count(t[i].text)) {
                    continue;
                }
                const size_t paramsEnd = closing(t, i + 1, "(", ")");
                // The first parameter: its type must be a string of some kind, its name is the
                // last identifier before the first comma.
                bool stringType = false;
                std::string param;
                for (size_t k = i + 2; k + 1 < paramsEnd && !is(t[k], ","); ++k) {
                    if (t[k].kind != Token::Identifier) continue;
                    if (t[k].text == "char" || t[k].text == "string" || t[k].text == "string_view" ||
                        t[k].text == "QString") {
                        stringType = true;
                    }
                    param = t[k].text;
                }
                size_t body = paramsEnd;
                while (body < t.size() && t[body].kind == Token::Identifier &&
                       (t[body].text == "const" || t[body].text == "override" || t[body].text == "noexcept")) {
                    ++body;
                }
                if (!stringType || param.empty() || body >= t.size() || !is(t[body], "{")) continue;
                const size_t bodyEnd = closing(t, body, "{", "}");
                for (size_t k = body; k + 2 < bodyEnd; ++k) {
                    size_t argsEnd = 0;
                    if (lookupCall(t, k, lookups, argsEnd) && t[k + 2].text == param &&
                        (k + 3 == argsEnd || is(t[k + 3], ","))) {
                        lookups.insert(t[i].text);
                        grew = true;
                        break;
                    }
                }
            }
        }
    }
    return lookups;
}

// Every key literal handed to a lookup, directly, through a choice (`a ? "x" : "y"`) or through
// a named constant of the same file, with where it was found.
std::map<std::string, std::string> lookedUpKeys(const std::vector<Source>& sources,
                                                const std::set<std::string>& lookups) {
    std::map<std::string, std::string> keys;
    for (const Source& s : sources) {
        const auto& t = s.tokens;
        for (size_t i = 0; i < t.size(); ++i) {
            size_t argsEnd = 0;
            if (!lookupCall(t, i, lookups, argsEnd)) continue;
            // Only the first argument carries the key.
            int depth = 0;
            for (size_t k = i + 2; k < argsEnd; ++k) {
                if (is(t[k], "(") || is(t[k], "{") || is(t[k], "[")) ++depth;
                if (is(t[k], ")") || is(t[k], "}") || is(t[k], "]")) --depth;
                if (depth == 0 && is(t[k], ",")) break;
                if (depth != 0) continue;
                std::string key;
                if (t[k].kind == Token::String) {
                    key = t[k].text;
                } else if (t[k].kind == Token::Identifier && s.constants.count(t[k].text) &&
                           !(k + 1 < argsEnd && is(t[k + 1], "("))) {
                    key = s.constants.at(t[k].text);
                }
                if (!key.empty()) {
                    keys.emplace(key, fs::relative(s.path, QV_SOURCE_DIR).string() + " (" + t[i].text + ")");
                }
            }
        }
    }
    return keys;
}

TEST(ShippedStringsTest, EveryKeyTheCodeLooksUpHasItsText) {
    const std::vector<Source> sources = programSources();
    ASSERT_FALSE(sources.empty()) << QV_SOURCE_DIR;
    const std::set<std::string> lookups = lookupFunctions(sources);
    const std::map<std::string, std::string> keys = lookedUpKeys(sources, lookups);

    // The gathering itself works: a direct lookup, one through a helper of another name and
    // one through a named constant are all seen.
    for (const char* seen : {"ProTitle", "Reset_ColorAdjust", "IDS_LogStringOpen"}) {
        EXPECT_TRUE(keys.count(seen)) << seen << " was not found in the sources";
    }

    qv::StringTable table;
    ASSERT_TRUE(table.load(std::string(QV_SOURCE_DIR) + "/resources/Localizable.strings"));
    for (const auto& [key, where] : keys) {
        EXPECT_TRUE(table.contains(key)) << "\"" << key << "\" looked up in " << where
                                         << " has no text in resources/Localizable.strings";
    }
}

// The gatherer on small sources: what it must see and what it must leave alone.
TEST(ShippedStringsTest, GathersKeysThroughHelpersChoicesAndConstants) {
    const std::string code = R"(
        #define NOT_A_KEY(x) loc("Macro_Key_Ignored")
        namespace {
        QString loc(const char* key) { return QString::fromStdString(qv::localizedString(key)); }
        QString label(const std::string& textKey, QWidget* parent) { return loc(textKey.c_str()); }
        QString wrap(const char* key, int n) { return loc(key).arg(n); }
        constexpr const char* kName = "Constant_Key";
        }
        void f(bool on) {
            qv::localizedString("Direct_Key");
            loc(on ? "Choice_A" : "Choice_B");
            wrap("Wrapped_Key", 3);
            qv::localizedString(kName);
            alert(loc("Nested_Key"), "Not_A_Key_Either");
            tr("Qt_Text");
            // loc("Commented_Key")
            other("Other_Text");
        }
    )";
    const std::vector<Source> sources{parse(fs::path(QV_SOURCE_DIR) / "src/sample.cpp", code)};
    const std::set<std::string> lookups = lookupFunctions(sources);
    EXPECT_TRUE(lookups.count("loc"));
    EXPECT_TRUE(lookups.count("wrap"));
    EXPECT_FALSE(lookups.count("label")) << "it hands on no parameter of its own unchanged";
    std::set<std::string> found;
    for (const auto& [key, where] : lookedUpKeys(sources, lookups)) found.insert(key);
    EXPECT_EQ(found, (std::set<std::string>{"Choice_A", "Choice_B", "Constant_Key", "Direct_Key",
                                            "Nested_Key", "Wrapped_Key"}));
}

} // namespace
