/*
 * Colour calibration pane: it builds the circle, the white sliders and the number fields, keeps
 * them in step with the document's _ColorCalibDocData and turns each edit into a bounded document
 * change. UpdateViewData(false) copies the document into every control and into the circle;
 * UpdateViewData(true) reads the fields back. Field handlers bound the typed value through
 * ColorCalibRules, take an undo snapshot with SetUndoDoc and end in finishEdit. Slider and circle
 * drags take one snapshot per drag through bDragging and store the data on each step. In fixed
 * mode twelve marks share one chroma and rotation; in free mode each colour has its own hue and
 * chroma.
 */
#include "editors/ColorCalibView.h"

#include "editors/ColorCalibCSCView.h"
#include "editors/ColorCalibRules.h"
#include "editors/FieldNumber.h"
#include "editors/FieldText.h"
#include "editors/MultiSlider.h"
#include "editors/PaneParts.h"
#include "editors/StageButtonRow.h"
#include "editors/ValueStepper.h"
#include "foundation/NumberConv.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using qv::ColorCalibRules;

constexpr int kHueBins = 360;
constexpr int kFixedCount = 12;
constexpr double kFixedBeforeChroma = 50.0;
constexpr double kWhiteLightness = 100.0;
constexpr double kPickFloor = 0.1;
constexpr int kBackHues = 6;
constexpr int kBackGrey = 5;
constexpr int kCircleSide = 260;
constexpr int kSliderThickness = 20;
constexpr int kSliderGap = 4;

// Bounded values and step buttons write one decimal.
void showTenth(QLineEdit* field, double v) {
    qv::setFieldText(field, QString::fromStdString(qv::formatFixed(v, 1)));
}

qv::ValueStepper* stepper(QWidget* parent, const char* name, double lo, double hi, double step) {
    auto* s = new qv::ValueStepper(parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setIncrement(step);
    return s;
}

// The count as used for indexing, held to kMinColors..kMaxColors, so a stored 0 still indexes
// three colours.
int usedColors(const _ColorCalibDocData& d) {
    return std::clamp<int>(d.ColorCount, ColorCalibRules::kMinColors, ColorCalibRules::kMaxColors);
}

} // namespace

ColorCalibView::ColorCalibView(QWidget* parent) : StageViewOf(4, 0x10, parent) {
    setObjectName("ColorCalibView");
}

ColorCalibView::~ColorCalibView() = default;

void ColorCalibView::setupControls() {
    // Chart pairs arrive in prepareExtras; until then the link button stays off, since linkOffered
    // needs three pairs.
    m_vChartColorData.clear();
    m_ColorNumber = 1;
    // The pane base reaches the project manager's colour-picking mode through its view.
    SetView(this);

    auto* outer = new QVBoxLayout(this);
    qv::addPaneTitle(this, outer, tr("Colour calibration"));

    // The circle with the offset slider beside it and the direction slider under it.
    auto* circleBox = new QWidget(this);
    m_CSC = new ColorCalibCSCView(circleBox);
    m_CSC->setObjectName("m_CSC");
    m_CSC->setGeometry(0, 0, kCircleSide, kCircleSide);
    m_MSLOffset = new MultiSlider(circleBox);
    m_MSLOffset->setObjectName("m_MSLOffset");
    m_MSLOffset->setGeometry(kCircleSide + kSliderGap, 0, kSliderThickness, kCircleSide);
    m_MSLDirection = new MultiSlider(circleBox);
    m_MSLDirection->setObjectName("m_MSLDirection");
    m_MSLDirection->setGeometry(0, kCircleSide + kSliderGap, kCircleSide, kSliderThickness);
    // The box is 260 + 4 + 20 = 284 pixels square, holding the circle with the offset slider to
    // its right and the direction slider below it.
    circleBox->setFixedSize(kCircleSide + kSliderGap + kSliderThickness,
                            kCircleSide + kSliderGap + kSliderThickness);
    auto* circleGrid = new QVBoxLayout;
    circleGrid->addWidget(circleBox);
    circleGrid->addStretch(1);

    auto* white = new QGroupBox(tr("White"), this);
    auto* wv = new QGridLayout(white);
    m_EDDirection = qv::makeNumberField(white, "m_EDDirection");
    m_EDOffset = qv::makeNumberField(white, "m_EDOffset");
    m_CBWhite = new QCheckBox(tr("Pick white"), white);
    m_CBWhite->setObjectName("m_CBWhite");
    wv->addWidget(new QLabel(tr("Direction"), white), 0, 0);
    wv->addWidget(m_EDDirection, 0, 1);
    wv->addWidget(new QLabel(tr("Offset"), white), 1, 0);
    wv->addWidget(m_EDOffset, 1, 1);
    wv->addWidget(m_CBWhite, 2, 0, 1, 2);

    auto* fixed = new QGroupBox(tr("All hues"), this);
    auto* xv = new QGridLayout(fixed);
    m_EDHueAll = qv::makeNumberField(fixed, "m_EDHueAll");
    m_EDSatAll = qv::makeNumberField(fixed, "m_EDSatAll");
    xv->addWidget(new QLabel(tr("Hue"), fixed), 0, 0);
    xv->addWidget(m_EDHueAll, 0, 1);
    xv->addWidget(new QLabel(tr("Chroma"), fixed), 1, 0);
    xv->addWidget(m_EDSatAll, 1, 1);

    auto* free = new QGroupBox(tr("Colour points"), this);
    auto* fv = new QGridLayout(free);
    m_CBFreeCalib = new QCheckBox(tr("Move colours one by one"), free);
    m_CBFreeCalib->setObjectName("m_CBFreeCalib");
    m_EDColorCount = qv::makeNumberField(free, "m_EDColorCount");
    m_EDStartPos = qv::makeNumberField(free, "m_EDStartPos");
    m_EDColorNumber = qv::makeNumberField(free, "m_EDColorNumber");
    m_EDHue = qv::makeNumberField(free, "m_EDHue");
    m_EDSat = qv::makeNumberField(free, "m_EDSat");
    m_SPColorCount = stepper(free, "m_SPColorCount", ColorCalibRules::kMinColors,
                             ColorCalibRules::kMaxColors, 1);
    m_SPStartPos = stepper(free, "m_SPStartPos", 0, ColorCalibRules::kMaxHue, 1);
    // Its maximum of 6 is replaced by the colour count each time UpdateViewData(false) runs.
    m_SPColorNumber = stepper(free, "m_SPColorNumber", 1, 6, 1);
    m_SPHue = stepper(free, "m_SPHue", 0, ColorCalibRules::kMaxHue, 1);
    m_SPSat = stepper(free, "m_SPSat", ColorCalibRules::kMinSat, ColorCalibRules::kMaxSat, 1);
    m_BTLinkColorChart = new QPushButton(tr("Take chart colours"), free);
    m_BTLinkColorChart->setObjectName("m_BTLinkColorChart");
    fv->addWidget(m_CBFreeCalib, 0, 0, 1, 3);
    const std::pair<const char*, std::pair<QLineEdit*, qv::ValueStepper*>> rows[] = {
        {"Colours", {m_EDColorCount, m_SPColorCount}},
        {"First hue", {m_EDStartPos, m_SPStartPos}},
        {"Colour", {m_EDColorNumber, m_SPColorNumber}},
        {"Hue", {m_EDHue, m_SPHue}},
        {"Chroma", {m_EDSat, m_SPSat}},
    };
    // Row 0 holds the mode checkbox, so the labelled rows start at 1 and the button takes the row
    // after the last of them.
    int row = 1;
    for (const auto& [label, pair] : rows) {
        fv->addWidget(new QLabel(tr(label), free), row, 0);
        fv->addWidget(pair.first, row, 1);
        fv->addWidget(pair.second, row, 2);
        ++row;
    }
    fv->addWidget(m_BTLinkColorChart, row, 0, 1, 3);

    auto* controls = new QVBoxLayout;
    controls->addWidget(white);
    controls->addWidget(fixed);
    controls->addWidget(free);
    controls->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(circleGrid);
    top->addLayout(controls);
    outer->addLayout(top);
    outer->addStretch(1);

    setPreviewBox(qv::addStageButtonRow(
        this, outer, [this] { OnBnClickedRtreset(); }, [this] { OnBnClickedBtcancel(); }));

    // Each slider starts with one handle at 0; the ranges 0..359 and 0..99 match the clamps
    // UpdateViewData uses when it places the handles.
    const std::vector<int> zero = {0};
    m_MSLDirection->Init(&zero, 0, 359, false, kBackHues);
    m_MSLDirection->setEnableSlider(true);
    // The delegate gets index -1 at the release and 0 for the handle during a drag; sliderMessage
    // acts on these values.
    m_MSLDirection->setDraggingDelegate(
        [this](std::vector<int>* p, int i) { OnMSLDirection(p, i); });
    m_MSLOffset->Init(&zero, 0, 99, true, kBackGrey);
    m_MSLOffset->setEnableSlider(true);
    m_MSLOffset->setDraggingDelegate([this](std::vector<int>* p, int i) { OnMSLOffset(p, i); });

    connectField(m_EDDirection, [this] { OnEnChangeEddirection(); });
    connectField(m_EDOffset, [this] { OnEnChangeEdoffset(); });
    connectField(m_EDHueAll, [this] { OnEnChangeEdhueall(); });
    connectField(m_EDSatAll, [this] { OnEnChangeEdsatall(); });
    connectField(m_EDSat, [this] { OnEnChangeEdsat(); });
    connectField(m_EDStartPos, [this] { OnEnChangeEdstartpos(); });
    connectField(m_EDColorCount, [this] { OnEnChangeEdcolorcount(); });
    connectField(m_EDColorNumber, [this] { OnEnChangeEdcolornumber(); });
    connectField(m_EDHue, [this] { OnEnChangeEdhue(); });
    connect(m_SPColorCount, &qv::ValueStepper::stepped, this, [this] { OnBnClickedSPcolorcount(); });
    connect(m_SPColorNumber, &qv::ValueStepper::stepped, this,
            [this] { OnBnClickedSPcolornumber(); });
    connect(m_SPHue, &qv::ValueStepper::stepped, this, [this] { OnBnClickedSPhue(); });
    connect(m_SPSat, &qv::ValueStepper::stepped, this, [this] { OnBnClickedSPsat(); });
    connect(m_SPStartPos, &qv::ValueStepper::stepped, this, [this] { OnBnClickedSPstartpos(); });
    connect(m_CBFreeCalib, &QCheckBox::clicked, this, [this] { OnBnClickedCbfreegamma(); });
    connect(m_CBWhite, &QCheckBox::clicked, this, [this] { OnBnClickedCbwhite(); });
    connect(m_BTLinkColorChart, &QPushButton::clicked, this,
            [this] { OnBnClickedBtlinkcolorchart(); });

    // Fills every control from the document before any image data is known.
    UpdateViewData(false);
}

void ColorCalibView::prepareExtras() {
    // An empty histogram of 360 bins is drawn when no image is ready.
    std::vector<uint32_t> counts(kHueBins, 0);
    if (m_pPM) {
        if (m_pPM->IsImageReady()) {
            m_pPM->GetChartColorData(m_vChartColorData);
        }
        // The circle gets the project manager as its colour converter only when the manager is
        // ready.
        m_CSC->setColorConverter(m_pPM->IsReady() ? m_pPM : nullptr);
        if (m_pPM->IsImageReady()) {
            counts = qv::histogramCounts(m_pPM->m_vHistogramHue);
        }
    } else {
        m_CSC->setColorConverter(nullptr);
    }
    SetHistgram(counts);
    // Circle drags reach OnCSC only from here on.
    m_CSC->setCircleEventDelegate([this](bool end) { OnCSC(end); });
    // Refreshed again so the link button reflects the chart pairs just read.
    UpdateViewData(false);
}

void ColorCalibView::UpdateViewData(bool save) {
    _ColorCalibDocData d;
    // Both directions start from the stored data, so whatever is not read from a field keeps the
    // document's value.
    doc().GetColorCalibDocData(d);
    if (save) {
        d.direction = qv::fieldDoubleOf(m_EDDirection);
        d.offset = qv::fieldDoubleOf(m_EDOffset);
        d.sat = qv::fieldDoubleOf(m_EDSatAll);
        d.hue = qv::fieldDoubleOf(m_EDHueAll);
        d.fRandamCalib = m_CBFreeCalib->isChecked() ? 1 : 0;
        // The count field's action bounds it; text not yet delivered is held here as well.
        const int count = std::clamp(qv::fieldIntOf(m_EDColorCount), ColorCalibRules::kMinColors,
                                     ColorCalibRules::kMaxColors);
        const double start = qv::fieldDoubleOf(m_EDStartPos);
        const int number = qv::fieldIntOf(m_EDColorNumber);
        // With count and start unchanged, compared in tenths (a stored 45.0 and a field showing 45
        // both give 450), only the selected colour's chroma and hue are written. They are written
        // only when the number field still names m_ColorNumber, the colour the chroma and hue
        // fields show. A changed number field only selects a new colour, because those fields
        // still hold the old colour's values.
        if (d.ColorCount == count &&
            qv::clampToInt<int>(d.StartPos * 10.0) == qv::clampToInt<int>(start * 10.0)) {
            if (m_ColorNumber == number && number >= 1 && number <= count) {
                d.LchAfter[number - 1][1] = qv::fieldDoubleOf(m_EDSat);
                d.LchAfter[number - 1][2] = qv::fieldDoubleOf(m_EDHue);
            }
        } else {
            // A new count or start rebuilds the free colours through InitRandamChart, so
            // per-colour edits are replaced.
            d.ColorCount = static_cast<short>(count);
            d.StartPos = start;
            CColorCalibDoc::InitRandamChart(d);
        }
        // The selection is held within the stored count; nothing on screen is refreshed on the
        // save path.
        m_ColorNumber = ColorCalibRules::boundNumber(number, d.ColorCount);
        doc().SetColorCalibDocData(d);
        return;
    }
    const bool freeMode = d.fRandamCalib != 0;
    const int count = usedColors(d);
    // Held to 1..count so the LchAfter index below stays in range even after the count has shrunk.
    m_ColorNumber = ColorCalibRules::boundNumber(m_ColorNumber, count);
    m_MSLDirection->SetPos(0, qv::clampToInt<int>(d.direction, 0, 359), true);
    m_MSLOffset->SetPos(0, qv::clampToInt<int>(d.offset, 0, 99), true);
    qv::setFieldExact(m_EDDirection, d.direction, 1);
    qv::setFieldExact(m_EDOffset, d.offset, 1);
    qv::setFieldExact(m_EDHueAll, d.hue, 1);
    qv::setFieldExact(m_EDSatAll, d.sat, 1);
    m_EDHueAll->setEnabled(!freeMode);
    m_EDSatAll->setEnabled(!freeMode);
    {
        // Blocked so that setting the box from the document emits no change signal of its own.
        const QSignalBlocker quiet(m_CBFreeCalib);
        m_CBFreeCalib->setChecked(freeMode);
    }
    qv::setFieldInt(m_EDColorCount, d.ColorCount);
    m_SPColorCount->setValue(d.ColorCount);
    qv::setFieldExact(m_EDStartPos, d.StartPos, 1);
    m_SPStartPos->setValue(d.StartPos);
    m_SPColorNumber->setMaximum(count);
    qv::setFieldInt(m_EDColorNumber, m_ColorNumber);
    m_SPColorNumber->setValue(m_ColorNumber);
    const CCIELCh& selected = d.LchAfter[m_ColorNumber - 1];
    qv::setFieldExact(m_EDSat, selected[1], 1);
    m_SPSat->setValue(selected[1]);
    qv::setFieldExact(m_EDHue, selected[2], 1);
    m_SPHue->setValue(selected[2]);
    for (QWidget* w : std::initializer_list<QWidget*>{m_EDColorCount, m_EDStartPos,
                                                      m_EDColorNumber, m_EDSat, m_EDHue,
                                                      m_SPColorCount, m_SPStartPos,
                                                      m_SPColorNumber, m_SPSat, m_SPHue}) {
        w->setEnabled(freeMode);
    }
    // In fixed mode a drag moves all marks together, since they share one chroma and rotation.
    m_CSC->SetAllDrag(!freeMode, false);
    if (freeMode) {
        m_CSC->SetData(d.ChartLchRef, d.LchBefore, d.LchAfter, count, true);
        m_CSC->SetCurrentIndex(m_ColorNumber - 1, true);
    } else {
        std::vector<CCIELCh> before;
        std::vector<CCIELCh> after;
        // The before marks sit at chroma 50 with no rotation and also serve as the reference; the
        // after marks use the stored chroma and hue.
        CColorCalibDoc::CalcNonRandamPosion(kFixedBeforeChroma, 0.0, before);
        CColorCalibDoc::CalcNonRandamPosion(d.sat, d.hue, after);
        m_CSC->SetData(before.data(), before.data(), after.data(), kFixedCount, true);
    }
    // Reads the document again, so the dot matches what was just shown.
    placeWhite();
    // Enabled only in free mode with at least three chart pairs.
    m_BTLinkColorChart->setEnabled(ColorCalibRules::linkOffered(freeMode, m_vChartColorData.size()));
}

void ColorCalibView::placeWhite() {
    _ColorCalibDocData d;
    doc().GetColorCalibDocData(d);
    // The white correction is drawn at lightness 100, with chroma equal to the offset and hue
    // equal to the direction. Both come from the stored data, so field text not yet saved does not
    // move the dot.
    m_CSC->SetWhiteLCh(CCIELCh(kWhiteLightness, d.offset, d.direction));
}

// Shared ending of the bounded field handlers: an optional undo snapshot, the bounded value
// written back with one decimal, the stepper set from the field's final value, then finishEdit.
void ColorCalibView::boundedField(QLineEdit* field, bool takeUndo, std::optional<double> bounded,
                                  qv::ValueStepper* stepper) {
    if (takeUndo) {
        SetUndoDoc(m_pDoc.get());
    }
    if (bounded) {
        showTenth(field, *bounded);
    }
    if (stepper) {
        // Read back from the field, so the stepper shows the bounded value, or the typed one when
        // it stood.
        stepper->setValue(qv::fieldDoubleOf(field));
    }
    finishEdit();
}

// Each field handler returns at once while EditEnableflg is clear. Here an undo snapshot is taken
// only when hasSender is true, which the slider-position overload passes.
void ColorCalibView::OnEnChangeEddirection(bool hasSender) {
    if (!EditEnableflg) {
        return;
    }
    boundedField(m_EDDirection, hasSender, ColorCalibRules::boundHue(qv::fieldDoubleOf(m_EDDirection)));
}

void ColorCalibView::OnEnChangeEdoffset(bool hasSender) {
    if (!EditEnableflg) {
        return;
    }
    boundedField(m_EDOffset, hasSender, ColorCalibRules::boundOffset(qv::fieldDoubleOf(m_EDOffset)));
}

void ColorCalibView::OnEnChangeEdhueall() {
    if (!EditEnableflg) {
        return;
    }
    boundedField(m_EDHueAll, true, ColorCalibRules::boundHue(qv::fieldDoubleOf(m_EDHueAll)));
}

void ColorCalibView::OnEnChangeEdsatall() {
    if (!EditEnableflg) {
        return;
    }
    // Chroma for all hues is bounded as an integer, unlike the free colour's chroma.
    boundedField(m_EDSatAll, true, ColorCalibRules::boundSatAll(qv::fieldDoubleOf(m_EDSatAll)));
}

void ColorCalibView::OnEnChangeEdsat() {
    if (!EditEnableflg) {
        return;
    }
    boundedField(m_EDSat, true, ColorCalibRules::boundSat(qv::fieldDoubleOf(m_EDSat)), m_SPSat);
}

void ColorCalibView::OnEnChangeEdstartpos() {
    if (!EditEnableflg) {
        return;
    }
    boundedField(m_EDStartPos, true, ColorCalibRules::boundHue(qv::fieldDoubleOf(m_EDStartPos)),
                 m_SPStartPos);
}

void ColorCalibView::OnEnChangeEdcolorcount() {
    if (!EditEnableflg) {
        return;
    }
    // The snapshot is taken before the count is bounded. A number above the new count is then
    // pulled down: with count 4 and number 5, both the number field and its stepper become 4.
    SetUndoDoc(m_pDoc.get());
    if (const auto bounded = ColorCalibRules::boundCount(qv::fieldIntOf(m_EDColorCount))) {
        qv::setFieldInt(m_EDColorCount, *bounded);
    }
    const int count = qv::fieldIntOf(m_EDColorCount);
    if (count < qv::fieldIntOf(m_EDColorNumber)) {
        qv::setFieldInt(m_EDColorNumber, count);
        m_SPColorNumber->setValue(count);
    }
    finishEdit();
}

void ColorCalibView::OnEnChangeEdcolornumber() {
    if (!EditEnableflg) {
        return;
    }
    // The number is held to 1..the count field's value, so the count need not be saved yet; it is
    // written back even when unchanged.
    const int v = ColorCalibRules::boundNumber(qv::fieldIntOf(m_EDColorNumber), qv::fieldIntOf(m_EDColorCount));
    qv::setFieldInt(m_EDColorNumber, v);
    m_SPColorNumber->setValue(v);
    SetUndoDoc(m_pDoc.get());
    finishEdit();
}

void ColorCalibView::OnEnChangeEdhue() {
    if (!EditEnableflg) {
        return;
    }
    SetUndoDoc(m_pDoc.get());
    double v = qv::fieldDoubleOf(m_EDHue);
    if (const auto bounded = ColorCalibRules::boundHue(v)) {
        v = *bounded;
    }
    _ColorCalibDocData d;
    doc().GetColorCalibDocData(d);
    const int count = usedColors(d);
    // Uses the selection last stored, not the number field's text.
    const int n = ColorCalibRules::boundNumber(m_ColorNumber, count);
    // Neighbours wrap: for colour 1 the previous one is the last (index count-1), and for colour
    // count the next one is index 0. With count 4 and n 1, they are indices 3 and 1.
    const double prev = d.LchAfter[n - 2 < 0 ? count - 1 : n - 2][2];
    const double next = d.LchAfter[n >= count ? 0 : n][2];
    // An accepted hue is shown with one decimal; a rejected one puts the stored hue back, so a
    // colour cannot pass either neighbour.
    if (ColorCalibRules::hueBetween(v, prev, next)) {
        qv::setFieldExact(m_EDHue, v, 1);
    } else {
        qv::setFieldExact(m_EDHue, d.LchAfter[n - 1][2], 1);
    }
    finishEdit();
}

void ColorCalibView::OnBnClickedSPcolorcount() {
    // The stepper's value goes into the count field, and the number is pulled down, before the
    // field handler bounds and records the change.
    const int v = m_SPColorCount->intValue();
    qv::setFieldInt(m_EDColorCount, v);
    if (v < qv::fieldIntOf(m_EDColorNumber)) {
        qv::setFieldInt(m_EDColorNumber, v);
        m_SPColorNumber->setValue(v);
    }
    OnEnChangeEdcolorcount();
}

void ColorCalibView::OnBnClickedSPcolornumber() {
    // Taken no higher than the count field's value.
    qv::setFieldInt(m_EDColorNumber, std::min(m_SPColorNumber->intValue(), qv::fieldIntOf(m_EDColorCount)));
    OnEnChangeEdcolornumber();
}

void ColorCalibView::OnBnClickedSPhue() {
    // Step buttons write one decimal into the field and let its handler bound it.
    showTenth(m_EDHue, m_SPHue->value());
    OnEnChangeEdhue();
}

void ColorCalibView::OnBnClickedSPsat() {
    showTenth(m_EDSat, m_SPSat->value());
    OnEnChangeEdsat();
}

void ColorCalibView::OnBnClickedSPstartpos() {
    showTenth(m_EDStartPos, m_SPStartPos->value());
    OnEnChangeEdstartpos();
}

void ColorCalibView::sliderMessage(QLineEdit* field, std::vector<int>* positions, int index) {
    // The first message of a drag takes the one undo snapshot for the whole drag; a release with
    // no earlier step still takes one before clearing.
    if (!bDragging) {
        bDragging = true;
        SetUndoDoc(m_pDoc.get());
    }
    // Index -1 marks the release: the drag ends and the preview is refreshed.
    if (index == -1) {
        bDragging = false;
        AutoPreview();
        return;
    }
    // Handle 0 is the only handle. Its integer position goes into the field, all fields are saved,
    // and the white dot is moved from the saved data.
    if (index == 0 && positions && !positions->empty()) {
        showTenth(field, (*positions)[0]);
        UpdateViewData(true);
        placeWhite();
    }
}

void ColorCalibView::OnMSLDirection(std::vector<int>* positions, int index) {
    sliderMessage(m_EDDirection, positions, index);
}

void ColorCalibView::OnMSLOffset(std::vector<int>* positions, int index) {
    sliderMessage(m_EDOffset, positions, index);
}

void ColorCalibView::OnMSLDirection() {
    // Takes the handle's position without a drag message and passes hasSender true, so the field
    // handler takes the snapshot.
    showTenth(m_EDDirection, m_MSLDirection->GetPos(0));
    OnEnChangeEddirection(true);
}

void ColorCalibView::OnMSLOffset() {
    showTenth(m_EDOffset, m_MSLOffset->GetPos(0));
    OnEnChangeEdoffset(true);
}

void ColorCalibView::OnCSC(bool end) {
    // Same drag pattern as sliderMessage; the release ends in finishEdit.
    if (!bDragging) {
        bDragging = true;
        SetUndoDoc(m_pDoc.get());
    }
    if (end) {
        bDragging = false;
        finishEdit();
        return;
    }
    _ColorCalibDocData d;
    doc().GetColorCalibDocData(d);
    const bool freeMode = d.fRandamCalib != 0;
    // Free mode copies the circle's marks straight into the used LchAfter entries.
    if (freeMode) {
        m_CSC->GetData(d.LchAfter, usedColors(d));
    } else {
        // Fixed mode gives the circle a buffer sized by CalcNonRandamPosion and takes the shared
        // chroma and rotation from its first mark.
        std::vector<CCIELCh> marks;
        CColorCalibDoc::CalcNonRandamPosion(kFixedBeforeChroma, 0.0, marks);
        m_CSC->GetData(marks.data(), static_cast<int>(marks.size()));
        ColorCalibRules::fixedFromMark(marks.front(), d.sat, d.hue);
    }
    doc().SetColorCalibDocData(d);
    if (freeMode) {
        // A negative current index leaves the selection as it was.
        if (m_CSC->GetCurrentIndex() >= 0) {
            m_ColorNumber = ColorCalibRules::boundNumber(m_CSC->GetCurrentIndex() + 1, usedColors(d));
        }
        // Fields are rewritten only when they differ from the stored values.
        if (qv::fieldIntOf(m_EDColorNumber) != m_ColorNumber) {
            qv::setFieldInt(m_EDColorNumber, m_ColorNumber);
        }
        const CCIELCh& c = d.LchAfter[m_ColorNumber - 1];
        if (qv::fieldDoubleOf(m_EDSat) != c[1]) {
            qv::setFieldExact(m_EDSat, c[1], 1);
        }
        if (qv::fieldDoubleOf(m_EDHue) != c[2]) {
            qv::setFieldExact(m_EDHue, c[2], 1);
        }
    } else {
        if (qv::fieldDoubleOf(m_EDSatAll) != d.sat) {
            qv::setFieldExact(m_EDSatAll, d.sat, 1);
        }
        if (qv::fieldDoubleOf(m_EDHueAll) != d.hue) {
            qv::setFieldExact(m_EDHueAll, d.hue, 1);
        }
    }
}

void ColorCalibView::OnBnClickedCbfreegamma() {
    // UpdateViewData(true) reads the mode from the checkbox, so only the snapshot and finishEdit
    // are needed here.
    SetUndoDoc(m_pDoc.get());
    finishEdit();
}

void ColorCalibView::chkFreeCalib() {
    // Unlike UpdateViewData(false), this enables the link button on the mode alone.
    const bool freeMode = m_CBFreeCalib->isChecked();
    m_EDHueAll->setEnabled(!freeMode);
    m_EDSatAll->setEnabled(!freeMode);
    for (QWidget* w : std::initializer_list<QWidget*>{m_EDColorCount, m_EDColorNumber, m_EDStartPos,
                                                      m_EDHue, m_EDSat, m_SPColorCount,
                                                      m_SPColorNumber, m_SPStartPos, m_SPHue,
                                                      m_SPSat, m_BTLinkColorChart}) {
        w->setEnabled(freeMode);
    }
}

void ColorCalibView::OnBnClickedCbwhite() {
    if (m_CBWhite->isChecked()) {
        // While checked, the colour-picking cursor is requested and SetWhiteXYZ acts on each pick.
        RequestSpoitCursor();
    } else {
        RequestNormalCursor();
    }
}

void ColorCalibView::SetWhiteXYZ(const CCIEXYZ& picked) {
    if (!m_CBWhite->isChecked() || !m_pPM) {
        return;
    }
    // Each XYZ component must exceed 0.1; lower readings, and NaN, are ignored.
    if (!(picked[0] > kPickFloor && picked[1] > kPickFloor && picked[2] > kPickFloor)) {
        return;
    }
    double offset = 0.0;
    double direction = 0.0;
    // Offset and direction are measured against the project manager's white point; only the offset
    // is held, to 99 at most.
    CColorCalibDoc::CalcXYZtoDirectionAndOffset(picked, m_pPM->GetWhitePoint(), offset, direction);
    qv::setFieldExact(m_EDOffset, ColorCalibRules::holdOffset(offset), 1);
    qv::setFieldExact(m_EDDirection, direction, 1);
    // The snapshot follows the field writes, but the document has not taken them yet, so it keeps
    // the previous white.
    SetUndoDoc(m_pDoc.get());
    finishEdit();
}

void ColorCalibView::PrepareToHide(bool ok) {
    {
        // The pick box is cleared with its signals blocked, and the normal cursor is restored
        // directly below.
        const QSignalBlocker quiet(m_CBWhite);
        m_CBWhite->setChecked(false);
    }
    RequestNormalCursor();
    StageView::PrepareToHide(ok);
}

void ColorCalibView::OnBnClickedBtlinkcolorchart() {
    // Checks the pair count here too, so nothing is snapshot or saved when there are too few
    // pairs.
    if (m_vChartColorData.size() < static_cast<size_t>(ColorCalibRules::kMinColors)) {
        return;
    }
    SetUndoDoc(m_pDoc.get());
    // Pending field text is saved first so the link starts from the current values; the controls
    // are then refilled from the linked data.
    UpdateViewData(true);
    _ColorCalibDocData d;
    doc().GetColorCalibDocData(d);
    ColorCalibRules::linkColorChart(d, m_vChartColorData, m_ColorNumber);
    doc().SetColorCalibDocData(d);
    UpdateViewData(false);
    AutoPreview();
}

void ColorCalibView::SetHistgram(const std::vector<uint32_t>& counts) {
    // The circle redraws at once.
    m_CSC->SetHistgram(counts, true);
}

void ColorCalibView::SetClickedLab(const CCIELab& lab) { m_CSC->SetClickedLab(lab); }
