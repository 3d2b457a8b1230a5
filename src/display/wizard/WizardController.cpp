#include "display/wizard/WizardController.h"

#include "display/wizard/cusViewCtrl.h"
#include "platform/StringTable.h"
#include "platform/ui/Alert.h"
#include "platform/ui/BusyCursor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

QString loc(const char* key) { return QString::fromStdString(qv::localizedString(key)); }

// The full window: the page area and the button row below it.
constexpr int kButtonRowHeight =
    qv::WizardFlow::kFullWindowHeight - qv::WizardFlow::kFullViewRect.height;

// The height of the screen whose bottom edge window coordinates count from.
int screenHeight() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}

// The one flip between window coordinates (y up from the screen's bottom) and Qt's.
QRect toQt(const qv::WizardRect& r) {
    return {r.x, screenHeight() - (r.y + r.height), r.width, r.height};
}

qv::WizardRect fromQt(const QRect& r) {
    return {r.x(), screenHeight() - (r.y() + r.height()), r.width(), r.height()};
}

} // namespace

WizardController::WizardController(QWidget* parent) : QDialog(parent) {
    setObjectName("wizardWnd");
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    mainView = new QWidget(this);
    mainView->setObjectName("mainView");
    mainView->setFixedSize(qv::WizardFlow::kFullViewRect.width, qv::WizardFlow::kFullViewRect.height);
    m_stack = new QStackedLayout(mainView);
    m_stack->setContentsMargins(16, 16, 16, 8);
    cusViewCon = new cusViewCtrl(this);
    cusViewCon->hide();
    for (qv::WizardPage page :
         {qv::WizardPage::customView, qv::WizardPage::customView1, qv::WizardPage::customView2,
          qv::WizardPage::customView3, qv::WizardPage::customView4,
          qv::WizardPage::customView5_Out, qv::WizardPage::customView5_Up,
          qv::WizardPage::customView6, qv::WizardPage::customView7,
          qv::WizardPage::customViewManual}) {
        m_stack->addWidget(cusViewCon->pageView(page));
    }
    auto* empty = new QWidget(mainView);
    m_stack->addWidget(empty);
    m_stack->setCurrentWidget(empty);
    outer->addWidget(mainView);

    m_buttonRow = new QWidget(this);
    m_buttonRow->setFixedHeight(kButtonRowHeight);
    auto* row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(16, 8, 16, 16);
    // The temperature choice of the manual path's last page: a preset list or a typed number,
    // both in kelvin, which the unit beside them says.
    QWidget* presets = cusViewCon->presetRow();
    cmbColorPreset = new QComboBox(presets);
    cmbColorPreset->setObjectName("cmbColorPreset");
    cmbColorPreset->setMinimumWidth(120);
    txtEditColorPreset = new QLineEdit(presets);
    txtEditColorPreset->setObjectName("txtEditColorPreset");
    txtEditColorPreset->setValidator(new QIntValidator(0, 99999, txtEditColorPreset));
    txtEditColorPreset->setMaximumWidth(120);
    txtEditColorPreset->setAlignment(Qt::AlignRight);
    m_presetUnit = new QLabel(QStringLiteral("K"), presets);
    m_presetUnit->setObjectName("txtColorPresetUnit");
    if (auto* presetLayout = qobject_cast<QHBoxLayout*>(presets->layout())) {
        presetLayout->insertWidget(0, cmbColorPreset);
        presetLayout->insertWidget(1, txtEditColorPreset);
        presetLayout->insertWidget(2, m_presetUnit);
    }
    btnSkip = new QPushButton(loc("Text_SkipButton"), m_buttonRow);
    btnSkip->setObjectName("btnSkip");
    btnCancel = new QPushButton(loc("cancel"), m_buttonRow);
    btnCancel->setObjectName("btnCancel");
    btnBack = new QPushButton(loc("Back"), m_buttonRow);
    btnBack->setObjectName("btnBack");
    btnNext = new QPushButton(loc("Next"), m_buttonRow);
    btnNext->setObjectName("btnNext");
    btnNext->setDefault(true);
    row->addStretch(1);
    row->addWidget(btnSkip);
    row->addWidget(btnCancel);
    row->addWidget(btnBack);
    row->addWidget(btnNext);
    outer->addWidget(m_buttonRow);
    cmbColorPreset->hide();
    txtEditColorPreset->hide();
    m_presetUnit->hide();

    m_flow = std::make_unique<qv::WizardFlow>(cusViewCon->pages(), *this);
    cusViewCon->setController(this);

    connect(btnNext, &QPushButton::clicked, this, [this] { OnNext(); });
    connect(btnBack, &QPushButton::clicked, this, [this] { OnBack(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(btnSkip, &QPushButton::clicked, this, [this] { OnSkip(); });
    connect(txtEditColorPreset, &QLineEdit::editingFinished, this, [this] { setInputTemp(); });

    setFixedSize(qv::WizardFlow::kFullWindowWidth, qv::WizardFlow::kFullWindowHeight);
}

WizardController::~WizardController() = default;

// Every step that talks to the monitor blocks the event loop while it waits for its exchanges
// on the monitor thread and for its own pauses (seconds for a reset); the wait cursor says so.
// A question in the middle of a step and the wizard's own modal loop lower it again
// (BusyCursor::Pause).
bool WizardController::makeMonitorInfo() {
    const qv::BusyCursor busy;
    return m_flow->makeMonitorInfo();
}

int WizardController::initWizard() {
    // The start of a run reads the monitor's values, a cancelled run writes them back.
    const qv::BusyCursor busy;
    return m_flow->initWizard();
}

void WizardController::updataProfile() {
    const qv::BusyCursor busy;
    m_flow->updataProfile();
}

// ---------------------------------------------------------------------------------------------
// Actions

void WizardController::OnNext() {
    const qv::BusyCursor busy;
    m_flow->OnNext();
}
void WizardController::OnBack() {
    const qv::BusyCursor busy;
    m_flow->OnBack();
}
void WizardController::OnCancel() { m_flow->OnCancel(); }
void WizardController::setInputTemp() {
    if (txtEditColorPreset->isVisible()) {
        m_flow->setInputTemp();
    }
}
void WizardController::OnSkip() {
    const qv::BusyCursor busy;
    cusViewCon->pages().OnSkip();
    m_flow->OnSkip();
}
void WizardController::OnDetailSet() {
    const qv::BusyCursor busy;
    m_flow->OnDetailSet();
}
void WizardController::OnCIEZoomOut() {
    const qv::BusyCursor busy;
    m_flow->OnCIEZoomOut();
}
void WizardController::CIEResize(bool compact) {
    const qv::BusyCursor busy;
    m_flow->CIEResize(compact);
}
void WizardController::OnCieChartViewMouseAction(const _CIExy& xy, int temperature,
                                                 bool isTemperature) {
    const qv::BusyCursor busy;
    m_flow->OnCieChartViewMouseAction(xy, temperature, isTemperature);
}

void WizardController::reject() {
    // Escape and the close button ask as Cancel does.
    m_flow->OnCancel();
}

void WizardController::closeEvent(QCloseEvent* event) {
    if (m_ending) {
        event->accept();
        return;
    }
    QDialog::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// qv::WizardWindow

void WizardController::showPage(qv::WizardPage page) {
    QWidget* w = cusViewCon->pageView(page);
    if (!w) {
        w = m_stack->widget(m_stack->count() - 1);
    }
    m_curView = w;
    m_stack->setCurrentWidget(w);
    // The stack shows a page only when it becomes current; the chart page that was hidden for
    // the compact window is current already.
    w->show();
    mainView->update();
}

void WizardController::setTitle(const std::string& text) {
    setWindowTitle(QString::fromStdString(text));
}

void WizardController::setBackEnabled(bool on) { btnBack->setEnabled(on); }

void WizardController::setNext(const std::string& title, std::optional<bool> enabled) {
    btnNext->setText(QString::fromStdString(title));
    if (enabled) {
        btnNext->setEnabled(*enabled);
    }
}

void WizardController::setSkipVisible(bool on) { btnSkip->setVisible(on); }

void WizardController::showPresetControls(bool list, bool typed) {
    cmbColorPreset->setVisible(list);
    txtEditColorPreset->setVisible(typed);
    m_presetUnit->setVisible(list || typed);
}

void WizardController::setPresetItems(const std::vector<std::string>& items) {
    cmbColorPreset->clear();
    for (const std::string& s : items) {
        cmbColorPreset->addItem(QString::fromStdString(s));
    }
    if (!items.empty()) {
        cmbColorPreset->setCurrentIndex(0);
    }
}

std::optional<std::string> WizardController::selectedPreset() const {
    if (cmbColorPreset->currentIndex() < 0) {
        return std::nullopt;
    }
    return cmbColorPreset->currentText().toStdString();
}

std::string WizardController::typedTemperature() const {
    return txtEditColorPreset->text().toStdString();
}

void WizardController::setTypedTemperature(int kelvin) {
    txtEditColorPreset->setText(QString::number(kelvin));
}

qv::WizardRect WizardController::frame() const {
    // The model knows the compact window without the chart's button under it.
    QRect r = geometry();
    if (m_compact) {
        r.setHeight(r.height() - (cusViewCon->chartBox()->height() - qv::WizardFlow::kCieSmallWndRect.height));
    }
    return fromQt(r);
}

void WizardController::placePage(qv::WizardPage page, const qv::WizardRect& viewFrame,
                                 const qv::WizardRect& windowFrame, bool redisplay) {
    QWidget* box = cusViewCon->chartBox();
    const bool compact = windowFrame.width < qv::WizardFlow::kFullWindowWidth;
    // The compact window holds the chart box, which is the chart and its button under it.
    const int below = compact ? box->height() - viewFrame.height : 0;
    if (compact && !m_compact) {
        // Only the chart stays: it moves from its page into the window's page area.
        m_compact = true;
        m_buttonRow->hide();
        m_stack->currentWidget()->hide();
        box->setParent(mainView);
        box->move(0, 0);
        box->show();
        mainView->setFixedSize(viewFrame.width, viewFrame.height + below);
    } else if (!compact && m_compact) {
        m_compact = false;
        QWidget* chartPage = cusViewCon->pageView(qv::WizardPage::customView5_Out);
        box->setParent(chartPage);
        if (auto* l = qobject_cast<QHBoxLayout*>(chartPage->layout())) {
            l->addWidget(box, 0, Qt::AlignTop);
        }
        box->show();
        mainView->setFixedSize(viewFrame.width, viewFrame.height);
        m_buttonRow->show();
        showPage(page);
    }
    setFixedSize(windowFrame.width, windowFrame.height + below);
    // The frame's top edge stays where the model put it; the button row grows it downwards.
    const QRect target = toQt(windowFrame);
    // Frames are content rectangles, as frame() reads them; move() places the decorated window.
    move(target.topLeft() - (geometry().topLeft() - pos()));
    if (redisplay) {
        update();
    }
}

void WizardController::centre() {
    if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}

int WizardController::runModal() {
    m_ending = false;
    const qv::BusyCursor::Pause userActs;
    const int code = exec();
    return code == QDialog::Accepted ? 1 : 0;
}

void WizardController::stopModal(int code) {
    m_ending = true;
    QDialog::done(code == 1 ? QDialog::Accepted : QDialog::Rejected);
}

int WizardController::ask(const std::string& text, const std::vector<std::string>& buttons) {
    QStringList titles;
    for (const std::string& b : buttons) {
        titles << QString::fromStdString(b);
    }
    return qv::alertQuestion(QString::fromStdString(text), titles, this);
}

void WizardController::alert(const std::string& text) {
    ask(text, {"OK"});
}
