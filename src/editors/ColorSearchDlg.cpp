/*
 * Runs a modal colour search with a starting colour and its result, six neighbour patches around a
 * centre patch, and sliders for lightness, chroma, hue and step. Three value fields show the
 * colour in one of four units. The colour state lives in m_model, and every handler changes the
 * model and then calls UpdateDialog. UpdateDialog copies the model's view back into the widgets
 * with the colour sliders' signals blocked, and passes the result XYZ to m_CCHView when one is
 * set. DoModal installs the neighbour patches' click delegates and restores the step and unit
 * saved by the last OK.
 */
#include "editors/ColorSearchDlg.h"

#include "editors/FieldNumber.h"
#include "editors/ModalRunner.h"
#include "platform/UserDefaults.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Keys under which OK saves the step slider and the unit choice, and from which DoModal reads them
// back.
const char* const kStepKey = "ColorSearch_Step";
const char* const kUnitKey = "ColorSearch_ColorUnit";
// Matches the four popup entries, XYZ, Yxy, L*a*b* and RGB, in that order.
constexpr int kUnitCount = 4;

QColor patchQColor(RGBColor c) {
    // Patch colours have 16-bit channels, and only the high byte reaches the screen.
    return QColor(c.red >> 8, c.green >> 8, c.blue >> 8);
}

void setTextColor(QWidget* w, bool red) {
    QPalette p = w->palette();
    // Both roles are set, so the same call colours the text of a QLineEdit and of a QLabel.
    p.setColor(QPalette::Text, red ? Qt::red : Qt::black);
    p.setColor(QPalette::WindowText, red ? Qt::red : Qt::black);
    w->setPalette(p);
}

QSlider* makeSlider(QWidget* parent, const char* name, int min, int max) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setRange(min, max);
    return s;
}

} // namespace

// A patch that repeats while held: the press reports once straight away, and the single-shot timer
// reports again each time it fires until release.
CPCView::CPCView(QWidget* parent) : QWidget(parent), m_repeat(new QTimer(this)) {
    m_repeat->setSingleShot(true);
    connect(m_repeat, &QTimer::timeout, this, &CPCView::performMouseEvent);
    setMinimumSize(24, 24);
    setFocusPolicy(Qt::ClickFocus);
}

void CPCView::setRGB(RGBColor rgb) {
    if (rgb.red == m_RGB.red && rgb.green == m_RGB.green && rgb.blue == m_RGB.blue) {
        return;
    }
    m_RGB = rgb;
    update();
}

void CPCView::setMouseEventDelegate(MouseEvent report) {
    m_report = std::move(report);
}

void CPCView::performMouseEvent() {
    // A timeout that comes after release, or without a delegate, stops the repeating instead of
    // reporting.
    if (!m_report || !bDown) {
        m_repeat->stop();
        return;
    }
    // The timer restarts before reporting, so each tick schedules the next one at kRepeatMs.
    m_repeat->start(kRepeatMs);
    // Repeats carry no event, only a null pointer, and keep cause 0 as the press did.
    m_report(nullptr, 0);
}

void CPCView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), patchQColor(m_RGB));
    // A thin frame keeps a white patch apart from the window behind it.
    painter.setPen(QColor(150, 150, 150));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CPCView::mousePressEvent(QMouseEvent* event) {
    if (!m_report || event->button() != Qt::LeftButton) {
        return;
    }
    bDown = true;
    // The first repeat waits kFirstRepeatMs, so a click released within that time reports just
    // once.
    m_repeat->start(kFirstRepeatMs);
    m_report(event, 0);
}

void CPCView::mouseReleaseEvent(QMouseEvent* event) {
    (void)event;
    // Release stops the repeating whichever button was let go.
    bDown = false;
    m_repeat->stop();
}

ColorSearchDlg::ColorSearchDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("colorSearchDlg");
    setWindowTitle(tr("Colour Search"));
    setModal(true);
    buildControls();
}

ColorSearchDlg::~ColorSearchDlg() = default;

void ColorSearchDlg::buildControls() {
    auto* root = new QVBoxLayout(this);

    // Starting colour and result, side by side, each with its values.
    auto* top = new QHBoxLayout;
    auto* beforeBox = new QVBoxLayout;
    beforeBox->addWidget(new QLabel(tr("Before"), this));
    m_CPCBefore = new CPCView(this);
    m_CPCBefore->setObjectName("m_CPCBefore");
    m_CPCBefore->setFixedSize(90, 60);
    beforeBox->addWidget(m_CPCBefore);
    for (int i = 0; i < 3; ++i) {
        m_STBefore[i] = new QLabel(this);
        m_STBefore[i]->setObjectName(QString("m_STBefore%1").arg(i));
        beforeBox->addWidget(m_STBefore[i]);
    }
    beforeBox->addStretch();
    top->addLayout(beforeBox);

    auto* afterBox = new QVBoxLayout;
    afterBox->addWidget(new QLabel(tr("After"), this));
    m_CPCAfter = new CPCView(this);
    m_CPCAfter->setObjectName("m_CPCAfter");
    m_CPCAfter->setFixedSize(90, 60);
    afterBox->addWidget(m_CPCAfter);
    auto* fields = new QGridLayout;
    for (int i = 0; i < 3; ++i) {
        m_STAfter[i] = new QLabel(this);
        m_STAfter[i]->setObjectName(QString("m_STAfter%1").arg(i));
        m_EDAfter[i] = new QLineEdit(this);
        m_EDAfter[i]->setObjectName(QString("m_EDAfter%1").arg(i));
        m_EDAfter[i]->setMaximumWidth(80);
        fields->addWidget(m_STAfter[i], i, 0);
        fields->addWidget(m_EDAfter[i], i, 1);
        QLineEdit* field = m_EDAfter[i];
        // Each field reports when editing finishes, but the handler reads all three fields anyway.
        connect(field, &QLineEdit::editingFinished, this, [this, field] { OnEnChangeEdafter(field); });
    }
    afterBox->addLayout(fields);
    afterBox->addStretch();
    top->addLayout(afterBox);

    // The neighbours around the result: lightness up and down, chroma right and left, hue in
    // the upper corners.
    auto* grid = new QGridLayout;
    grid->setSpacing(4);
    const char* const tips[6] = {"Lighter", "Darker", "More chroma", "Less chroma", "Hue +",
                                 "Hue -"};
    // Row and column of each neighbour around the centre at (1, 1). Index n is also the patch
    // number that reaches the model, so tips, cells and DoModal's event table must stay in the
    // same order.
    const int cells[6][2] = {{0, 1}, {2, 1}, {1, 2}, {1, 0}, {0, 2}, {0, 0}};
    for (int n = 0; n < 6; ++n) {
        m_CPC[n] = new CPCView(this);
        m_CPC[n]->setObjectName(QString("m_CPC%1").arg(n));
        m_CPC[n]->setFixedSize(56, 56);
        m_CPC[n]->setToolTip(tr(tips[n]));
        grid->addWidget(m_CPC[n], cells[n][0], cells[n][1]);
    }
    m_CPCCenter = new CPCView(this);
    m_CPCCenter->setObjectName("m_CPCCenter");
    m_CPCCenter->setFixedSize(56, 56);
    grid->addWidget(m_CPCCenter, 1, 1);
    top->addSpacing(12);
    top->addLayout(grid);
    root->addLayout(top);

    auto* unitRow = new QHBoxLayout;
    unitRow->addWidget(new QLabel(tr("Unit:"), this));
    m_CMBColorUnit = new QComboBox(this);
    m_CMBColorUnit->setObjectName("m_CMBColorUnit");
    // The popup index is the unit number given to the model and saved under kUnitKey.
    m_CMBColorUnit->addItems({"XYZ", "Yxy", "L*a*b*", "RGB"});
    unitRow->addWidget(m_CMBColorUnit);
    unitRow->addStretch();
    unitRow->addWidget(new QLabel(tr("\u0394E:"), this));
    m_STDeletaE = new QLabel(this);
    m_STDeletaE->setObjectName("m_STDeletaE");
    m_STDeletaE->setMinimumWidth(60);
    unitRow->addWidget(m_STDeletaE);
    root->addLayout(unitRow);

    auto* sliders = new QGridLayout;
    m_SLLum = makeSlider(this, "m_SLLum", 0, qv::kSearchLumMax);
    m_SLSat = makeSlider(this, "m_SLSat", 0, qv::kSearchChromaMax);
    m_SLHue = makeSlider(this, "m_SLHue", 0, qv::kSearchHueMax);
    m_SLStep = makeSlider(this, "m_SLStep", qv::kSearchStepMin, qv::kSearchStepMax);
    m_SLStep->setValue(qv::kSearchStepDefault);
    const std::pair<QString, QSlider*> rows[4] = {{tr("Lightness"), m_SLLum},
                                                  {tr("Chroma"), m_SLSat},
                                                  {tr("Hue"), m_SLHue},
                                                  {tr("Step"), m_SLStep}};
    for (int r = 0; r < 4; ++r) {
        sliders->addWidget(new QLabel(rows[r].first, this), r, 0);
        sliders->addWidget(rows[r].second, r, 1);
        QSlider* s = rows[r].second;
        // All four sliders share OnHScroll, which tells the step slider apart from the colour
        // sliders by the sender.
        connect(s, &QSlider::valueChanged, this, [this, s] { OnHScroll(s); });
    }
    root->addLayout(sliders);

    auto* buttons = new QHBoxLayout;
    auto* reset = new QPushButton(tr("Reset"), this);
    reset->setObjectName("btReset");
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName("btCancel");
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName("btOK");
    ok->setDefault(true);
    buttons->addWidget(reset);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    root->addLayout(buttons);

    connect(m_CMBColorUnit, &QComboBox::currentIndexChanged, this,
            [this] { OnCbnSelchangeCmbcolorunit(); });
    connect(reset, &QPushButton::clicked, this, [this] { OnBnClickedBtreset(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnBnClickedCancel(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnBnClickedOk(); });
}

void ColorSearchDlg::setFieldsEditable(bool editable) {
    for (QLineEdit* f : m_EDAfter) {
        f->setReadOnly(!editable);
    }
}

bool ColorSearchDlg::DoModal() {
    // The fields stay read-only until the setup below is finished.
    setFieldsEditable(false);
    // Resetting first gives the model its starting colour before the saved step is applied.
    OnBnClickedBtreset();

    qv::UserDefaults& defaults = qv::UserDefaults::standard();
    if (defaults.contains(kStepKey)) {
        // Blocking keeps the restore away from OnHScroll; the step reaches the model explicitly
        // once both settings are read.
        const QSignalBlocker block(m_SLStep);
        m_SLStep->setValue(defaults.getInt(kStepKey));
    }
    if (defaults.contains(kUnitKey)) {
        // A stored index the popup does not have is left alone.
        const int unit = defaults.getInt(kUnitKey);
        // A stored 7 or -1, for example, is ignored, and the popup keeps its current unit.
        if (unit >= 0 && unit < kUnitCount) {
            const QSignalBlocker block(m_CMBColorUnit);
            m_CMBColorUnit->setCurrentIndex(unit);
        }
    }
    m_model.setStep(m_SLStep->value());

    using Event = void (ColorSearchDlg::*)(QMouseEvent*, int);
    // Patch n gets the handler at position n, matching the grid order set in buildControls.
    const Event events[6] = {&ColorSearchDlg::colorPatchEvent0, &ColorSearchDlg::colorPatchEvent1,
                             &ColorSearchDlg::colorPatchEvent2, &ColorSearchDlg::colorPatchEvent3,
                             &ColorSearchDlg::colorPatchEvent4, &ColorSearchDlg::colorPatchEvent5};
    for (int n = 0; n < 6; ++n) {
        const Event e = events[n];
        m_CPC[n]->setMouseEventDelegate([this, e](QMouseEvent* ev, int cause) { (this->*e)(ev, cause); });
    }

    UpdateDialog();
    setFieldsEditable(true);
    const int code = qv::runModal(*this);
    close();
    // The receiver served this run; the next caller sets its own.
    m_CCHView = nullptr;
    // True only for code 1, which OK passes to done; Cancel passes 0.
    return code == 1;
}

void ColorSearchDlg::UpdateCPC(CPCView* patch, const CCIEXYZ& xyz) {
    if (patch) {
        patch->setRGB(m_model.patchColor(xyz));
    }
}

void ColorSearchDlg::UpdateDialog() {
    // The view is built for the unit selected now, so changing the popup alone is enough to
    // refresh the texts.
    const qv::ColorSearchView v = m_model.view(m_CMBColorUnit->currentIndex());
    m_CPCBefore->setRGB(v.before);
    m_CPCAfter->setRGB(v.after);
    m_CPCCenter->setRGB(v.center);
    for (int n = 0; n < 6; ++n) {
        m_CPC[n]->setRGB(v.neighbours[static_cast<size_t>(n)]);
    }
    m_STDeletaE->setText(QString::fromStdString(v.deltaE));
    for (int i = 0; i < 3; ++i) {
        // An out-of-gamut result turns both the unit labels and the fields red.
        setTextColor(m_EDAfter[i], v.outOfGamut);
        setTextColor(m_STAfter[i], v.outOfGamut);
    }
    // Texts are replaced only when the view supplies them; otherwise labels and fields keep their
    // current text.
    if (v.unitTexts) {
        for (size_t i = 0; i < 3; ++i) {
            m_STAfter[i]->setText(QString::fromStdString(v.labels[i]));
            m_EDAfter[i]->setText(QString::fromStdString(v.fields[i]));
            m_STBefore[i]->setText(QString::fromStdString(v.beforeTexts[i]));
        }
    }
    {
        // The blockers end with this block, so setting the sliders does not call OnHScroll and
        // feed back into the model.
        const QSignalBlocker b1(m_SLLum);
        const QSignalBlocker b2(m_SLSat);
        const QSignalBlocker b3(m_SLHue);
        m_SLLum->setValue(v.lum);
        m_SLSat->setValue(v.chroma);
        m_SLHue->setValue(v.hue);
    }
    // The receiver gets a copy of the result on every update, not only on OK.
    if (m_CCHView) {
        CCIEXYZ result = v.result;
        m_CCHView(&result);
    }
}

void ColorSearchDlg::colorPatchEvent(int n, QMouseEvent* event, int cause) {
    (void)event;
    // Presses and timer repeats both arrive with cause 0, so holding a patch repeats the same
    // model call.
    if (cause != 0) {
        return;
    }
    m_model.patchEvent(n, cause);
    UpdateDialog();
}

void ColorSearchDlg::OnHScroll(QObject* sender) {
    // The step slider changes only the step. Any colour slider rebuilds the base from all three
    // current slider values.
    if (sender == m_SLStep) {
        m_model.setStep(m_SLStep->value());
    } else {
        m_model.setBaseFromSliders(m_SLLum->value(), m_SLSat->value(), m_SLHue->value());
    }
    UpdateDialog();
}

void ColorSearchDlg::OnEnChangeEdafter(QObject* sender) {
    (void)sender;
    const int unit = m_CMBColorUnit->currentIndex();
    std::array<double, 3> typed{};
    for (size_t i = 0; i < 3; ++i) {
        // All three fields are read, whichever one finished editing.
        typed[i] = qv::fieldDouble(m_EDAfter[i]->text().toStdString());
    }
    const std::array<double, 3> bounded = m_model.setBaseFromFields(unit, typed);
    // An index outside the four units, such as -1 from an empty popup, skips rewriting the fields.
    if (unit >= 0 && unit < kUnitCount) {
        for (size_t i = 0; i < 3; ++i) {
            // Only fields whose value the model bounded are rewritten, with up to 10 significant
            // digits, so text that was kept stays as typed.
            if (bounded[i] != typed[i]) {
                m_EDAfter[i]->setText(QString::number(bounded[i], 'g', 10));
            }
        }
    }
    // This first update moves the sliders to the typed colour. The base is then rebuilt from those
    // slider positions, and the second update shows the result.
    UpdateDialog();
    // Through the sliders the typed colour keeps whole units of lightness, chroma and hue.
    m_model.setBaseFromSliders(m_SLLum->value(), m_SLSat->value(), m_SLHue->value());
    UpdateDialog();
}

void ColorSearchDlg::OnCbnSelchangeCmbcolorunit() {
    UpdateDialog();
}

void ColorSearchDlg::OnBnClickedBtreset() {
    m_model.reset();
    UpdateDialog();
}

void ColorSearchDlg::OnBnClickedOk() {
    qv::UserDefaults& defaults = qv::UserDefaults::standard();
    // Step and unit are saved only on OK; Cancel leaves the stored values as they were.
    defaults.setInt(kStepKey, m_SLStep->value());
    defaults.setInt(kUnitKey, m_CMBColorUnit->currentIndex());
    done(1);
}

void ColorSearchDlg::OnBnClickedCancel() {
    done(0);
}
