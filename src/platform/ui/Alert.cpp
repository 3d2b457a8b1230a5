#include "platform/ui/Alert.h"

#include "platform/ui/BusyCursor.h"

#include "platform/StringTable.h"
#include "platform/ui/RunOnMain.h"

#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace qv {
namespace {

class MessageBoxPresenter final : public AlertPresenter {
public:
    int present(const AlertRequest& request, QWidget* parent) override {
        QMessageBox box(parent);
        box.setWindowTitle(request.title);
        // User text (file names among it) must never be taken as markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(request.text);
        std::vector<QPushButton*> buttons;
        for (const QString& title : request.buttons) {
            buttons.push_back(box.addButton(title, QMessageBox::AcceptRole));
        }
        if (request.defaultButton >= 0 && request.defaultButton < int(buttons.size())) {
            box.setDefaultButton(buttons[size_t(request.defaultButton)]);
        }
        box.exec();
        for (size_t i = 0; i < buttons.size(); ++i) {
            if (box.clickedButton() == buttons[i]) {
                return int(i);
            }
        }
        // Closed without a button (Escape): the last button, the answer that changes nothing.
        return buttons.empty() ? 0 : int(buttons.size()) - 1;
    }
};

MessageBoxPresenter g_standard;
AlertPresenter* g_presenter = &g_standard;

} // namespace

AlertPresenter* setAlertPresenter(AlertPresenter* presenter) {
    AlertPresenter* old = g_presenter;
    g_presenter = presenter ? presenter : &g_standard;
    return old == &g_standard ? nullptr : old;
}

int alertQuestion(const QString& text, const QStringList& buttons, QWidget* parent) {
    checkMainThread("alertQuestion");
    AlertRequest request;
    request.title = QString::fromStdString(localizedString("ProTitle"));
    request.text = text;
    request.buttons = buttons;
    // The user answers with the ordinary cursor, also in the middle of a step that waits.
    const BusyCursor::Pause pause;
    return g_presenter->present(request, parent);
}

void alertMessage(const QString& text, QWidget* parent) {
    alertQuestion(text, {QStringLiteral("OK")}, parent);
}

} // namespace qv
