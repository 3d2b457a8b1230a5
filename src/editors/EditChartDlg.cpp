/*
 * Edits a grid of CIE XYZ colours through three sliders and shows the result live. setParam keeps
 * two copies of the grid: the original and a working copy. Each slider move rebuilds the working
 * copy from the untouched original with qv::CalcChartEdit and the colour converter, then showEdit
 * turns it into display RGB and redraws the chart. DoModal returns true only when the dialog ends
 * with code 1, which only OK gives; Cancel and closing the window both end it with 0.
 */
#include "editors/EditChartDlg.h"

#include "editors/ColorChartView.h"
#include "editors/ModalRunner.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// The white handed to the chart with each redraw, at full 16-bit scale in every channel.
constexpr RGBColor kWhite{65535, 65535, 65535};

QSlider* makeSlider(QWidget* parent, const char* name, int lo, int hi) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(lo, hi);
    slider->setMinimumWidth(260);
    return slider;
}

} // namespace

EditChartDlg::EditChartDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("editChartPanel");
    setWindowTitle(tr("Edit Chart Colours"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_CCKColorChart = new ColorChartView(this);
    m_CCKColorChart->setObjectName("m_CCKColorChart");
    m_CCKColorChart->setMinimumSize(300, 120);
    layout->addWidget(m_CCKColorChart, 1);

    // Lightness and chroma in percent; the hue in fiftieths of 30 degrees, half a turn either
    // way.
    m_SLLum = makeSlider(this, "m_SLLum", 0, 200);
    m_SLSat = makeSlider(this, "m_SLSat", 0, 200);
    m_SLHue = makeSlider(this, "m_SLHue", -300, 300);
    m_SLLum->setValue(100);
    m_SLSat->setValue(100);
    m_SLHue->setValue(0);
    auto* form = new QFormLayout;
    form->addRow(tr("Lightness"), m_SLLum);
    form->addRow(tr("Chroma"), m_SLSat);
    form->addRow(tr("Hue"), m_SLHue);
    layout->addLayout(form);
    // Every slider is wired to the same handler, so moving any one of them recomputes the whole
    // grid from all three positions.
    for (QSlider* s : {m_SLLum, m_SLSat, m_SLHue}) {
        connect(s, &QSlider::valueChanged, this, [this] { OnSlider(); });
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OnOK");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("OnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
    layout->addWidget(buttons);
}

void EditChartDlg::setParam(const T2DArray<CCIEXYZ>* grid) {
    // A null grid leaves both copies as they were.
    if (!grid) {
        return;
    }
    // m_vXYZ is never edited after this, so the slider positions always apply to the original grid
    // and never pile up on earlier edits.
    m_vXYZ = *grid;
    m_vEditXYZ = *grid;
}

void EditChartDlg::getParam(T2DArray<CCIEXYZ>* grid) const {
    if (grid) {
        *grid = m_vEditXYZ;
    }
}

bool EditChartDlg::DoModal() {
    if (parentWidget()) {
        const QRect frame = parentWidget()->window()->geometry();
        // Centres the dialog on the parent's top-level window, using the dialog's size hint for
        // its own size.
        move(frame.center() - QPoint(sizeHint().width() / 2, sizeHint().height() / 2));
    }
    for (auto [slider, value] : {std::pair{m_SLLum, 100}, {m_SLSat, 100}, {m_SLHue, 0}}) {
        // Blocking signals stops the reset from running OnSlider, which would otherwise recompute
        // the working copy once for each slider.
        const QSignalBlocker block(slider);
        slider->setValue(value);
    }
    showEdit();
    return qv::runModal(*this) == 1;
}

void EditChartDlg::OnSlider() {
    // The source is always the stored original and never the last result, so for example lightness
    // moved to 150 and then to 120 is worked out from the original alone.
    Calc(m_vXYZ, m_vEditXYZ);
    showEdit();
}

void EditChartDlg::Calc(const T2DArray<CCIEXYZ>& source, T2DArray<CCIEXYZ>& destination) const {
    // The raw slider values are passed on as doubles: percent for lightness and chroma, and the
    // hue in the slider's own steps.
    const qv::ChartEditSliders sliders{double(m_SLLum->value()), double(m_SLSat->value()),
                                       double(m_SLHue->value())};
    qv::CalcChartEdit(m_pConv, sliders, source, destination);
}

void EditChartDlg::ConvertXYZtoDPRGB(const T2DArray<CCIEXYZ>& xyz,
                                     T2DArray<RGBColor>& rgb) const {
    qv::ConvertXYZtoDPRGB(m_pConv, xyz, rgb);
}

void EditChartDlg::showEdit() {
    T2DArray<RGBColor> rgb;
    // The RGB grid is a local, so each redraw gets a fresh conversion of the current working copy.
    ConvertXYZtoDPRGB(m_vEditXYZ, rgb);
    m_CCKColorChart->Init(rgb, 0, &kWhite, true);
}

void EditChartDlg::closeEvent(QCloseEvent* event) {
    // Closing the window counts as Cancel, so DoModal returns false and the caller should not read
    // the edit.
    done(0);
    event->accept();
}
