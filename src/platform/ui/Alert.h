#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace qv {

// One modal message: the program's title ("ProTitle"), plain text and the buttons in order.
struct AlertRequest {
    QString title;
    QString text;
    QStringList buttons;
    int defaultButton = 0;
};

// Shows alerts. The standard presenter opens a QMessageBox; tests install their own and answer.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // The index of the button that ended the alert.
    virtual int present(const AlertRequest& request, QWidget* parent) = 0;
};

// Replaces the presenter (null restores the standard one); answers the previous one.
AlertPresenter* setAlertPresenter(AlertPresenter* presenter);

// The localized "ProTitle", the text and one "OK".
void alertMessage(const QString& text, QWidget* parent = nullptr);
// The localized "ProTitle", the text and the given buttons (the first the default); answers the
// index of the button pressed.
int alertQuestion(const QString& text, const QStringList& buttons, QWidget* parent = nullptr);

} // namespace qv
