#pragma once

#include <QLineEdit>
#include <QString>
#include <QTest>

namespace qv::test {

// Types a value into a field as a user does: the old text selected and deleted, the new one
// key by key, then Return. Text set from code is not the user's: a pane's field takes only
// what was typed.
inline void typeInto(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace qv::test
