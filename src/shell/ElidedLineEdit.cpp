/*
 * Keeps the whole text in m_full and shows a middle-elided copy sized to the field, redone
 * whenever the text is set or the field is resized.
 */
#include "shell/ElidedLineEdit.h"

#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace qv {

void ElidedLineEdit::setFullText(const QString& text) {
    m_full = text;
    setToolTip(text);
    elide();
}

void ElidedLineEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    elide();
}

void ElidedLineEdit::elide() {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect inside = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    // The field's own inner margin on either side of the text.
    constexpr int kTextInset = 2;
    // Example: contents 200 wide with text margins of 5 and 5 leave 200 - 10 - 4 = 186 pixels; a
    // negative result is passed as 0.
    const int room = inside.width() - margins.left() - margins.right() - 2 * kTextInset;
    setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, std::max(room, 0)));
    // Puts the view back at the start of the shown text.
    setCursorPosition(0);
}

} // namespace qv
