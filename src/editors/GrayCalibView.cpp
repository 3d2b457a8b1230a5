/*
 * Runs the tone calibration pane: a levels mapping (input black, gamma and white, output black and
 * white) set with fields and two MultiSlider knob rows, and a free curve of up to kMaxPoints
 * points set with count, point and output fields, steppers, and by dragging on the GrayHistView
 * graph. UpdateViewData(true) reads every field into the document record and UpdateViewData(false)
 * pushes the record back into fields, steppers, knobs and graph. Field handlers bound their field
 * and call finishEdit, while knob and graph drags go through followSliders or showGraph.
 * m_GrayNumber is the selected point, 1-based; ScaleTable is indexed by it less one. The
 * free-curve checkbox switches which control set is enabled.
 */
#include "editors/GrayCalibView.h"

#include "editors/FieldNumber.h"
#include "editors/FieldText.h"
#include "editors/GrayHistView.h"
#include "editors/MultiSlider.h"
#include "editors/PaneParts.h"
#include "editors/StageButtonRow.h"
#include "editors/ToneLevelRules.h"
#include "editors/ValueStepper.h"
#include "foundation/CCIEYxy.h"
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

using qv::ToneLevelRules;

// One bin per level 0 … 255, matching the graph's 256-pixel side.
constexpr int kHistogramBins = 256;
// m_TempWhite takes 6500 with no project manager and 6507 while the manager's white point isn't
// ready.
constexpr unsigned short kTempWithoutManager = 6500;
constexpr unsigned short kTempWithoutConverter = 6507;
constexpr int kBackBlackToWhite = 1;
constexpr int kGraphSide = 256;
constexpr int kSliderThickness = 20;
constexpr int kSliderGap = 4;

// The level fields levelField knows how to bound.
enum LevelKind { InBlack, InGamma, InWhite, OutBlack, OutWhite };

} // namespace

GrayCalibView::GrayCalibView(QWidget* parent) : StageViewOf(3, 0x08, parent) {
    setObjectName("GrayCalibView");
}

GrayCalibView::~GrayCalibView() = default;

void GrayCalibView::setupControls() {
    m_vChartGrayScale.clear();
    m_GrayNumber = 1;
    m_TempWhite = kTempWithoutManager;

    auto* outer = new QVBoxLayout(this);
    qv::addPaneTitle(this, outer, tr("Tone calibration"));

    // The graph with the output slider beside it and the input slider under it, placed so that
    // each slider's track (its thickness less 5, halved, in from each end) runs along the graph.
    auto* graphBox = new QWidget(this);
    // With thickness 20 the inset is 7 and graphLeft is 20 + 4 + 7 = 31: the 270-high output
    // slider's track runs from 7 to 263, level with the graph at y 7, and the input slider, at x
    // 24 and 270 wide, has its track from 31 to 287 under the graph; the box comes to 294 by 294.
    const int inset = (kSliderThickness - 5) / 2;
    const int graphLeft = kSliderThickness + kSliderGap + inset;
    m_MSLOut = new MultiSlider(graphBox);
    m_MSLOut->setObjectName("m_MSLOut");
    m_MSLOut->setGeometry(0, 0, kSliderThickness, kGraphSide + 2 * inset);
    m_HST = new GrayHistView(graphBox);
    m_HST->setObjectName("m_HST");
    m_HST->setGeometry(graphLeft, inset, kGraphSide, kGraphSide);
    m_MSLIn = new MultiSlider(graphBox);
    m_MSLIn->setObjectName("m_MSLIn");
    m_MSLIn->setGeometry(graphLeft - inset, kGraphSide + 2 * inset + kSliderGap,
                         kGraphSide + 2 * inset, kSliderThickness);
    graphBox->setFixedSize(graphLeft + kGraphSide + inset,
                           kGraphSide + 2 * inset + kSliderGap + kSliderThickness);
    auto* graphGrid = new QVBoxLayout;
    graphGrid->addWidget(graphBox);
    graphGrid->addStretch(1);

    // Levels.
    auto* levels = new QGroupBox(tr("Levels"), this);
    auto* lv = new QGridLayout(levels);
    m_EDInBlack = qv::makeNumberField(levels, "m_EDInBlack");
    m_EDInGamma = qv::makeNumberField(levels, "m_EDInGamma");
    m_EDInWhite = qv::makeNumberField(levels, "m_EDInWhite");
    m_EDOutBlack = qv::makeNumberField(levels, "m_EDOutBlack");
    m_EDOutWhite = qv::makeNumberField(levels, "m_EDOutWhite");
    lv->addWidget(new QLabel(tr("Input black"), levels), 0, 0);
    lv->addWidget(m_EDInBlack, 0, 1);
    lv->addWidget(new QLabel(tr("Gamma"), levels), 1, 0);
    lv->addWidget(m_EDInGamma, 1, 1);
    lv->addWidget(new QLabel(tr("Input white"), levels), 2, 0);
    lv->addWidget(m_EDInWhite, 2, 1);
    lv->addWidget(new QLabel(tr("Output black"), levels), 3, 0);
    lv->addWidget(m_EDOutBlack, 3, 1);
    lv->addWidget(new QLabel(tr("Output white"), levels), 4, 0);
    lv->addWidget(m_EDOutWhite, 4, 1);
    lv->setRowStretch(5, 1);

    // Free curve.
    auto* free = new QGroupBox(tr("Free curve"), this);
    auto* fv = new QGridLayout(free);
    m_CBFreeGamma = new QCheckBox(tr("Use free curve"), free);
    m_CBFreeGamma->setObjectName("m_CBFreeGamma");
    m_EDGrayCount = qv::makeNumberField(free, "m_EDGrayCount");
    m_EDGrayNumber = qv::makeNumberField(free, "m_EDGrayNumber");
    m_EDGrayValue = qv::makeNumberField(free, "m_EDGrayValue");
    m_SPGrayCount = new qv::ValueStepper(free);
    m_SPGrayCount->setObjectName("m_SPGrayCount");
    m_SPGrayCount->setRange(1, ToneLevelRules::kMaxPoints);
    m_SPGrayNumber = new qv::ValueStepper(free);
    m_SPGrayNumber->setObjectName("m_SPGrayNumber");
    // One beyond each end, so that the selection can wrap.
    m_SPGrayNumber->setRange(0, ToneLevelRules::kMaxPoints + 1);
    m_SPGrayValue = new qv::ValueStepper(free);
    m_SPGrayValue->setObjectName("m_SPGrayValue");
    m_SPGrayValue->setRange(0, 255);
    m_BTLinkGrayScale = new QPushButton(tr("Take chart greys"), free);
    m_BTLinkGrayScale->setObjectName("m_BTLinkGrayScale");
    fv->addWidget(m_CBFreeGamma, 0, 0, 1, 3);
    fv->addWidget(new QLabel(tr("Points"), free), 1, 0);
    fv->addWidget(m_EDGrayCount, 1, 1);
    fv->addWidget(m_SPGrayCount, 1, 2);
    fv->addWidget(new QLabel(tr("Point"), free), 2, 0);
    fv->addWidget(m_EDGrayNumber, 2, 1);
    fv->addWidget(m_SPGrayNumber, 2, 2);
    fv->addWidget(new QLabel(tr("Output"), free), 3, 0);
    fv->addWidget(m_EDGrayValue, 3, 1);
    fv->addWidget(m_SPGrayValue, 3, 2);
    fv->addWidget(m_BTLinkGrayScale, 4, 0, 1, 3);
    fv->setRowStretch(5, 1);

    auto* controls = new QVBoxLayout;
    controls->addWidget(levels);
    controls->addWidget(free);
    auto* top = new QHBoxLayout;
    top->addLayout(graphGrid);
    top->addLayout(controls);
    outer->addLayout(top);
    outer->addStretch(1);

    setPreviewBox(qv::addStageButtonRow(
        this, outer, [this] { OnBnClickeBtreset(); }, [this] { OnBnClickedBtcancel(); }));

    // Input knobs are black, mid and white, starting at 0, 128, 255; output knobs are black and
    // white. The dragging delegates route every knob message to OnMSLIn and OnMSLOut.
    const std::vector<int> in = {0, 128, 255};
    m_MSLIn->Init(&in, 0, 255, false, kBackBlackToWhite);
    m_MSLIn->setEnableSlider(true);
    m_MSLIn->setDraggingDelegate([this](std::vector<int>* p, int i) { OnMSLIn(p, i); });
    const std::vector<int> out = {0, 255};
    m_MSLOut->Init(&out, 0, 255, true, kBackBlackToWhite);
    m_MSLOut->setEnableSlider(true);
    m_MSLOut->setDraggingDelegate([this](std::vector<int>* p, int i) { OnMSLOut(p, i); });

    connectField(m_EDInBlack, [this] { OnEnChangeEdinblack(); });
    connectField(m_EDInGamma, [this] { OnEnChangeEdingamma(); });
    connectField(m_EDInWhite, [this] { OnEnChangeEdinwhite(); });
    connectField(m_EDOutBlack, [this] { OnEnChangeEdoutblack(); });
    connectField(m_EDOutWhite, [this] { OnEnChangeEdoutwhite(); });
    connectField(m_EDGrayCount, [this] { OnEnChangeEdgraycount(); });
    connectField(m_EDGrayNumber, [this] { OnEnChangeEdgraynumber(); });
    connectField(m_EDGrayValue, [this] { OnEnChangeEdgrayvalue(); });
    connect(m_SPGrayCount, &qv::ValueStepper::stepped, this, [this] { OnBnClickedSPgraycount(); });
    connect(m_SPGrayNumber, &qv::ValueStepper::stepped, this,
            [this] { OnBnClickedSPgraynumber(); });
    connect(m_SPGrayValue, &qv::ValueStepper::stepped, this, [this] { OnBnClickedSPgrayvalue(); });
    connect(m_CBFreeGamma, &QCheckBox::clicked, this, [this] { OnBnClickedCbfreegamma(); });
    connect(m_BTLinkGrayScale, &QPushButton::clicked, this,
            [this] { OnBnClickedBtlinkgrayscale(); });

    UpdateViewData(false);
}

void GrayCalibView::prepareExtras() {
    // All-zero counts unless an image is ready, so a missing image draws an empty histogram rather
    // than keeping the last one.
    std::vector<uint32_t> counts(kHistogramBins, 0);
    if (m_pPM) {
        // Set before the readiness test, so an unready manager leaves this value instead of a
        // stale temperature.
        m_TempWhite = kTempWithoutConverter;
        if (m_pPM->IsReady()) {
            const CCIEYxy yxy = m_pPM->GetWhitePoint().GetCIEYxy();
            unsigned short t = 0;
            double dist = 0.0;
            // GetTempFromXY fills t with the temperature for the white point's chromaticity; the
            // distance it also reports is not used.
            CCIEXYZ::GetTempFromXY(yxy[1], yxy[2], t, dist);
            m_TempWhite = t;
        }
        if (m_pPM->IsImageReady()) {
            m_pPM->GetChartGrayScale(m_vChartGrayScale);
            counts = qv::histogramCounts(m_pPM->m_vHistogramL);
        }
    } else {
        m_TempWhite = kTempWithoutManager;
        // Without a manager there are no chart greys, which also keeps the link button off.
        m_vChartGrayScale.clear();
    }
    SetHistgram(counts);
    m_HST->setMouseEventDelegate([this](int num, double* value) { OnHST(num, value); });
    UpdateViewData(false);
}

void GrayCalibView::SetHistgram(const std::vector<uint32_t>& counts) {
    m_HST->Make(counts);
    m_HST->update();
}

void GrayCalibView::UpdateViewData(bool save) {
    _GrayCalibDocData d;
    doc().GetGrayCalibDocData(d);
    if (save) {
        d.InBlackLevel = qv::fieldIntOf(m_EDInBlack);
        d.InWhiteLevel = qv::fieldIntOf(m_EDInWhite);
        d.InGamma = qv::fieldDoubleOf(m_EDInGamma);
        d.OutBlackLevel = qv::fieldIntOf(m_EDOutBlack);
        d.OutWhiteLevel = qv::fieldIntOf(m_EDOutWhite);
        d.fRandamScale = m_CBFreeGamma->isChecked() ? 1 : 0;
        // The count field's action bounds it; text not yet delivered is held here as well.
        const int count = std::clamp(qv::fieldIntOf(m_EDGrayCount), 1, ToneLevelRules::kMaxPoints);
        const int number = qv::fieldIntOf(m_EDGrayNumber);
        // A new point count rebuilds the table through InitRandamScale and drops the value field,
        // which belonged to the old table. A value is written only while the number field still
        // names m_GrayNumber: after another point is picked the value field still shows the old
        // point, and copying it over would move the new one.
        if (d.ScaleCount != count) {
            d.ScaleCount = static_cast<int16_t>(count);
            CGrayCalibDoc::InitRandamScale(d);
        } else if (m_GrayNumber == number && number >= 1 && number <= d.ScaleCount) {
            // The field shows the point rounded to a level: the level it shows is no edit, and
            // reading it back would move the point with every other field's edit.
            const double level = qv::fieldDoubleOf(m_EDGrayValue);
            if (level != ToneLevelRules::pointValue(d.ScaleTable[number - 1].y)) {
                // Stores the level as a fraction: level 128 gives y = 0.502.
                d.ScaleTable[number - 1].y = level / 255.0;
            }
        }
        // m_GrayNumber follows the number field after holdNumber with the record's count, so the
        // next load shows that point.
        m_GrayNumber = ToneLevelRules::holdNumber(number, d.ScaleCount);
        doc().SetGrayCalibDocData(d);
        return;
    }
    qv::setFieldInt(m_EDInBlack, d.InBlackLevel);
    qv::setFieldExact(m_EDInGamma, d.InGamma, 2);
    qv::setFieldInt(m_EDInWhite, d.InWhiteLevel);
    qv::setFieldInt(m_EDOutBlack, d.OutBlackLevel);
    qv::setFieldInt(m_EDOutWhite, d.OutWhiteLevel);
    setKnobsFromRecord(d);
    const bool freeMode = d.fRandamScale != 0;
    {
        const QSignalBlocker quiet(m_CBFreeGamma);
        m_CBFreeGamma->setChecked(freeMode);
    }
    for (QLineEdit* e : {m_EDInBlack, m_EDInGamma, m_EDInWhite, m_EDOutBlack, m_EDOutWhite}) {
        e->setEnabled(!freeMode);
    }
    m_MSLIn->setEnableSlider(!freeMode);
    m_MSLOut->setEnableSlider(!freeMode);
    // ScaleCount is clamped to 1 … kMaxPoints before it holds m_GrayNumber, which then indexes
    // ScaleTable; the count field and stepper still show the record's own count.
    const int count = std::clamp<int>(d.ScaleCount, 1, ToneLevelRules::kMaxPoints);
    m_GrayNumber = ToneLevelRules::holdNumber(m_GrayNumber, count);
    qv::setFieldInt(m_EDGrayCount, d.ScaleCount);
    m_SPGrayCount->setValue(d.ScaleCount);
    qv::setFieldInt(m_EDGrayNumber, m_GrayNumber);
    m_SPGrayNumber->setValue(m_GrayNumber);
    const int value = ToneLevelRules::pointValue(d.ScaleTable[m_GrayNumber - 1].y);
    qv::setFieldInt(m_EDGrayValue, value);
    m_SPGrayValue->setValue(value);
    // Taking chart greys needs free mode and at least one chart grey.
    m_BTLinkGrayScale->setEnabled(freeMode && !m_vChartGrayScale.empty());
    for (QWidget* w : std::initializer_list<QWidget*>{m_EDGrayCount, m_EDGrayNumber, m_EDGrayValue,
                                                      m_SPGrayCount, m_SPGrayNumber,
                                                      m_SPGrayValue}) {
        w->setEnabled(freeMode);
    }
    // The graph gets the selected point 0-based.
    m_HST->SetGraph(d, m_GrayNumber - 1, true);
}

void GrayCalibView::setKnobsFromRecord(const _GrayCalibDocData& d) {
    m_MSLIn->SetPos(0, d.InBlackLevel, false);
    // midKnob places the middle knob from black, white and gamma.
    m_MSLIn->SetPos(1, ToneLevelRules::midKnob(d.InBlackLevel, d.InWhiteLevel, d.InGamma), false);
    m_MSLIn->SetPos(2, d.InWhiteLevel, true);
    m_MSLOut->SetPos(0, d.OutBlackLevel, false);
    m_MSLOut->SetPos(1, d.OutWhiteLevel, true);
}

void GrayCalibView::showGraph() {
    _GrayCalibDocData d;
    doc().GetGrayCalibDocData(d);
    // Redraws the graph from the record without refreshing any field.
    m_HST->SetGraph(d, m_GrayNumber - 1, true);
}

void GrayCalibView::levelField(QLineEdit* field, int kind) {
    // While EditEnableflg is false the handler does nothing, not even the undo snapshot.
    if (!EditEnableflg) {
        return;
    }
    SetUndoDoc(m_pDoc.get());
    switch (kind) {
    // Each black is bounded against the white of its own group and each white against its black,
    // both read from the fields, so input and output levels never constrain each other.
    case InBlack:
        qv::setFieldInt(field, ToneLevelRules::boundBlack(qv::fieldIntOf(field), qv::fieldIntOf(m_EDInWhite)));
        break;
    case OutBlack:
        qv::setFieldInt(field, ToneLevelRules::boundBlack(qv::fieldIntOf(field), qv::fieldIntOf(m_EDOutWhite)));
        break;
    case InWhite:
        qv::setFieldInt(field, ToneLevelRules::boundWhite(qv::fieldIntOf(field), qv::fieldIntOf(m_EDInBlack)));
        break;
    case OutWhite:
        qv::setFieldInt(field, ToneLevelRules::boundWhite(qv::fieldIntOf(field), qv::fieldIntOf(m_EDOutBlack)));
        break;
    case InGamma: {
        const double g = qv::fieldDoubleOf(field);
        const double bounded = ToneLevelRules::boundGamma(g);
        // Gamma text is rewritten only when boundGamma changed the value, so typing within limits
        // is never reformatted to two decimals mid-edit.
        if (bounded != g) {
            qv::setFieldText(field, QString::fromStdString(qv::formatFixed(bounded, 2)));
        }
        break;
    }
    }
    finishEdit();
}

void GrayCalibView::OnEnChangeEdinblack() { levelField(m_EDInBlack, InBlack); }
void GrayCalibView::OnEnChangeEdingamma() { levelField(m_EDInGamma, InGamma); }
void GrayCalibView::OnEnChangeEdinwhite() { levelField(m_EDInWhite, InWhite); }
void GrayCalibView::OnEnChangeEdoutblack() { levelField(m_EDOutBlack, OutBlack); }
void GrayCalibView::OnEnChangeEdoutwhite() { levelField(m_EDOutWhite, OutWhite); }

// Clamps the count to 1 … kMaxPoints and pulls the point number, stepper included, down to it, so
// the selected point never lies past the last one.
void GrayCalibView::OnEnChangeEdgraycount() {
    if (!EditEnableflg) {
        return;
    }
    SetUndoDoc(m_pDoc.get());
    const int count = std::clamp(qv::fieldIntOf(m_EDGrayCount), 1, ToneLevelRules::kMaxPoints);
    qv::setFieldInt(m_EDGrayCount, count);
    if (qv::fieldIntOf(m_EDGrayNumber) > count) {
        qv::setFieldInt(m_EDGrayNumber, count);
        m_SPGrayNumber->setValue(count);
    }
    finishEdit();
}

// Copies the stepper into the fields first, then runs the field handler, which bounds the count
// and calls finishEdit.
void GrayCalibView::OnBnClickedSPgraycount() {
    const int v = m_SPGrayCount->intValue();
    qv::setFieldInt(m_EDGrayCount, v);
    if (v < qv::fieldIntOf(m_EDGrayNumber)) {
        qv::setFieldInt(m_EDGrayNumber, v);
        m_SPGrayNumber->setValue(v);
    }
    OnEnChangeEdgraycount();
}

// Choosing a point is no edit, so there is no undo snapshot; in the save the number field no
// longer matches m_GrayNumber, so no point moves, and the reload shows the new point's value.
void GrayCalibView::OnEnChangeEdgraynumber() {
    if (!EditEnableflg) {
        return;
    }
    if (qv::fieldIntOf(m_EDGrayNumber) <= 0) {
        qv::setFieldInt(m_EDGrayNumber, 1);
    }
    UpdateViewData(true);
    UpdateViewData(false);
}

void GrayCalibView::OnBnClickedSPgraynumber() {
    // stepNumber turns the raw stepper value and the field's count into a point number, and the
    // stepper is set back to that result.
    const int v = ToneLevelRules::stepNumber(m_SPGrayNumber->intValue(), qv::fieldIntOf(m_EDGrayCount));
    qv::setFieldInt(m_EDGrayNumber, v);
    m_SPGrayNumber->setValue(v);
    OnEnChangeEdgraynumber();
}

void GrayCalibView::OnEnChangeEdgrayvalue() {
    if (!EditEnableflg) {
        return;
    }
    SetUndoDoc(m_pDoc.get());
    const double v = qv::fieldDoubleOf(m_EDGrayValue);
    // Values below 0 become 0 and values of 256 or more 255, so 255.5 stays as typed; the stepper
    // then follows the field.
    if (v < 0) {
        qv::setFieldInt(m_EDGrayValue, 0);
    } else if (v >= 256) {
        qv::setFieldInt(m_EDGrayValue, 255);
    }
    m_SPGrayValue->setValue(qv::fieldDoubleOf(m_EDGrayValue));
    finishEdit();
}

void GrayCalibView::OnBnClickedSPgrayvalue() {
    qv::setFieldInt(m_EDGrayValue, m_SPGrayValue->intValue());
    OnEnChangeEdgrayvalue();
}

void GrayCalibView::OnBnClickedCbfreegamma() {
    SetUndoDoc(m_pDoc.get());
    chkFreeCalib();
    finishEdit();
}

void GrayCalibView::chkFreeCalib() {
    const bool freeMode = m_CBFreeGamma->isChecked();
    for (QLineEdit* e : {m_EDInBlack, m_EDInGamma, m_EDInWhite, m_EDOutBlack, m_EDOutWhite}) {
        e->setEnabled(!freeMode);
    }
    m_MSLIn->setEnableSlider(!freeMode);
    m_MSLOut->setEnableSlider(!freeMode);
    for (QWidget* w : std::initializer_list<QWidget*>{m_EDGrayCount, m_EDGrayNumber, m_EDGrayValue,
                                                      m_SPGrayCount, m_SPGrayNumber,
                                                      m_SPGrayValue, m_BTLinkGrayScale}) {
        // Unlike UpdateViewData this enables the link button without checking for chart greys;
        // OnBnClickedBtlinkgrayscale returns when there are none.
        w->setEnabled(freeMode);
    }
}

void GrayCalibView::OnBnClickedBtlinkgrayscale() {
    if (m_vChartGrayScale.empty()) {
        return;
    }
    SetUndoDoc(m_pDoc.get());
    // Saving first keeps pending field edits, and the m_GrayNumber that the save settles, before
    // linkGrayScale reworks the record.
    UpdateViewData(true);
    _GrayCalibDocData d;
    doc().GetGrayCalibDocData(d);
    ToneLevelRules::linkGrayScale(d, m_vChartGrayScale, m_GrayNumber);
    doc().SetGrayCalibDocData(d);
    UpdateViewData(false);
    AutoPreview();
}

bool GrayCalibView::sliderMessage(int index) {
    // The first message of a drag takes the undo snapshot once; index -1 ends the drag, clears
    // bDragging and calls finishEdit, and the true result tells the caller to skip knob handling.
    if (!bDragging) {
        bDragging = true;
        SetUndoDoc(m_pDoc.get());
    }
    if (index != -1) {
        return false;
    }
    bDragging = false;
    finishEdit();
    return true;
}

void GrayCalibView::followSliders() {
    // Saves the fields the drag just set, then reloads graph and knobs from the record, so the
    // knobs snap to what the record holds; this also runs when a drag ends.
    UpdateViewData(true);
    _GrayCalibDocData d;
    doc().GetGrayCalibDocData(d);
    m_HST->SetGraph(d, m_GrayNumber - 1, true);
    setKnobsFromRecord(d);
}

void GrayCalibView::OnMSLIn(std::vector<int>* positions, int index) {
    // Needs three knob positions; inputKnob adjusts them through the references, so changes land
    // in the vector the slider passed in, and it may change g.
    if (!sliderMessage(index) && positions && positions->size() >= 3) {
        double g = qv::fieldDoubleOf(m_EDInGamma);
        int& b = (*positions)[0];
        int& m = (*positions)[1];
        int& w = (*positions)[2];
        ToneLevelRules::inputKnob(b, m, w, index, g);
        // Gamma is rewritten on every knob move, black and white only for their own knob.
        qv::setFieldText(m_EDInGamma, QString::fromStdString(qv::formatFixed(g, 2)));
        if (index == 0) {
            qv::setFieldInt(m_EDInBlack, b);
        } else if (index == 2) {
            qv::setFieldInt(m_EDInWhite, w);
        }
    }
    followSliders();
}

void GrayCalibView::OnMSLOut(std::vector<int>* positions, int index) {
    // The same for the output slider's two knobs, with no gamma involved.
    if (!sliderMessage(index) && positions && positions->size() >= 2) {
        int& b = (*positions)[0];
        int& w = (*positions)[1];
        ToneLevelRules::outputKnob(b, w, index);
        if (index == 0) {
            qv::setFieldInt(m_EDOutBlack, b);
        } else if (index == 1) {
            qv::setFieldInt(m_EDOutWhite, w);
        }
    }
    followSliders();
}

void GrayCalibView::OnHST(int num, double* value) {
    // kGrabbed takes the undo snapshot and kReleased finishes the edit; any other num is a 1-based
    // point with its new value.
    if (num == qv::ToneGraphModel::kGrabbed) {
        SetUndoDoc(m_pDoc.get());
        return;
    }
    if (num == qv::ToneGraphModel::kReleased) {
        finishEdit();
        return;
    }
    _GrayCalibDocData d;
    doc().GetGrayCalibDocData(d);
    if (num >= 1 && num <= d.ScaleCount && value) {
        // Selecting the point before writing the value makes the number field match m_GrayNumber,
        // so the save below writes the value to that point.
        if (num != m_GrayNumber) {
            m_GrayNumber = num;
            qv::setFieldInt(m_EDGrayNumber, num);
            m_SPGrayNumber->setValue(num);
        }
        qv::setFieldInt(m_EDGrayValue, ToneLevelRules::pointValue(*value));
    }
    UpdateViewData(true);
    // Only the graph is redrawn during a drag; the point fields were already set above.
    showGraph();
}

void GrayCalibView::SetClickedLab(const CCIELab& lab) {
    // The marker goes to markerLevel of the clicked colour's L*.
    m_HST->SetPos(ToneLevelRules::markerLevel(lab[0]));
}

// Puts the controls to their defaults without touching the record: fixed mode, levels 0, 1.00, 255
// in and 0, 255 out, one point selected at output 0.
void GrayCalibView::resetControls() {
    {
        const QSignalBlocker quiet(m_CBFreeGamma);
        // The blocker keeps the box's signals quiet while it is unchecked; chkFreeCalib then
        // applies the matching enables.
        m_CBFreeGamma->setChecked(false);
    }
    chkFreeCalib();
    qv::setFieldText(m_EDInBlack, "0");
    qv::setFieldText(m_EDInGamma, "1.00");
    qv::setFieldText(m_EDInWhite, "255");
    qv::setFieldText(m_EDOutBlack, "0");
    qv::setFieldText(m_EDOutWhite, "255");
    qv::setFieldText(m_EDGrayCount, "1");
    m_SPGrayCount->setValue(1);
    qv::setFieldText(m_EDGrayNumber, "1");
    m_SPGrayNumber->setValue(1);
    qv::setFieldText(m_EDGrayValue, "0");
    m_SPGrayValue->setValue(0);
    m_GrayNumber = 1;
}
