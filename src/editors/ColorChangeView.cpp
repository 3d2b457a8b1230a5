/*
 * Runs the colour change stage's pane. It holds ten entries, each mapping a source colour (low,
 * centre and high LCh values) to a target colour. The current entry's nine values are edited in
 * fields, on steppers, by dragging on three histograms, by modifier clicks in the preview or by
 * dropping preview colours on an entry's patches. UpdateViewData(true) copies the fields and
 * Variation boxes into the document, UpdateViewData(false) repaints every control from it, and
 * most handlers save, change the document, load, then call AutoPreview, which hands the document
 * to the project manager. Handlers take the undo copy before they change anything.
 */
#include "editors/ColorChangeView.h"

#include "editors/ColorChangeHistView.h"
#include "editors/ColorPatchCtrl.h"
#include "editors/ColorSearchDlg.h"
#include "editors/FieldNumber.h"
#include "editors/HendouCustomDlg.h"
#include "foundation/CHistogramData.h"
#include "foundation/NumberConv.h"
#include "shell/CSetupCallbackForFileLoad.h"
#include "shell/ShellController.h"
#include "shell/hbImageView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

using qv::spot::Channel;
using qv::spot::End;

namespace {

// Every histogram handed to the views has 256 bins, zero-filled when no image is ready.
constexpr int kBins = 256;
// Fields and steppers: lightness 0 ... 100, chroma 0 ... 150; the hue steppers reach one step
// past either end so that the handler can wrap them.
constexpr double kHueStepperMin = -1.0;
constexpr double kHueStepperMax = 360.0;
// One entry row; the list always shows at least three rows plus a margin.
constexpr int kRowHeight = 42;

// ch gives one index for the control arrays and for the L, C, h components of a CCIELCh, which
// component and setComponent rely on; en indexes the three ends.
int ch(Channel c) {
    return static_cast<int>(c);
}
int en(End e) {
    return static_cast<int>(e);
}

double component(const CCIELCh& lch, Channel c) {
    return lch[static_cast<unsigned long>(ch(c))];
}

void setComponent(CCIELCh& lch, Channel c, double v) {
    lch[static_cast<unsigned long>(ch(c))] = v;
}

// Low maps to the minimum, High to the maximum and any other end to the centre.
const CCIELCh& endOf(const tagLChParam& e, End end) {
    return end == End::Low ? e.lchBeforeMin
                           : (end == End::High ? e.lchBeforeMax : e.lchBeforeCenter);
}

CCIELCh& endOf(tagLChParam& e, End end) {
    return end == End::Low ? e.lchBeforeMin
                           : (end == End::High ? e.lchBeforeMax : e.lchBeforeCenter);
}

// Narrows a value's bin to the byte that GetColorChangeHistogramC takes.
unsigned char histogramBin(double v, double full) {
    return static_cast<unsigned char>(qv::spot::valueToBin(v, full));
}

} // namespace

// ---------------------------------------------------------------------------------------------

SpotStepper::SpotStepper(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    // Both arrows auto-repeat, so holding one sends a stream of one-unit steps.
    for (QToolButton* b : {up, down}) {
        b->setFixedSize(16, 12);
        b->setAutoRepeat(true);
        layout->addWidget(b);
    }
    connect(up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(down, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

// Narrowing the range pulls the held value into it.
void SpotStepper::setRange(double min, double max) {
    m_min = min;
    m_max = max;
    m_value = std::clamp(m_value, m_min, m_max);
}

void SpotStepper::stepBy(int steps) {
    // The action runs on every click, even when clamping left the value unchanged.
    m_value = std::clamp(m_value + steps, m_min, m_max);
    if (m_action) {
        m_action();
    }
}

// ---------------------------------------------------------------------------------------------

ColorChangeView::ColorChangeView(QWidget* parent)
    : ColorChangeViewBase(kStage, kPreviewBit, parent) {
    setObjectName("ColorChangeView");
}

ColorChangeView::~ColorChangeView() = default;

void ColorChangeView::setupControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);

    // The ten entries.
    m_ScrollView = new QScrollArea(this);
    m_ScrollView->setObjectName("m_ScrollView");
    m_ScrollView->setWidgetResizable(true);
    m_ScrollView->setMinimumHeight(3 * kRowHeight + 6);
    m_STSubView = new QWidget(m_ScrollView);
    m_STSubView->setObjectName("m_STSubView");
    auto* list = new QVBoxLayout(m_STSubView);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    // Each row is tied to this view and its index; its patches carry kCodeFrom or kCodeTo with the
    // index, the codes OnWndMsg sorts by.
    for (int i = 0; i < kEntries; ++i) {
        const QString n = QString::number(i + 1);
        auto* row = new ColorChangeListView(m_STSubView);
        row->setObjectName("m_ColorChangeSub" + n);
        row->setFixedHeight(kRowHeight);
        row->setParam(this, i);
        m_ColorChangeSub[i] = row;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 7, 12, 7);
        auto* number = new QLabel(n, row);
        number->setFixedWidth(18);
        line->addWidget(number);
        m_From[i] = new ColorPatchCtrl(row);
        m_From[i]->setObjectName("m_From" + n);
        m_From[i]->setAdjustment(kCodeFrom, i);
        m_From[i]->setCCV(this);
        m_From[i]->setToolTip("Source colour: drop a colour from the preview here");
        m_To[i] = new ColorPatchCtrl(row);
        m_To[i]->setObjectName("m_To" + n);
        m_To[i]->setAdjustment(kCodeTo, i);
        m_To[i]->setCCV(this);
        m_To[i]->setToolTip("Target colour: click to search for a colour");
        line->addWidget(m_From[i]);
        line->addWidget(new QLabel(QStringLiteral("\u2192"), row));
        line->addWidget(m_To[i]);
        line->addSpacing(10);
        m_CheckCCSub[i] = new QCheckBox("Variation", row);
        m_CheckCCSub[i]->setObjectName("m_CheckCCSub" + n);
        line->addWidget(m_CheckCCSub[i]);
        m_ButtonCCSub_Info[i] = new QPushButton("Settings\u2026", row);
        m_ButtonCCSub_Info[i]->setObjectName("m_ButtonCCSub_Info" + n);
        line->addWidget(m_ButtonCCSub_Info[i]);
        m_ButtonCCSub_Set[i] = new QPushButton("Set", row);
        m_ButtonCCSub_Set[i]->setObjectName("m_ButtonCCSub_Set" + n);
        m_ButtonCCSub_Set[i]->setToolTip("Target colour := source colour");
        line->addWidget(m_ButtonCCSub_Set[i]);
        line->addStretch(1);
        list->addWidget(row);
        // i is captured by value, so each row's controls report their own index.
        connect(m_CheckCCSub[i], &QCheckBox::clicked, this, [this, i] { OnBnClickedChkCheck(i); });
        connect(m_ButtonCCSub_Info[i], &QPushButton::clicked, this,
                [this, i] { OnBnClickedBtSetting(i); });
        connect(m_ButtonCCSub_Set[i], &QPushButton::clicked, this,
                [this, i] { OnBnClickedBtSet(i); });
    }
    m_ScrollView->setWidget(m_STSubView);
    layout->addWidget(m_ScrollView, 1);

    auto* boxes = new QHBoxLayout;
    m_BTDelete = new QPushButton("Delete", this);
    m_BTDelete->setObjectName("m_BTDelete");
    m_CBEffectRange = new QCheckBox("Show effect range", this);
    m_CBEffectRange->setObjectName("m_CBEffectRange");
    m_CBRangeOnly = new QCheckBox("Chroma within the ranges only", this);
    m_CBRangeOnly->setObjectName("m_CBRangeOnly");
    boxes->addWidget(m_BTDelete);
    boxes->addSpacing(12);
    boxes->addWidget(m_CBEffectRange);
    boxes->addWidget(m_CBRangeOnly);
    boxes->addStretch(1);
    layout->addLayout(boxes);
    connect(m_BTDelete, &QPushButton::clicked, this, [this] { OnBnClickedBtdelete(); });
    connect(m_CBEffectRange, &QCheckBox::clicked, this, [this] { OnBnClickedCbeffectrange(); });
    connect(m_CBRangeOnly, &QCheckBox::clicked, this, [this] { OnCBRangeOnly(); });

    // The nine range values with their histograms.
    static const char* const kChannelNames[3] = {"Lum", "Sat", "Hue"};
    static const char* const kChannelTitles[3] = {"Lightness", "Chroma", "Hue"};
    static const char* const kEndNames[3] = {"Low", "Center", "High"};
    static const char* const kEndTitles[3] = {"Low", "Centre", "High"};
    static const unsigned short kChannelCodes[3] = {kLumChannel, kChromaChannel, kHueChannel};
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    // Each channel takes four grid rows: a bold title, then the Low, Centre and High rows. The
    // histogram spans those three rows in column 0; the label, field and stepper sit in columns 1
    // to 3.
    for (int c = 0; c < 3; ++c) {
        const int top = c * 4;
        auto* title = new QLabel(kChannelTitles[c], this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        grid->addWidget(title, top, 0, 1, 2);
        m_HST[c] = new ColorChangeHistView(this);
        m_HST[c]->setObjectName(QString("m_HST") + kChannelNames[c]);
        m_HST[c]->setMinimumSize(258, 66);
        // Zero histograms give the views bars and a channel before any image data arrives.
        m_HST[c]->Make(std::vector<unsigned long>(kBins, 0), kChannelCodes[c]);
        grid->addWidget(m_HST[c], top + 1, 0, 3, 1);
        for (int e = 0; e < 3; ++e) {
            auto* label = new QLabel(kEndTitles[e], this);
            grid->addWidget(label, top + 1 + e, 1);
            auto* field = new QLineEdit(this);
            field->setObjectName(QString("m_ED") + kChannelNames[c] + kEndNames[e]);
            field->setFixedWidth(84);
            field->setAlignment(Qt::AlignRight);
            grid->addWidget(field, top + 1 + e, 2);
            auto* stepper = new SpotStepper(this);
            stepper->setObjectName(QString("m_SP") + kChannelNames[c] + kEndNames[e]);
            grid->addWidget(stepper, top + 1 + e, 3);
            m_ED[c][e] = field;
            m_SP[c][e] = stepper;
            // The loop counters double as Channel and End, so the name tables must follow the
            // enums' order.
            const Channel channel = static_cast<Channel>(c);
            const End end = static_cast<End>(e);
            // Typed edits arrive as from a sender; applyFieldChange is the caller that passes
            // false.
            connectField(field, [this, channel, end] { onField(channel, end, true); });
            stepper->setAction([this, channel, end] { onStepper(channel, end); });
        }
    }
    grid->setColumnStretch(0, 1);
    layout->addLayout(grid);
    m_HST[ch(Lum)]->setDraggingDelegate([this](int code) { OnHSTLum(code); });
    m_HST[ch(Chroma)]->setDraggingDelegate([this](int code) { OnHSTSat(code); });
    m_HST[ch(Hue)]->setDraggingDelegate([this](int code) { OnHSTHue(code); });

    // Bounds of the nine values and the stepper limits.
    const double lowest = std::numeric_limits<int32_t>::min();
    const double highest = std::numeric_limits<int32_t>::max();
    for (int e = 0; e < 3; ++e) {
        // Hue ends get the whole int32 range, met only by widenHue; lightness and chroma run from
        // 0 to their full scales.
        m_bound[ch(Hue)][e][0] = lowest;
        m_bound[ch(Hue)][e][1] = highest;
        m_bound[ch(Lum)][e][0] = 0.0;
        m_bound[ch(Lum)][e][1] = qv::spot::kLumFull;
        m_bound[ch(Chroma)][e][0] = 0.0;
        m_bound[ch(Chroma)][e][1] = qv::spot::kChromaFull;
        m_SP[ch(Hue)][e]->setRange(kHueStepperMin, kHueStepperMax);
        m_SP[ch(Lum)][e]->setRange(0.0, qv::spot::kLumFull);
        m_SP[ch(Chroma)][e]->setRange(0.0, qv::spot::kChromaFull);
    }

    auto* buttons = new QHBoxLayout;
    auto* preview = new QCheckBox("Preview", this);
    preview->setObjectName("m_fPreview");
    preview->setChecked(true);
    setPreviewBox(preview);
    auto* load = new QPushButton("Load\u2026", this);
    load->setObjectName("m_BTLoadDoc");
    auto* reset = new QPushButton("Reset", this);
    reset->setObjectName("m_BTReset");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("m_BTCancel");
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("m_BTOk");
    ok->setDefault(true);
    buttons->addWidget(preview);
    buttons->addStretch(1);
    buttons->addWidget(load);
    buttons->addWidget(reset);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(load, &QPushButton::clicked, this, [this] { OnBnClickedBtloaddoc(); });
    connect(reset, &QPushButton::clicked, this, [this] { OnBnClickedBtreset(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnBnClickedBtcancel(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnBnClickedBtok(); });

    // Both dialogs are built once and reused for every entry.
    hendouCustomDlg = new HendouCustomDlg(this);
    colorSearchDlg = new ColorSearchDlg(this);
}

// --- accessors --------------------------------------------------------------------------------

namespace {
template <class T> T* entryAt(T* const (&array)[ColorChangeView::kEntries], int index) {
    // An index outside 0 to kEntries-1 gives nullptr, so every getter below returns null for it.
    return index >= 0 && index < ColorChangeView::kEntries ? array[index] : nullptr;
}
} // namespace

ColorChangeListView* ColorChangeView::GetSubListView(int i) const {
    return entryAt(m_ColorChangeSub, i);
}
QCheckBox* ColorChangeView::GetCheckBox(int i) const {
    return entryAt(m_CheckCCSub, i);
}
QPushButton* ColorChangeView::GetInfoButton(int i) const {
    return entryAt(m_ButtonCCSub_Info, i);
}
QPushButton* ColorChangeView::GetSetButton(int i) const {
    return entryAt(m_ButtonCCSub_Set, i);
}
ColorPatchCtrl* ColorChangeView::GetFromPatch(int i) const {
    return entryAt(m_From, i);
}
ColorPatchCtrl* ColorChangeView::GetToPatch(int i) const {
    return entryAt(m_To, i);
}

void ColorChangeView::ElementAtSetActive(int index, bool active) {
    if (ColorChangeListView* row = GetSubListView(index)) {
        row->SetActive(active);
    }
}

void ColorChangeView::ElementAtEnableWindow(int index, bool enable) {
    if (index < 0 || index >= kEntries) {
        return;
    }
    m_From[index]->setEnabled(enable);
    m_To[index]->setEnabled(enable);
    // Disabling covers both patches and the row itself.
    m_ColorChangeSub[index]->setEnabled(enable);
}

// --- values -----------------------------------------------------------------------------------

double ColorChangeView::fieldValue(Channel c, End e) const {
    // Parsed from the field's text, so it reflects what is typed, not the document.
    return qv::fieldDouble(m_ED[ch(c)][en(e)]->text().toStdString());
}

void ColorChangeView::setFieldText(Channel c, End e, const std::string& text) {
    m_ED[ch(c)][en(e)]->setText(QString::fromStdString(text));
}

void ColorChangeView::setFieldValue(Channel c, End e, double v) {
    setFieldText(c, e, qv::spot::formatField(v));
}

// Reads the document rather than the field, so handlers compare a new value with the last
// committed one; gives 0 when no entry is current.
double ColorChangeView::storedValue(Channel c, End e) const {
    if (!hasCurrent()) {
        return 0.0;
    }
    tagColorChangeDocData d;
    doc().GetColorChangeDocData(d);
    return component(endOf(d.LChParamTable[m_CurrentIndex], e), c);
}

// Needs a current entry. An empty rectangle makes the next load uncheck and disable that entry's
// Variation box.
void ColorChangeView::clearVariationData() {
    tagColorChangeDocData d;
    doc().GetColorChangeDocData(d);
    d.LChParamTable[m_CurrentIndex].rctData = CRect{0, 0, 0, 0};
    doc().SetColorChangeDocData(d);
}

bool ColorChangeView::converterReady() const {
    return m_pPM && m_pPM->IsReady();
}

CCIEXYZ ColorChangeView::whitePoint() const {
    if (m_pPM) {
        return m_pPM->GetWhitePoint();
    }
    // Without a project manager the XYZ of Lab(100, 0, 0) is used as white.
    return CCIELab(100.0, 0.0, 0.0).GetCIEXYZ();
}

RGBColor ColorChangeView::displayRGB(const CCIELCh& lch) const {
    // LCh goes to Lab, then to XYZ against the white point, then to display RGB; without a
    // converter black comes back.
    const CCIEXYZ xyz = lch.GetCIELab().GetCIEXYZ(whitePoint());
    RGBColor rgb{0, 0, 0};
    if (m_pPM) {
        m_pPM->ConvertXYZtoDPRGB(&xyz, &rgb, 1);
    }
    return rgb;
}

// --- controls and document --------------------------------------------------------------------

void ColorChangeView::UpdateViewData(bool save) {
    tagColorChangeDocData d;
    doc().GetColorChangeDocData(d);
    if (save) {
        m_fRangeOnly = m_CBRangeOnly->isChecked() ? 1 : 0;
        // Saving writes the nine fields into the current entry's three ends, component by
        // component.
        if (hasCurrent()) {
            tagLChParam& e = d.LChParamTable[m_CurrentIndex];
            for (End end : {Low, Center, High}) {
                CCIELCh& lch = endOf(e, end);
                for (Channel c : {Lum, Chroma, Hue}) {
                    setComponent(lch, c, fieldValue(c, end));
                }
            }
        }
        // The flags come from the boxes only while a converter is ready. Otherwise the load branch
        // forces every box unchecked, and saving them would clear every entry's flag.
        if (converterReady()) {
            for (int i = 0; i < kEntries; ++i) {
                d.LChParamTable[i].fHendou = m_CheckCCSub[i]->isChecked() ? 1 : 0;
            }
        }
        doc().SetColorChangeDocData(d);
        m_fEffectRange = m_CBEffectRange->isChecked() ? 1 : 0;
        return;
    }

    // A current index that points to a default entry, such as one just deleted, is dropped.
    if (!hasCurrent() || CColorChangeDoc::IsDefaultLChParam(d.LChParamTable[m_CurrentIndex])) {
        m_CurrentIndex = -1;
    }
    const bool current = hasCurrent();
    const tagLChParam* e = current ? &d.LChParamTable[m_CurrentIndex] : nullptr;
    // The range controls are editable only for a current entry whose variation is off.
    const bool editable = current && e->fHendou == 0;
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) {
            m_ED[c][k]->setEnabled(editable);
            m_SP[c][k]->setEnabled(editable);
        }
        m_HST[c]->setWindowEnabled(editable);
        if (!current) {
            // Position -1 lies outside every bin, so the position mark disappears.
            m_HST[c]->SetPos(-1);
        }
    }
    m_CBRangeOnly->setEnabled(true);
    m_CBEffectRange->setEnabled(current);
    m_BTDelete->setEnabled(current);
    m_CBEffectRange->setChecked(m_fEffectRange == 1);
    m_CBRangeOnly->setChecked(m_fRangeOnly != 0);
    for (int i = 0; i < kEntries; ++i) {
        ElementAtSetActive(i, i == m_CurrentIndex);
    }
    for (Channel c : {Lum, Chroma, Hue}) {
        for (End end : {Low, Center, High}) {
            // With no current entry the nine fields and steppers show 0.
            const double v = current ? component(endOf(*e, end), c) : 0.0;
            setFieldValue(c, end, v);
            m_SP[ch(c)][en(end)]->setValue(v);
        }
    }

    if (converterReady()) {
        for (int i = 0; i < kEntries; ++i) {
            const tagLChParam& entry = d.LChParamTable[i];
            ElementAtEnableWindow(i, !CColorChangeDoc::IsDefaultLChParam(entry));
            // The source patch shows the centre colour, the target patch the after colour.
            const RGBColor from = displayRGB(entry.lchBeforeCenter);
            const RGBColor to = displayRGB(entry.lchAfter);
            m_From[i]->SetRGB(&from);
            m_To[i]->SetRGB(&to);
            m_From[i]->SetAlert(false, false);
            // Only an entry made by a drop on its source patch holds a data rectangle, and only
            // then can variation be turned on; with variation on, an entry whose bValid is 0 gets
            // the alert.
            if (!entry.rctData.IsRectEmpty()) {
                m_CheckCCSub[i]->setEnabled(true);
                if (entry.fHendou) {
                    m_CheckCCSub[i]->setChecked(true);
                    m_ButtonCCSub_Info[i]->setEnabled(true);
                    m_From[i]->SetAlert(entry.bValid == 0, true);
                } else {
                    m_CheckCCSub[i]->setChecked(false);
                    m_ButtonCCSub_Info[i]->setEnabled(false);
                }
            } else {
                m_CheckCCSub[i]->setChecked(false);
                m_CheckCCSub[i]->setEnabled(false);
                m_ButtonCCSub_Info[i]->setEnabled(false);
            }
        }
    } else {
        const RGBColor black{0, 0, 0};
        for (int i = 0; i < kEntries; ++i) {
            ElementAtEnableWindow(i, false);
            m_From[i]->SetRGB(&black);
            m_To[i]->SetRGB(&black);
            m_CheckCCSub[i]->setChecked(false);
            m_CheckCCSub[i]->setEnabled(false);
            m_ButtonCCSub_Info[i]->setEnabled(false);
        }
    }

    // The fields were just rewritten, so the chroma histogram and the ranges below follow the
    // formatted values, not the raw document ones.
    showChromaHistogram(histogramBin(fieldValue(Lum, Low), qv::spot::kLumFull),
                        histogramBin(fieldValue(Lum, High), qv::spot::kLumFull),
                        histogramBin(fieldValue(Hue, Low), qv::spot::kHueFull),
                        histogramBin(fieldValue(Hue, High), qv::spot::kHueFull));
    for (Channel c : {Lum, Chroma, Hue}) {
        const double full = qv::spot::fullScale(c);
        ColorChangeHistView* h = m_HST[ch(c)];
        // Each histogram's centre mark and selection are the field values turned into bins against
        // the channel's full scale.
        h->SetCenterValue(static_cast<short>(qv::spot::valueToBin(fieldValue(c, Center), full)));
        h->SetSelectRange(static_cast<short>(qv::spot::valueToBin(fieldValue(c, Low), full)),
                          static_cast<short>(qv::spot::valueToBin(fieldValue(c, High), full)));
    }
    if (imgView) {
        imgView->Refresh();
    }
}

void ColorChangeView::showChromaHistogram(short lumLow, short lumHigh, short hueLow,
                                          short hueHigh) {
    std::vector<unsigned long> hist(kBins, 0);
    if (m_pPM && m_pPM->IsImageReady()) {
        // With range-only on, only pixels inside the lightness and hue bin ranges count; & 0xff
        // keeps each bin in a byte. Otherwise the whole image's chroma histogram, index 1, is
        // shown.
        if (m_fRangeOnly) {
            m_pPM->GetColorChangeHistogramC(hist, static_cast<unsigned char>(lumLow & 0xff),
                                            static_cast<unsigned char>(lumHigh & 0xff),
                                            static_cast<unsigned char>(hueLow & 0xff),
                                            static_cast<unsigned char>(hueHigh & 0xff));
        } else {
            hist = m_pPM->m_vColorChangeHistogram[1];
        }
    }
    m_HST[ch(Chroma)]->Make(hist, kChromaChannel);
}

void ColorChangeView::makeZeroHistograms() {
    const std::vector<unsigned long> zeros(kBins, 0);
    m_HST[ch(Lum)]->Make(zeros, kLumChannel);
    m_HST[ch(Chroma)]->Make(zeros, kChromaChannel);
    m_HST[ch(Hue)]->Make(zeros, kHueChannel);
}

// --- protocol ---------------------------------------------------------------------------------

void ColorChangeView::PrepareToShow() {
    // Without a project manager the histograms are only emptied.
    if (!m_pPM) {
        makeZeroHistograms();
        return;
    }
    {
        procProgCon* panel = appCon ? appCon->getProcProgCon() : nullptr;
        // The scope object lives for this block only, around the stage switch.
        CSetupCallbackForViewChange scope(m_pPM, kStage, panel, 0);
        m_pPM->SwitchStage(kStage, m_pPM->GetDispImage(), 0);
    }
    const CColorChangeDoc before = doc();
    doc() = m_pPM->m_ColorChangeDoc;
    // If the project's document differs from the pane's copy, the old index may name another
    // entry, so no entry stays current.
    if (!before.IsEqual(&doc())) {
        m_CurrentIndex = -1;
    }
    AutoPreview();
    std::vector<unsigned long> lum(kBins, 0);
    std::vector<unsigned long> hue(kBins, 0);
    if (m_pPM->IsImageReady()) {
        // Indices 0 and 2 hold the lightness and hue histograms.
        lum = m_pPM->m_vColorChangeHistogram[0];
        hue = m_pPM->m_vColorChangeHistogram[2];
    }
    m_HST[ch(Lum)]->Make(lum, kLumChannel);
    m_HST[ch(Hue)]->Make(hue, kHueChannel);
    short lumLow = 0, lumHigh = 0, hueLow = 0, hueHigh = 0;
    // The chroma histogram follows the lightness and hue selections the views already hold.
    m_HST[ch(Lum)]->GetSelectRange(&lumLow, &lumHigh);
    m_HST[ch(Hue)]->GetSelectRange(&hueLow, &hueHigh);
    showChromaHistogram(lumLow, lumHigh, hueLow, hueHigh);
    EditEnableflg = 1;
}

void ColorChangeView::PrepareToHide(bool ok) {
    if (!m_pPM) {
        return;
    }
    // The preview document is detached and the effect range cleared; the result is committed to
    // the project only on OK.
    m_pPM->SetEditDoc(nullptr);
    doc().EffectRangeCheck(-1);
    if (ok) {
        m_pPM->SetColorChangeDoc(doc());
    }
}

void ColorChangeView::AutoPreview() {
    if (!m_pPM) {
        return;
    }
    // With preview off a default document goes to the preview, so the image shows unchanged.
    if (!getPreviewState()) {
        const CColorChangeDoc neutral;
        m_pPM->SetEditDoc(&neutral);
        return;
    }
    // The current entry's effect range is marked only while its box is on.
    doc().EffectRangeCheck(m_fEffectRange ? m_CurrentIndex : -1);
    m_pPM->SetEditDoc(&doc());
    // Preparing the preview may adjust variation entries; the view shows what it holds.
    if (const auto* prepared = dynamic_cast<const CColorChangeDoc*>(m_pPM->m_pEditDoc.get())) {
        doc() = *prepared;
    }
}

void ColorChangeView::OnBnClickedBtok() {
    // Detaches the search dialog's callback before the pane closes.
    if (colorSearchDlg) {
        colorSearchDlg->setView(nullptr);
    }
    StageView::OnBnClickedBtok();
}

void ColorChangeView::OnBnClickedBtcancel() {
    if (colorSearchDlg) {
        colorSearchDlg->setView(nullptr);
    }
    cancelCommon();
}

// --- entries ----------------------------------------------------------------------------------

void ColorChangeView::OnVWActiveChange(short index) {
    // The fields are saved into the old entry before the index changes; otherwise the new entry
    // would receive them.
    UpdateViewData(true);
    m_CurrentIndex = index;
    UpdateViewData(false);
    // The preview is redone only when it shows the effect range, which depends on the current
    // entry.
    if (m_fEffectRange == 1) {
        AutoPreview();
    }
}

bool ColorChangeView::OnWndMsg(unsigned code, int index, double* value) {
    // Every message is reported as handled, an out-of-range index included.
    if (index < 0 || index >= kEntries) {
        return true;
    }
    if (code == kCodeFrom) {
        UpdateViewData(true);
        m_CurrentIndex = static_cast<short>(index);
        UpdateViewData(false);
        return true;
    }
    if (code == kCodeTo) {
        runColorSearch(index);
        return true;
    }
    // The dialog's sliders always send a value; a control that sends none changes nothing.
    if (!value) {
        return true;
    }
    UpdateViewData(true);
    tagColorChangeDocData d;
    doc().GetColorChangeDocData(d);
    // kCodeEffect sets hendouK; any other code carrying a value sets hendouRangeDeltaE.
    if (code == kCodeEffect) {
        d.LChParamTable[index].hendouK = *value;
    } else {
        d.LChParamTable[index].hendouRangeDeltaE = *value;
    }
    doc().SetColorChangeDocData(d);
    UpdateViewData(false);
    AutoPreview();
    // Preparing the preview may adjust the entry, and AutoPreview copies it back, so a range
    // change is loaded once more.
    if (code != kCodeEffect) {
        UpdateViewData(false);
    }
    return true;
}

void ColorChangeView::OnBnClickedChkCheck(int tag) {
    if (tag < 0 || tag >= kEntries) {
        return;
    }
    // The undo copy comes before the save, which takes this box's new state into fHendou.
    SetUndoDoc(m_pDoc.get());
    UpdateViewData(true);
    m_CurrentIndex = static_cast<short>(tag);
    UpdateViewData(false);
    AutoPreview();
    // The histograms repaint with the newly selected entry's marks.
    for (ColorChangeHistView* h : m_HST) {
        h->update();
    }
}

void ColorChangeView::OnBnClickedBtSet(int tag) {
    if (tag < 0 || tag >= kEntries) {
        return;
    }
    SetUndoDoc(m_pDoc.get());
    UpdateViewData(true);
    tagColorChangeDocData d;
    doc().GetColorChangeDocData(d);
    // The target becomes the source centre, so the entry changes nothing until its target is
    // moved.
    d.LChParamTable[tag].lchAfter = d.LChParamTable[tag].lchBeforeCenter;
    doc().SetColorChangeDocData(d);
    m_CurrentIndex = static_cast<short>(tag);
    UpdateViewData(false);
    AutoPreview();
}

void ColorChangeView::OnBnClickedBtSetting(int tag) {
    if (tag < 0 || tag >= kEntries) {
        return;
    }
    UpdateViewData(true);
    m_CurrentIndex = static_cast<short>(tag);
    tagColorChangeDocData before;
    doc().GetColorChangeDocData(before);
    double k = before.LChParamTable[tag].hendouK;
    double deltaE = before.LChParamTable[tag].hendouRangeDeltaE;
    hendouCustomDlg->SetMessage(tag);
    hendouCustomDlg->SetParam(k, deltaE);
    // While open, the dialog sends its values through OnWndMsg, so the document already changes
    // live.
    hendouCustomDlg->setView(this);
    // On accept, the final values are kept aside and the document goes back to its state before
    // the dialog. The undo copy is taken there, and the final values are applied again below. On
    // cancel, k and deltaE still hold the earlier values, so writing before back undoes every live
    // change.
    if (hendouCustomDlg->DoModal()) {
        tagColorChangeDocData now;
        doc().GetColorChangeDocData(now);
        k = now.LChParamTable[tag].hendouK;
        deltaE = now.LChParamTable[tag].hendouRangeDeltaE;
        // Undo returns to the entry as it was before the dialog.
        doc().SetColorChangeDocData(before);
        SetUndoDoc(m_pDoc.get());
    }
    before.LChParamTable[tag].hendouK = k;
    before.LChParamTable[tag].hendouRangeDeltaE = deltaE;
    doc().SetColorChangeDocData(before);
    UpdateViewData(false);
    AutoPreview();
    // Loaded again because AutoPreview may have copied back an adjusted entry.
    UpdateViewData(false);
}

void ColorChangeView::runColorSearch(int index) {
    // A snapshot from before the dialog serves as the undo copy on OK and the restore point on
    // cancel.
    m_pCSCAfterDoc = std::make_unique<CColorChangeDoc>(doc());
    // While open, the dialog passes each chosen colour to OnColorSearch, which writes the current
    // entry's target.
    colorSearchDlg->setView([this](CCIEXYZ* xyz) { OnColorSearch(xyz); });
    colorSearchDlg->setColorConverter(m_pPM);
    tagColorChangeDocData entries;
    doc().GetColorChangeDocData(entries);
    const CCIEXYZ white = whitePoint();
    // The dialog starts from the entry's target, as XYZ under the pane's white point.
    colorSearchDlg->setXYZ(entries.LChParamTable[index].lchAfter.GetCIELab().GetCIEXYZ(white));
    const bool ok = colorSearchDlg->DoModal();
    // The dialog's final colour goes into the entry whichever button closed it; on cancel the
    // restore below overwrites it.
    entries.LChParamTable[index].lchAfter = colorSearchDlg->getXYZ().GetCIELab(white).GetCIELCh();
    doc().SetColorChangeDocData(entries);
    if (ok) {
        SetUndoDoc(m_pCSCAfterDoc.get());
    } else {
        // The saved copy is assigned by value before it goes.
        doc() = *m_pCSCAfterDoc;
    }
    m_pCSCAfterDoc.reset();
    // Save then load reads the fields back and repaints from the document.
    UpdateViewData(true);
    UpdateViewData(false);
    AutoPreview();
}

void ColorChangeView::OnColorSearch(const CCIEXYZ* xyz) {
    if (!xyz || !hasCurrent()) {
        return;
    }
    tagColorChangeDocData d;
    doc().GetColorChangeDocData(d);
    d.LChParamTable[m_CurrentIndex].lchAfter = xyz->GetCIELab(whitePoint()).GetCIELCh();
    doc().SetColorChangeDocData(d);
    UpdateViewData(true);
    UpdateViewData(false);
    AutoPreview();
}

void ColorChangeView::OnBnClickedBtdelete() {
    if (!hasCurrent()) {
        return;
    }
    SetUndoDoc(m_pDoc.get());
    UpdateViewData(true);
    tagColorChangeDocData d;
    doc().GetColorChangeDocData(d);
    // The entry becomes default, so the load below keeps it unselected and, with a converter,
    // disables its row.
    CColorChangeDoc::GetDeaultLChParam(d.LChParamTable[m_CurrentIndex]);
    doc().SetColorChangeDocData(d);
    m_CurrentIndex = -1;
    UpdateViewData(false);
    AutoPreview();
}

// --- range editing ----------------------------------------------------------------------------

void ColorChangeView::onField(Channel c, End e, bool hasSender) {
    if (!hasCurrent()) {
        return;
    }
    // When beginEdit declines, the typed text stays and nothing else runs.
    if (!beginEdit(true, hasSender)) {
        return;
    }
    const double storedCentre = storedValue(c, Center);
    const double typed = fieldValue(c, e);
    double result = 0.0;
    // Hue is clamped and checked against the stored ends. Lightness and chroma are corrected
    // against the three field values within the channel's full scale.
    if (c == Hue) {
        const double x = qv::spot::clampHue(typed);
        result = qv::spot::hueResult(e, x, storedValue(c, Low), storedCentre, storedValue(c, High));
    } else {
        result = qv::spot::correctLinearField(e, typed, fieldValue(c, Low), fieldValue(c, Center),
                                              fieldValue(c, High), qv::spot::fullScale(c));
    }
    // The field is rewritten only when the correction changed the value.
    if (result != typed) {
        setFieldValue(c, e, result);
    }
    // A moved centre empties the entry's variation rectangle.
    if (e == Center && result != storedCentre) {
        clearVariationData();
    }
    finishEdit();
}

void ColorChangeView::onStepper(Channel c, End e) {
    if (!hasCurrent()) {
        return;
    }
    // Every step, auto-repeat included, takes a fresh undo copy.
    SetUndoDoc(m_pDoc.get());
    SpotStepper* s = m_SP[ch(c)][en(e)];
    const double storedCentre = storedValue(c, Center);
    double result = 0.0;
    if (c == Hue) {
        // The stepper's -1 and 360 are wrapped before the hue ends are checked.
        const double v = qv::spot::wrapHueStep(s->value());
        result = qv::spot::hueResult(e, v, storedValue(c, Low), storedCentre, storedValue(c, High));
    } else {
        result = qv::spot::stepLinear(e, s->value(), fieldValue(c, Low), fieldValue(c, Center),
                                      fieldValue(c, High));
    }
    if (result != s->value()) {
        s->setValue(result);
    }
    // The field always takes the stepped value, since the stepper does not write it.
    setFieldValue(c, e, result);
    if (e == Center && result != storedCentre) {
        clearVariationData();
    }
    finishEdit();
}

void ColorChangeView::onHistogram(Channel c, int code) {
    // The delegate sends 2 on press, 1 on each drag change and 3 on release; other codes are
    // ignored.
    if (code < 1 || code > 3) {
        return;
    }
    ColorChangeHistView* h = m_HST[ch(c)];
    const double full = qv::spot::fullScale(c);
    if (code == 3) {
        // StopContinue runs on release for lightness and chroma only.
        if (c != Hue) {
            StopContinue();
        }
        const bool pressed = m_pressReported[ch(c)];
        m_pressReported[ch(c)] = false;
        // The hue check allows a range that wraps past 360.
        const bool valid = qv::spot::rangeHoldsCentre(fieldValue(c, Low), fieldValue(c, Center),
                                                      fieldValue(c, High), c == Hue);
        // Only a drag whose press took the undo copy is undone; without it the copy belongs to
        // an unrelated earlier edit.
        if (!valid && pressed) {
            // Reverts to the press's undo copy, then takes a new copy so that the next undo has
            // one; save and load put the restored values back in the fields.
            DoUndo();
            SetUndoDoc(m_pDoc.get());
            UpdateViewData(true);
            UpdateViewData(false);
        }
        AutoPreview();
        return;
    }
    short a = 0, b = 0;
    h->GetSelectRange(&a, &b);
    if (code == 2) {
        SetUndoDoc(m_pDoc.get());
        m_pressReported[ch(c)] = true;
    }
    // A range collapsed to one bin is refused, and the histogram gets the fields' range back.
    if (a == b) {
        h->SetSelectRange(static_cast<short>(qv::spot::valueToBin(fieldValue(c, Low), full)),
                          static_cast<short>(qv::spot::valueToBin(fieldValue(c, High), full)));
        return;
    }
    // Bins are turned back into values; hue is written with one decimal.
    const double low = qv::spot::dragValue(a, c);
    const double high = qv::spot::dragValue(b, c);
    const auto put = [&](End e, double v) {
        // An end whose value is unchanged keeps its text.
        if (fieldValue(c, e) == v) {
            return;
        }
        if (c == Hue) {
            setFieldText(c, e, qv::formatFixed(v, 6, 1));
        } else {
            setFieldValue(c, e, v);
        }
    };
    put(Low, low);
    put(High, high);
    // Drags commit to the document and repaint, but the preview waits for the release.
    UpdateViewData(true);
    UpdateViewData(false);
}

// --- colours from the preview -----------------------------------------------------------------

void ColorChangeView::applyFieldChange(Channel c, const qv::spot::FieldChange& change,
                                       CColorChangeDoc& before) {
    setFieldValue(c, change.end, change.value);
    // However many ends a click moves, Undo returns to the state before the click.
    SetUndoDoc(&before);
    onField(c, change.end, false);
}

void ColorChangeView::SetClickedLab(const CCIELab* lab, Qt::KeyboardModifiers modifiers) {
    if (!lab) {
        return;
    }
    // Window managers take Alt-drag (or Super-drag), so Meta counts as Option too.
    bool option = (modifiers & (Qt::AltModifier | Qt::MetaModifier)) != 0;
    bool command = (modifiers & Qt::ControlModifier) != 0;
    // Pressing both modifiers counts as a plain click.
    if (option && command) {
        option = command = false;
    }
    // A modified click with no current entry does nothing, not even the marks.
    if ((option || command) && !hasCurrent()) {
        return;
    }
    const CCIELCh lch = lab->GetCIELCh();
    const double L = lch[0], C = lch[1], h = lch[2];
    // A plain click only places the position marks at the clicked colour.
    m_HST[ch(Hue)]->SetPos(static_cast<short>(qv::spot::markBin(h, qv::spot::kHueFull)));
    m_HST[ch(Lum)]->SetPos(static_cast<short>(qv::spot::markBin(L, qv::spot::kLumFull)));
    m_HST[ch(Chroma)]->SetPos(static_cast<short>(qv::spot::markBin(C, qv::spot::kChromaFull)));
    if (!option && !command) {
        return;
    }
    CColorChangeDoc before = doc();
    // Command widens the hue, lightness and chroma ranges toward the clicked colour, each change
    // passing through onField.
    if (command) {
        if (auto change =
                qv::spot::widenHue(fieldValue(Hue, Low), fieldValue(Hue, High), h,
                                   m_bound[ch(Hue)][en(Low)][0], m_bound[ch(Hue)][en(High)][1])) {
            applyFieldChange(Hue, *change, before);
        }
        for (Channel c : {Lum, Chroma}) {
            const double v = c == Lum ? L : C;
            if (auto change = qv::spot::widenLinear(fieldValue(c, Low), fieldValue(c, High), v,
                                                    qv::spot::fullScale(c))) {
                applyFieldChange(c, *change, before);
            }
        }
        return;
    }
    // Option changes at most one hue end, as narrowHue picks from the three hue fields and the
    // clicked hue.
    if (auto change = qv::spot::narrowHue(fieldValue(Hue, Low), fieldValue(Hue, Center),
                                          fieldValue(Hue, High), h)) {
        applyFieldChange(Hue, *change, before);
    }
}

void ColorChangeView::SetDragAndDropLab(const CCIELab* lab, const CRect* rect,
                                        const int dropPoint[2]) {
    if (!lab || !rect || !dropPoint) {
        return;
    }
    // dropPoint is in window coordinates and is mapped into this widget.
    const QPoint p = mapFrom(window(), QPoint(dropPoint[0], dropPoint[1]));
    const auto hits = [&](const QWidget* w) {
        const QPoint origin = w->mapTo(this, QPoint(0, 0));
        // Edges count as inside, so a point on the boundary hits.
        return origin.x() <= p.x() && p.x() <= origin.x() + w->width() && origin.y() <= p.y() &&
               p.y() <= origin.y() + w->height();
    };
    int index = -1;
    bool from = false;
    // The first row whose source or target patch holds the point wins; the source patch is checked
    // first.
    for (int i = 0; i < kEntries && index < 0; ++i) {
        if (hits(m_From[i])) {
            index = i;
            from = true;
        } else if (hits(m_To[i])) {
            index = i;
        }
    }
    if (index < 0) {
        return;
    }
    SetUndoDoc(m_pDoc.get());
    UpdateViewData(true);
    m_CurrentIndex = static_cast<short>(index);
    tagColorChangeDocData d;
    doc().GetColorChangeDocData(d);
    const CCIELCh lch = lab->GetCIELCh();
    const double L = lch[0], C = lch[1], h = lch[2];
    tagLChParam& e = d.LChParamTable[index];
    if (from) {
        const bool ready = m_pPM && m_pPM->IsImageReady();
        const std::vector<unsigned long> zeros(kBins, 0);
        const auto rangeIn = [](const std::vector<unsigned long>& hist, double v, double full,
                                double top) {
            // GetRange looks around the value's bin, and dropRange builds the low and high ends
            // from v, the scale, top and what was found.
            const CHistogramData data(hist);
            double first = 0.0, last = 0.0;
            const bool found = data.GetRange(qv::spot::valueToBin(v, full), first, last);
            return qv::spot::dropRange(v, full, top, found, first, last);
        };
        const qv::spot::DropRange lum = rangeIn(ready ? m_pPM->m_vColorChangeHistogram[0] : zeros,
                                                L, qv::spot::kLumFull, qv::spot::kLumFull);
        const qv::spot::DropRange hue = rangeIn(ready ? m_pPM->m_vColorChangeHistogram[2] : zeros,
                                                h, qv::spot::kHueFull, qv::spot::kHueFull - 1.0);
        std::vector<unsigned long> chroma(kBins, 0);
        // With range-only on, the chroma range follows the lightness and hue ranges just found, as
        // in showChromaHistogram.
        if (ready) {
            if (m_fRangeOnly) {
                m_pPM->GetColorChangeHistogramC(chroma, histogramBin(lum.low, qv::spot::kLumFull),
                                                histogramBin(lum.high, qv::spot::kLumFull),
                                                histogramBin(hue.low, qv::spot::kHueFull),
                                                histogramBin(hue.high, qv::spot::kHueFull));
            } else {
                chroma = m_pPM->m_vColorChangeHistogram[1];
            }
        }
        const qv::spot::DropRange sat =
            rangeIn(chroma, C, qv::spot::kChromaFull, qv::spot::kChromaFull);
        // A source drop sets the three ends, the setting, the drop rectangle and the stage's image
        // size, and marks the entry valid.
        e.lchBeforeMin = CCIELCh(lum.low, sat.low, hue.low);
        e.lchBeforeCenter = CCIELCh(L, C, h);
        e.lchBeforeMax = CCIELCh(lum.high, sat.high, hue.high);
        e.lchSetting = CCIELCh(L, C, h);
        e.rctData = *rect;
        const long w = m_pPM ? m_pPM->GetWidthAtStage(kStage) : 0;
        const long hgt = m_pPM ? m_pPM->GetHeightAtStage(kStage) : 0;
        // clampToInt keeps the stage size within int32 for the rectangle.
        e.rctImage = CRect{0, 0, qv::clampToInt<int32_t>(static_cast<double>(w)),
                           qv::clampToInt<int32_t>(static_cast<double>(hgt))};
        e.bValid = 1;
    }
    // Both kinds of drop set the target, so a source drop starts with target equal to source.
    e.lchAfter = CCIELCh(L, C, h);
    doc().SetColorChangeDocData(d);
    UpdateViewData(false);
    AutoPreview();
}
