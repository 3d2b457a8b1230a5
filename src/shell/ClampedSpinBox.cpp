/*
 * A spin box that accepts only digits between its prefix and suffix and clamps a typed value into
 * its range instead of rejecting it.
 */
#include "shell/ClampedSpinBox.h"

#include <algorithm>

namespace qv {

namespace {

// More digits than this cannot be a size and would not fit an int.
constexpr int kMaxDigits = 9;

} // namespace

QString ClampedSpinBox::number(const QString& text) const {
    QString n = text;
    if (!prefix().isEmpty() && n.startsWith(prefix())) {
        n.remove(0, prefix().size());
    }
    if (!suffix().isEmpty() && n.endsWith(suffix())) {
        n.chop(suffix().size());
    }
    return n.trimmed();
}

QValidator::State ClampedSpinBox::validate(QString& input, int&) const {
    const QString n = number(input);
    if (n.isEmpty()) {
        // An empty field stays editable, so the user can clear it and type a new number.
        return QValidator::Intermediate;
    }
    if (n.size() > kMaxDigits) {
        return QValidator::Invalid;
    }
    for (QChar c : n) {
        if (!c.isDigit()) {
            return QValidator::Invalid;
        }
    }
    return QValidator::Acceptable;
}

int ClampedSpinBox::valueFromText(const QString& text) const {
    bool ok = false;
    const qlonglong v = number(text).toLongLong(&ok);
    if (!ok) {
        // If the text does not parse, the current value is kept.
        return value();
    }
    // Parsing into a long long lets nine digits fit before clamping, so with a range of 50 to
    // 4000, typing 9000 gives 4000.
    return static_cast<int>(std::clamp<qlonglong>(v, minimum(), maximum()));
}

} // namespace qv
