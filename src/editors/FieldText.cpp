/*
 * Helpers for the editors' text fields. They read a field's text through fieldDouble, write it
 * back so that it reads as the same value, and set it without firing the field's signals. The file
 * also clamps histogram counts to 32 bits for the graphs.
 */
#include "editors/FieldText.h"

#include "editors/FieldNumber.h"

#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {
constexpr int kNumberFieldWidth = 64;
}

std::string exactFieldText(double value, int decimals) {
    const std::string fixed = formatFixed(value, decimals);
    // The fixed text is kept when it parses back to the same double: 0.5 with 2 decimals gives
    // "0.50". 0.123 with 2 decimals gives "0.12", which reads back differently, so the shortest
    // exact form is used instead.
    if (!std::isfinite(value) || fieldDouble(fixed) == value) {
        return fixed;
    }
    // Qt's shortest form is the fewest digits that parse back to the same double, and it may use
    // an exponent.
    return QString::number(value, 'g', QLocale::FloatingPointShortest).toStdString();
}

int fieldIntOf(const QLineEdit* field) { return fieldInt(field->text().toStdString()); }

double fieldDoubleOf(const QLineEdit* field) { return fieldDouble(field->text().toStdString()); }

long fieldLongOf(const QLineEdit* field) { return fieldLong(field->text().toStdString()); }

void setFieldText(QLineEdit* field, const QString& text) {
    // Returning early on the same text leaves the cursor and selection alone while the user is
    // typing.
    if (field->text() == text) {
        return;
    }
    // The blocker suppresses textChanged and the other field signals, so the field's edit action
    // does not run when code sets the text.
    const QSignalBlocker quiet(field);
    field->setText(text);
}

void setFieldInt(QLineEdit* field, int value) { setFieldText(field, QString::number(value)); }

void setFieldExact(QLineEdit* field, double value, int decimals) {
    setFieldText(field, QString::fromStdString(exactFieldText(value, decimals)));
}

QLineEdit* makeNumberField(QWidget* parent, const char* name) {
    auto* f = new QLineEdit(parent);
    f->setObjectName(name);
    f->setFixedWidth(kNumberFieldWidth);
    f->setAlignment(Qt::AlignRight);
    return f;
}

std::vector<uint32_t> histogramCounts(const std::vector<unsigned long>& counts) {
    std::vector<uint32_t> out(counts.size());
    std::transform(counts.begin(), counts.end(), out.begin(), [](unsigned long v) {
        // Counts above UINT32_MAX are held at UINT32_MAX instead of wrapping around.
        return static_cast<uint32_t>(std::min<unsigned long>(v, UINT32_MAX));
    });
    return out;
}

} // namespace qv
