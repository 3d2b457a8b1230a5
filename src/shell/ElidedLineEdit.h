#pragma once

#include <QLineEdit>

namespace qv {

// A read-only text field for a readout that may be longer than the field: it shows the text cut
// in the middle with an ellipsis, so both the start and the end of a long profile name stay in
// view, and gives the whole text as its tool tip.
class ElidedLineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString m_full;
};

} // namespace qv
