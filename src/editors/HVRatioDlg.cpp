/*
 * Asks for a width-to-height ratio as two numbers. SetParam fills a caption and both fields and
 * locks them; DoModal unlocks them and runs the dialog through qv::runModal, answering true only
 * for result 1. OnOK parses both fields and checks them with qv::TrimmingModel::checkHVRatio. On
 * either error it shows the matching localized alert and leaves the dialog open. Only an accepted
 * pair is stored for GetParam, which otherwise still gives 1 and 1 or the last accepted values.
 */
#include "editors/HVRatioDlg.h"

#include "editors/FieldNumber.h"
#include "editors/ModalRunner.h"
#include "editors/TrimmingModel.h"
#include "platform/StringTable.h"
#include "platform/ui/Alert.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QString loc(const char* key) { return QString::fromStdString(qv::localizedString(key)); }

} // namespace

HVRatioDlg::HVRatioDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("hvRatioDlg");
    setWindowTitle(loc("ProTitle"));
    setModal(true);
    setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    m_STLable = new QLabel(this);
    m_STLable->setObjectName("m_STLable");
    m_STLable->setWordWrap(true);
    layout->addWidget(m_STLable);
    auto* form = new QFormLayout;
    m_Horz = new QLineEdit(this);
    m_Horz->setObjectName("m_Horz");
    m_Vert = new QLineEdit(this);
    m_Vert->setObjectName("m_Vert");
    form->addRow(tr("Width:"), m_Horz);
    form->addRow(tr("Height:"), m_Vert);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &HVRatioDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &HVRatioDlg::OnCancel);
}

void HVRatioDlg::SetParam(const QString& title, int width, int height) {
    // The caption string's placeholder takes the title.
    m_STLable->setText(loc("IDS_STLabel").arg(title));
    // The fields stay read-only until DoModal, so the values shown before the dialog runs cannot
    // be edited.
    m_Horz->setReadOnly(true);
    m_Vert->setReadOnly(true);
    m_Horz->setText(QString::number(width));
    m_Vert->setText(QString::number(height));
}

bool HVRatioDlg::DoModal() {
    m_Horz->setReadOnly(false);
    m_Vert->setReadOnly(false);
    const int code = qv::runModal(*this);
    // The dialog is hidden after the run, whatever the runner did with it.
    hide();
    return code == 1;
}

void HVRatioDlg::OnOK() {
    const long w = qv::fieldLong(m_Horz->text().toStdString());
    const long h = qv::fieldLong(m_Vert->text().toStdString());
    switch (qv::TrimmingModel::checkHVRatio(w, h)) {
    case qv::HVRatioCheck::ValueError:
        qv::alertMessage(loc("IDS_HVRatioValueError"), this);
        return;
    case qv::HVRatioCheck::RatioError:
        qv::alertMessage(loc("IDS_HVRatioError"), this);
        return;
    case qv::HVRatioCheck::Ok:
        break;
    }
    // This point is reached only after the check answers Ok.
    iHorz = static_cast<int>(w);
    iVert = static_cast<int>(h);
    done(1);
}

void HVRatioDlg::OnCancel() { done(0); }

void HVRatioDlg::closeEvent(QCloseEvent* event) {
    // Closing the window ends the dialog with result 0, the same as Cancel.
    done(0);
    event->accept();
}
