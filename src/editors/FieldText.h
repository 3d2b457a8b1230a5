#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QLineEdit;
class QWidget;

namespace qv {

// A value for a field that the pane reads back into its document: with the given decimals when
// that text reads back as the same double, otherwise the shortest text that does, so that showing
// a document and reading it back never changes it.
std::string exactFieldText(double value, int decimals);

// A field's number, read as every editor reads it (C locale; not a finite number reads as 0).
int fieldIntOf(const QLineEdit* field);
double fieldDoubleOf(const QLineEdit* field);
long fieldLongOf(const QLineEdit* field);
// Code sets a field's text without running its action; the same text leaves the field (and
// its cursor) alone.
void setFieldText(QLineEdit* field, const QString& text);
void setFieldInt(QLineEdit* field, int value);
void setFieldExact(QLineEdit* field, double value, int decimals);
// A narrow right-aligned number field named after its outlet.
QLineEdit* makeNumberField(QWidget* parent, const char* name);

// Histogram counts of the project manager as the graphs take them, each held to 32 bits.
std::vector<uint32_t> histogramCounts(const std::vector<unsigned long>& counts);

} // namespace qv
