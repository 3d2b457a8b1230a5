#pragma once

#include <QSpinBox>

namespace qv {

// A number field that takes any whole number typed and holds it to its range when the entry is
// committed: 6000 typed into a field of 50 to 4000 becomes 4000, 30 becomes 50. A plain spin box
// refuses the keystroke that leaves the range, so the digit typed last is lost, and falls back
// to its old value for a number below the range.
class ClampedSpinBox : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;

private:
    // The typed number without the field's prefix and suffix.
    QString number(const QString& text) const;
};

} // namespace qv
