/*
 * The crop-and-resize stage's pane builds two groups of controls, one for the crop and its ratio
 * and one for the output size in pixels or millimetres at a resolution, and sends every edit
 * through a TrimmingModel. An edit reads all controls into a TrimmingFields with readFields, lets
 * the model adjust that record, and writes the texts back with writeFields. UpdateViewData(true)
 * stores the fields through the model, and UpdateViewData(false) shows the model's values,
 * selections and enabled states. Each stepper puts its value into its field and then runs that
 * field's handler with hasSender false. m_model exists only after setupControls, and until then
 * UpdateViewData does nothing.
 */
#include "editors/TrimmingView.h"

#include "editors/FieldNumber.h"
#include "editors/FieldText.h"
#include "editors/HVRatioDlg.h"
#include "editors/StageButtonRow.h"
#include "editors/StepperButtons.h"
#include "foundation/NumberConv.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The stage index given to the base class and used to ask the project manager for the image's size
// at this stage.
constexpr short kTrimmingStage = 2;
// Ids of the two radio buttons in m_nSizeMode; readFields turns the pixel id into sizeMode 0 and
// any other id into 1.
constexpr int kSizeModePixel = 0;
constexpr int kSizeModeMM = 1;

// Popup item index = ratio type; item 0 is the type no ratio is known for.
const char* const kRatioTitles[] = {
    "1 : 1 (default)", "1189 : 841 (A landscape)", "841 : 1189 (A portrait)",
    "143 : 100",       "100 : 143",                "148 : 100",
    "100 : 148",       "4 : 3",                    "16 : 9",
    "1 : 1",           "Free",                     "Image's own ratio",
    "Custom 1",        "Custom 2",                 "Custom 3"};

// Formats a whole value for a field, with no decimals.
QString number(long v) { return QString::number(v); }
// Formats millimetres with two decimals, so a stepper value of 12 becomes "12.00".
QString mm(double v) { return QString::fromStdString(qv::twoDecimals(v)); }
// Steppers take int values, so a long from the model goes through double into clampToInt<int>
// first.
int stepperInt(long v) { return qv::clampToInt<int>(static_cast<double>(v)); }


} // namespace

TrimmingView::TrimmingView(QWidget* parent)
    : StageViewOf(kTrimmingStage, 0, parent) {
    setObjectName("TrimmingView");
}

TrimmingView::~TrimmingView() = default;

// The model is made before any control, and UpdateViewData tests m_model to tell whether the
// controls exist yet.
void TrimmingView::setupControls() {
    m_model = std::make_unique<qv::TrimmingModel>(doc(), m_customs);
    auto* outer = new QVBoxLayout(this);

    // Every numeric field is a right-aligned line edit, 90 pixels wide, owned by the pane.
    auto field = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setFixedWidth(90);
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    auto stepper = [this](const char* name) {
        auto* s = new qv::StepperButtons(this);
        s->setObjectName(name);
        return s;
    };
    // Puts the label in column col and the field, stepper and unit in column col + 1, so each grid
    // row holds two pairs in columns 0–1 and 2–3.
    auto addPair = [](QGridLayout* grid, int row, int col, const QString& label, QLineEdit* e,
                      qv::StepperButtons* s, const QString& unit) {
        grid->addWidget(new QLabel(label), row, col);
        auto* box = new QHBoxLayout;
        box->setSpacing(2);
        box->addWidget(e);
        box->addWidget(s);
        box->addWidget(new QLabel(unit));
        box->addStretch();
        grid->addLayout(box, row, col + 1);
    };

    // Crop.
    auto* crop = new QGroupBox(tr("Crop"), this);
    auto* cropGrid = new QGridLayout(crop);
    m_CMBTrimRatioType = new QComboBox(crop);
    m_CMBTrimRatioType->setObjectName("m_CMBTrimRatioType");
    // Adding the titles in array order keeps each item's index equal to its ratio type, which
    // readFields, UpdateViewData and OnBnClickedBteditratio all rely on.
    for (const char* title : kRatioTitles) {
        m_CMBTrimRatioType->addItem(tr(title));
    }
    m_BTEDitRatio = new QPushButton(tr("Edit Ratio…"), crop);
    m_BTEDitRatio->setObjectName("m_BTEDitRatio");
    cropGrid->addWidget(new QLabel(tr("Ratio:")), 0, 0);
    auto* ratioRow = new QHBoxLayout;
    ratioRow->addWidget(m_CMBTrimRatioType, 1);
    ratioRow->addWidget(m_BTEDitRatio);
    cropGrid->addLayout(ratioRow, 0, 1, 1, 3);
    m_EDTrimPosX = field("m_EDTrimPosX");
    m_EDTrimPosY = field("m_EDTrimPosY");
    m_EDTrimWidth = field("m_EDTrimWidth");
    m_EDTrimHeight = field("m_EDTrimHeight");
    m_SPTrimPosX = stepper("m_SPTrimPosX");
    m_SPTrimPosY = stepper("m_SPTrimPosY");
    m_SPTrimWidth = stepper("m_SPTrimWidth");
    m_SPTrimHeight = stepper("m_SPTrimHeight");
    addPair(cropGrid, 1, 0, tr("X:"), m_EDTrimPosX, m_SPTrimPosX, tr("px"));
    addPair(cropGrid, 1, 2, tr("Y:"), m_EDTrimPosY, m_SPTrimPosY, tr("px"));
    addPair(cropGrid, 2, 0, tr("Width:"), m_EDTrimWidth, m_SPTrimWidth, tr("px"));
    addPair(cropGrid, 2, 2, tr("Height:"), m_EDTrimHeight, m_SPTrimHeight, tr("px"));
    cropGrid->setColumnStretch(1, 1);
    cropGrid->setColumnStretch(3, 1);
    outer->addWidget(crop);

    // Output size.
    auto* size = new QGroupBox(tr("Output Size"), this);
    auto* sizeGrid = new QGridLayout(size);
    // The ids given here are what readFields reads with checkedId and what UpdateViewData uses to
    // pick a button.
    m_nSizeMode = new QButtonGroup(this);
    m_nSizeMode->setObjectName("m_nSizeMode");
    auto* pixels = new QRadioButton(tr("Pixels"), size);
    pixels->setObjectName("m_nSizeModePixel");
    auto* millimetres = new QRadioButton(tr("Millimetres"), size);
    millimetres->setObjectName("m_nSizeModeMM");
    m_nSizeMode->addButton(pixels, kSizeModePixel);
    m_nSizeMode->addButton(millimetres, kSizeModeMM);
    // With pixels checked from the start, checkedId has a button to report before the first show.
    pixels->setChecked(true);
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(pixels);
    modeRow->addWidget(millimetres);
    modeRow->addStretch();
    sizeGrid->addLayout(modeRow, 0, 0, 1, 4);
    m_EDSizePixelWidth = field("m_EDSizePixelWidth");
    m_EDSizePixelHeight = field("m_EDSizePixelHeight");
    m_EDSizeMMWidth = field("m_EDSizeMMWidth");
    m_EDSizeMMHeight = field("m_EDSizeMMHeight");
    m_EDSizeDPI = field("m_EDSizeDPI");
    m_SPSizePixelWidth = stepper("m_SPSizePixelWidth");
    m_SPSizePixelHeight = stepper("m_SPSizePixelHeight");
    m_SPSizeMMWidth = stepper("m_SPSizeMMWidth");
    m_SPSizeMMHeight = stepper("m_SPSizeMMHeight");
    m_SPSizeDPI = stepper("m_SPSizeDPI");
    addPair(sizeGrid, 1, 0, tr("Width:"), m_EDSizePixelWidth, m_SPSizePixelWidth, tr("px"));
    addPair(sizeGrid, 1, 2, tr("Height:"), m_EDSizePixelHeight, m_SPSizePixelHeight, tr("px"));
    addPair(sizeGrid, 2, 0, tr("Width:"), m_EDSizeMMWidth, m_SPSizeMMWidth, tr("mm"));
    addPair(sizeGrid, 2, 2, tr("Height:"), m_EDSizeMMHeight, m_SPSizeMMHeight, tr("mm"));
    addPair(sizeGrid, 3, 0, tr("Resolution:"), m_EDSizeDPI, m_SPSizeDPI, tr("dpi"));
    m_CBSizeRatioFix = new QCheckBox(tr("Keep the crop's proportions"), size);
    m_CBSizeRatioFix->setObjectName("m_CBSizeRatioFix");
    sizeGrid->addWidget(m_CBSizeRatioFix, 4, 0, 1, 4);
    sizeGrid->setColumnStretch(1, 1);
    sizeGrid->setColumnStretch(3, 1);
    outer->addWidget(size);
    outer->addStretch();

    // Buttons.
    setPreviewBox(qv::addStageButtonRow(this, outer, [this] { OnBnClickedBtreset(); },
                                        [this] { OnBnClickedBtcancel(); }));

    // One dialog, made here, serves every Edit Ratio click.
    hvRatioDlg = new HVRatioDlg(this);

    // activated fires only for a user's choice; the index UpdateViewData sets is also under a
    // signal blocker, so showing the model never re-enters this handler.
    connect(m_CMBTrimRatioType, &QComboBox::activated, this,
            [this] { OnCbnSelchangeCbmTrmRatioType(); });
    connect(m_BTEDitRatio, &QPushButton::clicked, this, [this] { OnBnClickedBteditratio(); });
    // clicked, not toggled, so the setChecked calls in UpdateViewData do not run these handlers.
    connect(m_CBSizeRatioFix, &QCheckBox::clicked, this, [this] { OnBnClickedCbsizeratiofix(); });
    connect(pixels, &QRadioButton::clicked, this, [this] { OnBnClickedDSizePixel(); });
    connect(millimetres, &QRadioButton::clicked, this, [this] { OnBnClickedDSizeMM(); });

    // Ties each field to its stepper and its handler; millimetres picks the two-decimal text when
    // a stepper click is copied into the field.
    struct FieldAction {
        QLineEdit* field;
        qv::StepperButtons* stepper;
        void (TrimmingView::*action)(bool);
        bool millimetres;
    };
    const FieldAction actions[] = {
        {m_EDTrimPosX, m_SPTrimPosX, &TrimmingView::OnEnChangeEDTrmPosX, false},
        {m_EDTrimPosY, m_SPTrimPosY, &TrimmingView::OnEnChangeEDTrmPosY, false},
        {m_EDTrimWidth, m_SPTrimWidth, &TrimmingView::OnEnChangeEDTrmWidth, false},
        {m_EDTrimHeight, m_SPTrimHeight, &TrimmingView::OnEnChangeEDTrmHeight, false},
        {m_EDSizePixelWidth, m_SPSizePixelWidth, &TrimmingView::OnEnChangeEDSizePixelWidth, false},
        {m_EDSizePixelHeight, m_SPSizePixelHeight, &TrimmingView::OnEnChangeEDSizePixelHeight,
         false},
        {m_EDSizeMMWidth, m_SPSizeMMWidth, &TrimmingView::OnEnChangeEDSizeMMWidth, true},
        {m_EDSizeMMHeight, m_SPSizeMMHeight, &TrimmingView::OnEnChangeEDSizeMMHeight, true},
        {m_EDSizeDPI, m_SPSizeDPI, &TrimmingView::OnEnChangeEDSizeDPI, false},
    };
    for (const FieldAction& a : actions) {
        // Copied to locals so the lambdas capture values rather than a reference into actions,
        // which ends when this function returns.
        const auto action = a.action;
        // Typing runs the handler with hasSender true, while a stepper click goes through stepInto
        // and runs it with false.
        connectField(a.field, [this, action] { (this->*action)(true); });
        QLineEdit* target = a.field;
        qv::StepperButtons* s = a.stepper;
        const bool isMM = a.millimetres;
        connect(s, &qv::StepperButtons::stepped, this, [this, target, s, action, isMM] {
            stepInto(target, isMM ? mm(s->value()) : number(s->value()), action);
        });
    }
}

// The drag item is made once and rebound on every call.
CBaseDragItem* TrimmingView::GetDragItem() {
    if (!pDragItem) {
        pDragItem = std::make_unique<CTrimmingDragItem>();
    }
    // The project manager arrives after the pane is made; bind what is current.
    pDragItem->InitItem(m_pPM, &doc(), this);
    return pDragItem.get();
}

// These four pass straight through to the model, so the drag item and the fields share one rule
// for ratios and layout.
bool TrimmingView::GetRatio(long type, long imageW, long imageH, long& w, long& h) const {
    return m_model->GetRatio(type, imageW, imageH, w, h);
}

void TrimmingView::CalcMaxLayout(long W, long H, long rw, long rh, long& x, long& y, long& w,
                                 long& h) const {
    m_model->CalcMaxLayout(W, H, rw, rh, x, y, w, h);
}

long TrimmingView::CalcTrimmingWidth(long height) { return m_model->CalcTrimmingWidth(height); }
long TrimmingView::CalcTrimmingHeight(long width) { return m_model->CalcTrimmingHeight(width); }

// Parses each field into a record, so a single handler sees the whole state of the pane at once.
qv::TrimmingFields TrimmingView::readFields() const {
    qv::TrimmingFields f;
    f.posX = qv::fieldLongOf(m_EDTrimPosX);
    f.posY = qv::fieldLongOf(m_EDTrimPosY);
    f.width = qv::fieldLongOf(m_EDTrimWidth);
    f.height = qv::fieldLongOf(m_EDTrimHeight);
    // A loaded type that has no item keeps its value.
    const int item = m_CMBTrimRatioType->currentIndex();
    // An index of -1 means UpdateViewData found no item for the stored type, so the document's
    // type is kept instead of being lost.
    if (item >= 0) {
        f.ratioType = item;
    } else {
        _TrimmingDocData d;
        doc().GetTrimmingDocData(d);
        f.ratioType = d.TrmRatioType;
    }
    // Any id other than the pixel one, including -1 when nothing is checked, reads as millimetres.
    f.sizeMode = m_nSizeMode->checkedId() == kSizeModePixel ? 0 : 1;
    f.pixelWidth = qv::fieldLongOf(m_EDSizePixelWidth);
    f.pixelHeight = qv::fieldLongOf(m_EDSizePixelHeight);
    f.mmWidth = qv::fieldDoubleOf(m_EDSizeMMWidth);
    f.mmHeight = qv::fieldDoubleOf(m_EDSizeMMHeight);
    f.dpi = qv::fieldLongOf(m_EDSizeDPI);
    f.ratioFix = m_CBSizeRatioFix->isChecked();
    return f;
}

// Writes only the nine texts; the popup, mode, checkbox and steppers change only in
// UpdateViewData(false).
void TrimmingView::writeFields(const qv::TrimmingFields& f) {
    qv::setFieldText(m_EDTrimPosX, number(f.posX));
    qv::setFieldText(m_EDTrimPosY, number(f.posY));
    qv::setFieldText(m_EDTrimWidth, number(f.width));
    qv::setFieldText(m_EDTrimHeight, number(f.height));
    qv::setFieldText(m_EDSizePixelWidth, number(f.pixelWidth));
    qv::setFieldText(m_EDSizePixelHeight, number(f.pixelHeight));
    qv::setFieldText(m_EDSizeMMWidth, mm(f.mmWidth));
    qv::setFieldText(m_EDSizeMMHeight, mm(f.mmHeight));
    qv::setFieldText(m_EDSizeDPI, number(f.dpi));
}

// Stores the fields, then shows the model's values, so every control, enabled state and stepper
// follows the last edit.
void TrimmingView::readAndShow() {
    UpdateViewData(true);
    UpdateViewData(false);
}

void TrimmingView::UpdateViewData(bool save) {
    if (!m_model) {
        return;
    }
    if (save) {
        // Stepper ranges are reset only when the model reports that the stored values were taken.
        if (m_model->readView(readFields())) {
            SetDlgItemRange();
        }
        return;
    }
    const qv::TrimmingFields f = m_model->showView();
    writeFields(f);
    m_SPTrimPosX->setValue(stepperInt(f.posX));
    m_SPTrimPosY->setValue(stepperInt(f.posY));
    m_SPTrimWidth->setValue(stepperInt(f.width));
    m_SPTrimHeight->setValue(stepperInt(f.height));
    {
        // A ratio type outside the items, for example 20 with 15 items, shows as no selection
        // (-1).
        const QSignalBlocker quiet(m_CMBTrimRatioType);
        m_CMBTrimRatioType->setCurrentIndex(
            f.ratioType >= 0 && f.ratioType < m_CMBTrimRatioType->count() ? f.ratioType : -1);
    }
    // Edit Ratio is enabled only for the custom types, the only ones whose ratio that dialog
    // changes.
    m_BTEDitRatio->setEnabled(f.ratioType >= qv::TrimmingModel::kFirstCustomType &&
                              f.ratioType <= qv::TrimmingModel::kLastCustomType);
    {
        const QSignalBlocker quiet(m_nSizeMode);
        // sizeMode 1 checks the millimetre button, and any other value checks pixels.
        m_nSizeMode->button(f.sizeMode == 1 ? kSizeModeMM : kSizeModePixel)->setChecked(true);
    }
    // Only the fields of the current mode can be edited; the other pair stays disabled until the
    // mode changes.
    const bool pixels = f.sizeMode == 0;
    for (QWidget* w : {static_cast<QWidget*>(m_EDSizePixelWidth),
                       static_cast<QWidget*>(m_EDSizePixelHeight),
                       static_cast<QWidget*>(m_SPSizePixelWidth),
                       static_cast<QWidget*>(m_SPSizePixelHeight)}) {
        w->setEnabled(pixels);
    }
    for (QWidget* w : {static_cast<QWidget*>(m_EDSizeMMWidth),
                       static_cast<QWidget*>(m_EDSizeMMHeight),
                       static_cast<QWidget*>(m_SPSizeMMWidth),
                       static_cast<QWidget*>(m_SPSizeMMHeight)}) {
        w->setEnabled(!pixels);
    }
    m_SPSizePixelWidth->setValue(stepperInt(f.pixelWidth));
    m_SPSizePixelHeight->setValue(stepperInt(f.pixelHeight));
    // Millimetre steppers hold ints, so a click steps from a whole value and not from the field's
    // decimals.
    m_SPSizeMMWidth->setValue(qv::clampToInt<int>(f.mmWidth));
    m_SPSizeMMHeight->setValue(qv::clampToInt<int>(f.mmHeight));
    m_SPSizeDPI->setValue(stepperInt(f.dpi));
    const QSignalBlocker quiet(m_CBSizeRatioFix);
    m_CBSizeRatioFix->setChecked(f.ratioFix);
}

// Ranges come from the document: the crop position runs from 0 to the original size, the crop size
// from the document's minimum up to the original size, and the millimetre limits follow from the
// original size at the model's bounded resolution.
void TrimmingView::SetDlgItemRange() {
    _TrimmingDocData d;
    doc().GetTrimmingDocData(d);
    const CTrimmingDoc& t = doc();
    const long dpi = m_model->boundedDPI();
    m_SPTrimPosX->setRange(0, d.OrgWidth);
    m_SPTrimPosY->setRange(0, d.OrgHeight);
    m_SPTrimWidth->setRange(stepperInt(t.GetMinTrmWidth()), d.OrgWidth);
    m_SPTrimHeight->setRange(stepperInt(t.GetMinTrmHeight()), d.OrgHeight);
    m_SPSizePixelWidth->setRange(stepperInt(t.GetMinSizePixelWidth()),
                                 stepperInt(t.GetMaxSizePixelWidth()));
    m_SPSizePixelHeight->setRange(stepperInt(t.GetMinSizePixelHeight()),
                                  stepperInt(t.GetMaxSizePixelHeight()));
    m_SPSizeMMWidth->setRange(qv::clampToInt<int>(CTrimmingDoc::StGetMinSizeMMWidth(d.OrgWidth, dpi)),
                              qv::clampToInt<int>(CTrimmingDoc::StGetMaxSizeMMWidth(d.OrgWidth, dpi)));
    m_SPSizeMMHeight->setRange(
        qv::clampToInt<int>(CTrimmingDoc::StGetMinSizeMMHeight(d.OrgHeight, dpi)),
        qv::clampToInt<int>(CTrimmingDoc::StGetMaxSizeMMHeight(d.OrgHeight, dpi)));
    m_SPSizeDPI->setRange(stepperInt(CTrimmingDoc::GetMinDPI()),
                          stepperInt(CTrimmingDoc::GetMaxDPI()));
}

// The drag handle calls this with a rectangle in doubles; only the four crop texts change, and
// neither the model nor the steppers are touched.
void TrimmingView::trimEditUpdate(const qv::RectD& rect) {
    qv::setFieldText(m_EDTrimPosX, number(qv::clampToInt<long>(rect.x)));
    qv::setFieldText(m_EDTrimPosY, number(qv::clampToInt<long>(rect.y)));
    qv::setFieldText(m_EDTrimWidth, number(qv::clampToInt<long>(rect.width)));
    qv::setFieldText(m_EDTrimHeight, number(qv::clampToInt<long>(rect.height)));
}

// The model turns the dragged width and height into output sizes in the current record, and only
// the four size texts are rewritten.
void TrimmingView::sizeEditUpdate(const qv::RectD& rect) {
    qv::TrimmingFields f = readFields();
    m_model->sizeFromRect(f, rect.width, rect.height);
    qv::setFieldText(m_EDSizePixelWidth, number(f.pixelWidth));
    qv::setFieldText(m_EDSizePixelHeight, number(f.pixelHeight));
    qv::setFieldText(m_EDSizeMMWidth, mm(f.mmWidth));
    qv::setFieldText(m_EDSizeMMHeight, mm(f.mmHeight));
}

void TrimmingView::AutoPreview() {
    // The crop shows in the preview whatever the preview box says.
    if (m_pPM) {
        m_pPM->SetEditDoc(m_pDoc.get());
    }
}

// reset goes to the document together with the stage image's size and resolution; with no manager
// or no image ready, the document is left as it is.
void TrimmingView::fitToImage(signed char reset) {
    if (m_pPM && m_pPM->IsImageReady()) {
        doc().Update(reset, m_pPM->GetWidthAtStage(kTrimmingStage),
                     m_pPM->GetHeightAtStage(kTrimmingStage),
                     qv::clampToInt<long>(m_pPM->GetDPI()));
    }
}

// When editing is enabled the document is fitted without reset (0), handed to the preview and
// given fresh ranges; the custom ratios are read whether or not editing is enabled.
void TrimmingView::prepareExtras() {
    if (m_pPM && EditEnableflg) {
        fitToImage(0);
        m_pPM->SetEditDoc(m_pDoc.get());
        SetDlgItemRange();
    }
    m_customs.readDefaults();
}

void TrimmingView::PrepareToHide(bool ok) {
    StageView::PrepareToHide(ok);
    // Custom ratios are written after the base class has hidden the pane, so edits made during
    // this showing are kept.
    m_customs.writeDefaults();
}

void TrimmingView::OnBnClickedBtreset() {
    // The undo copy is taken before Init so the reset itself can be undone.
    SetUndoDoc(m_pDoc.get());
    doc().Init();
    // Fitting with reset 1 after Init gives a fresh crop for the current image.
    fitToImage(1);
    UpdateViewData(false);
    AutoPreview();
}

void TrimmingView::OnCbnSelchangeCbmTrmRatioType() {
    // The current fields are stored first so the model applies the new type to what the user sees.
    beginEdit(false, true);
    UpdateViewData(true);
    m_model->applyRatioType();
    UpdateViewData(false);
    AutoPreview();
}

// Only a custom type has a slot: with type kFirstCustomType + 1 the slot is 1, and any other type
// returns at once.
void TrimmingView::OnBnClickedBteditratio() {
    _TrimmingDocData d;
    doc().GetTrimmingDocData(d);
    if (d.TrmRatioType < qv::TrimmingModel::kFirstCustomType ||
        d.TrmRatioType > qv::TrimmingModel::kLastCustomType) {
        return;
    }
    const int slot = d.TrmRatioType - qv::TrimmingModel::kFirstCustomType;
    // The title is the popup item whose index equals the type, and sane() is applied to the stored
    // width and height before the dialog sees them.
    hvRatioDlg->SetParam(m_CMBTrimRatioType->itemText(d.TrmRatioType),
                         qv::TrimCustomRatios::sane(m_customs.width[slot]),
                         qv::TrimCustomRatios::sane(m_customs.height[slot]));
    // A cancelled dialog leaves the ratios, the document and undo as they were.
    if (!hvRatioDlg->DoModal()) {
        return;
    }
    hvRatioDlg->GetParam(m_customs.width[slot], m_customs.height[slot]);
    // Runs the ratio-type handler again so the crop is laid out to the edited ratio, then drops
    // the undo copy.
    OnCbnSelchangeCbmTrmRatioType();
    ClearUndoDoc();
}

// Nothing happens when editing is disabled; otherwise one undo copy is taken before the text
// changes and the handler runs.
void TrimmingView::stepInto(QLineEdit* field, const QString& text,
                            void (TrimmingView::*action)(bool)) {
    if (!EditEnableflg) {
        return;
    }
    SetUndoDoc(m_pDoc.get());
    qv::setFieldText(field, text);
    (this->*action)(false);
}

// Only the edited position text is rewritten, because the model's change to the record is shown
// through that field alone.
void TrimmingView::OnEnChangeEDTrmPosX(bool hasSender) {
    if (!beginEdit(true, hasSender)) {
        return;
    }
    qv::TrimmingFields f = readFields();
    m_model->cropPosX(f);
    qv::setFieldText(m_EDTrimPosX, number(f.posX));
    finishEdit();
}

void TrimmingView::OnEnChangeEDTrmPosY(bool hasSender) {
    if (!beginEdit(true, hasSender)) {
        return;
    }
    qv::TrimmingFields f = readFields();
    m_model->cropPosY(f);
    qv::setFieldText(m_EDTrimPosY, number(f.posY));
    finishEdit();
}

// All texts are rewritten from the record, so any field the model changed along with the width
// shows its new value.
void TrimmingView::OnEnChangeEDTrmWidth(bool hasSender) {
    if (!beginEdit(true, hasSender)) {
        return;
    }
    qv::TrimmingFields f = readFields();
    m_model->cropWidth(f);
    writeFields(f);
    finishEdit();
}

void TrimmingView::OnEnChangeEDTrmHeight(bool hasSender) {
    if (!beginEdit(true, hasSender)) {
        return;
    }
    qv::TrimmingFields f = readFields();
    m_model->cropHeight(f);
    writeFields(f);
    finishEdit();
}

// The size handlers end with readAndShow rather than finishEdit, so the stored values, ranges and
// steppers all follow the new size.
void TrimmingView::OnEnChangeEDSizePixelWidth(bool hasSender) {
    if (!beginEdit(true, hasSender)) {
        return;
    }
    qv::TrimmingFields f = readFields();
    m_model->sizePixelWidth(f);
    writeFields(f);
    readAndShow();
}

void TrimmingView::OnEnChangeEDSizePixelHeight(bool hasSender) {
    if (!beginEdit(true, hasSender)) {
        return;
    }
    qv::TrimmingFields f = readFields();
    m_model->sizePixelHeight(f);
    writeFields(f);
    readAndShow();
}

void TrimmingView::OnEnChangeEDSizeMMWidth(bool hasSender) {
    if (!beginEdit(true, hasSender)) {
        return;
    }
    qv::TrimmingFields f = readFields();
    m_model->sizeMMWidth(f);
    writeFields(f);
    readAndShow();
}

void TrimmingView::OnEnChangeEDSizeMMHeight(bool hasSender) {
    if (!beginEdit(true, hasSender)) {
        return;
    }
    qv::TrimmingFields f = readFields();
    m_model->sizeMMHeight(f);
    writeFields(f);
    readAndShow();
}

void TrimmingView::OnEnChangeEDSizeDPI(bool hasSender) {
    if (!beginEdit(true, hasSender)) {
        return;
    }
    qv::TrimmingFields f = readFields();
    m_model->sizeDPI(f);
    writeFields(f);
    readAndShow();
}

// The model decides how ticking the box changes the record; the result is then stored and shown.
void TrimmingView::OnBnClickedCbsizeratiofix() {
    beginEdit(false, true);
    qv::TrimmingFields f = readFields();
    m_model->ratioFixTicked(f);
    writeFields(f);
    readAndShow();
}

// Switching mode stores the checked button and shows it again, so the two pairs of size fields
// swap their enabled states.
void TrimmingView::OnBnClickedDSizeMM() {
    beginEdit(false, true);
    readAndShow();
}

void TrimmingView::OnBnClickedDSizePixel() {
    beginEdit(false, true);
    readAndShow();
}
