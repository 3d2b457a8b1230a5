/*
 * Builds the chart correction pane for the grey scale and the colour chart, and moves values
 * between its controls and the chart document. UpdateViewData(true) writes the controls into the
 * document. UpdateViewData(false) reloads the controls, the four patch grids and the drag item's
 * preview grids from the document. Most handlers go through checkAction, which optionally takes an
 * undo copy, then saves, reloads and previews in that order. Sampling, flipping and the two
 * dialogs edit the document's grids directly, taking an undo copy before the first change and then
 * reloading and previewing. pDragItem is created on first use by GetDragItem, which UpdateViewData
 * and sample call before touching it.
 */
#include "editors/ChartView.h"

#include "editors/ColorSearchDlg.h"
#include "editors/EditChartDlg.h"
#include "editors/StageButtonRow.h"
#include "editors/StepperButtons.h"
#include "editors/ModalRunner.h"
#include "foundation/NumberConv.h"
#include "shell/hbImageView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Full-scale 16-bit white, passed as the third argument to every patch grid's Init in showGrid.
constexpr RGBColor kWhite{65535, 65535, 65535};
// The stage this pane edits; it goes to the base class and also picks the image size the drag
// grids cover.
constexpr short kStage = 1;
// The value GetDispImage must report before canSample allows a measurement.
constexpr short kDispAfter = 2;

// Fill value used when a grid is re-dimensioned, and for the one-patch target shown when no white
// point is available.
CCIEXYZ zeroXYZ() { return CCIEXYZ(0.0, 0.0, 0.0); }

// Exact per-component equality; colourEvent uses it to ignore a search that returned the patch's
// own colour.
bool sameXYZ(const CCIEXYZ& a, const CCIEXYZ& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Each helper sets the object name to the member's name, so every control can be found by that
// name.
QCheckBox* makeBox(QWidget* parent, const char* name, const QString& title) {
    auto* box = new QCheckBox(title, parent);
    box->setObjectName(name);
    return box;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& title) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(name);
    return button;
}

// A patch grid on the black backdrop, a thin black frame round its patches.
ColorChartView* makeGrid(QWidget* parent, const char* name, QGridLayout* layout, int row,
                         const QString& title) {
    auto* label = new QLabel(title, parent);
    auto* backdrop = new GrayScaleView(parent);
    auto* inner = new QVBoxLayout(backdrop);
    // The 2-pixel margins leave a strip of the backdrop visible round the patches, which forms the
    // frame.
    inner->setContentsMargins(2, 2, 2, 2);
    auto* grid = new ColorChartView(backdrop);
    grid->setObjectName(name);
    inner->addWidget(grid);
    backdrop->setMinimumHeight(34);
    // Label goes in column 0 and the backdrop in column 1; callers stretch column 1 so the grids
    // take the spare width.
    layout->addWidget(label, row, 0);
    layout->addWidget(backdrop, row, 1);
    return grid;
}

} // namespace

// ---- ChartView ----

ChartView::ChartView(QWidget* parent) : StageViewOf(kStage, 0x04, parent) {}

ChartView::~ChartView() = default;

// Two group boxes are built, each with a "use" checkbox whose state enables the rest of the box.
// Signals are connected only at the end, after both dialogs exist, because several handlers use
// them.
void ChartView::setupControls() {
    setObjectName("ChartView");
    auto* layout = new QVBoxLayout(this);

    // The grey scale.
    auto* grey = new QGroupBox(tr("Grey Scale"), this);
    auto* greyLayout = new QGridLayout(grey);
    m_fGrayScale = makeBox(grey, "m_fGrayScale", tr("Use grey scale"));
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(tr("Patches:"), grey));
    m_EDGrayScale = new QLineEdit(grey);
    m_EDGrayScale->setObjectName("m_EDGrayScale");
    m_EDGrayScale->setFixedWidth(44);
    m_EDGrayScale->setAlignment(Qt::AlignRight);
    countRow->addWidget(m_EDGrayScale);
    m_SPGrayScale = new qv::StepperButtons(grey);
    m_SPGrayScale->setObjectName("m_SPGrayScale");
    // The stepper's range is the grey-count range; the typed count is bounded separately by
    // qv::boundGrayCount.
    m_SPGrayScale->setRange(qv::kMinGrayCount, qv::kMaxGrayCount);
    countRow->addWidget(m_SPGrayScale);
    countRow->addStretch(1);
    m_fGrayRandom = makeBox(grey, "m_fGrayRandom", tr("Place patches freely"));
    m_BTGrayCurrent = makeButton(grey, "m_BTGrayCurrent", tr("Sample"));
    m_fAdjustBlackLevel = makeBox(grey, "m_fAdjustBlackLevel", tr("Adjust black level"));
    m_fAdjustWhiteLevel = makeBox(grey, "m_fAdjustWhiteLevel", tr("Adjust white level"));
    greyLayout->addWidget(m_fGrayScale, 0, 0);
    greyLayout->addLayout(countRow, 0, 1);
    greyLayout->addWidget(m_fGrayRandom, 0, 2);
    greyLayout->addWidget(m_fAdjustBlackLevel, 1, 0);
    greyLayout->addWidget(m_fAdjustWhiteLevel, 1, 1);
    greyLayout->addWidget(m_BTGrayCurrent, 1, 2, Qt::AlignRight);
    auto* greyGrids = new QGridLayout;
    // Rows 0 and 1 of the grid layout hold the measured and the target grey patches.
    m_CCKGrayCurrent = makeGrid(grey, "m_CCKGrayCurrent", greyGrids, 0, tr("Measured"));
    m_CCKGrayReference = makeGrid(grey, "m_CCKGrayReference", greyGrids, 1, tr("Target"));
    greyGrids->setColumnStretch(1, 1);
    greyLayout->addLayout(greyGrids, 2, 0, 1, 3);
    layout->addWidget(grey);

    // The colour chart.
    auto* colour = new QGroupBox(tr("Colour Chart"), this);
    auto* colourLayout = new QGridLayout(colour);
    m_fColorChart = makeBox(colour, "m_fColorChart", tr("Use colour chart"));
    auto* sizeRow = new QHBoxLayout;
    colorTxt = new QLabel(tr("Size:"), colour);
    colorTxt->setObjectName("colorTxt");
    sizeRow->addWidget(colorTxt);
    m_nChartSize = new QComboBox(colour);
    m_nChartSize->setObjectName("m_nChartSize");
    // Items are added in chart-size index order, so a combo index can be passed straight to
    // ChartSizeToColRow and back through ColRowToChartSize.
    for (int k = 0; k < qv::kChartSizeCount; ++k) {
        unsigned long cols = 0, rows = 0;
        qv::ChartSizeToColRow(k, cols, rows);
        m_nChartSize->addItem(QStringLiteral("%1 × %2").arg(cols).arg(rows));
    }
    sizeRow->addWidget(m_nChartSize);
    sizeRow->addStretch(1);
    m_fColorRandom = makeBox(colour, "m_fColorRandom", tr("Place patches freely"));
    colourLayout->addWidget(m_fColorChart, 0, 0);
    colourLayout->addLayout(sizeRow, 0, 1);
    colourLayout->addWidget(m_fColorRandom, 0, 2);
    auto* colourGrids = new QGridLayout;
    m_CCKColorCurrent = makeGrid(colour, "m_CCKColorCurrent", colourGrids, 0, tr("Measured"));
    m_CCKColorReference =
        makeGrid(colour, "m_CCKColorReference", colourGrids, 1, tr("Reference"));
    m_BTColorCurrent = makeButton(colour, "m_BTColorCurrent", tr("Sample"));
    m_BTCurrentFlip = makeButton(colour, "m_BTCurrentFlip", tr("Flip"));
    m_BTColorReference = makeButton(colour, "m_BTColorReference", tr("Sample"));
    m_BTReferenceFlip = makeButton(colour, "m_BTReferenceFlip", tr("Flip"));
    // The colour grids get a taller backdrop (72) than the 34 that makeGrid sets; parentWidget()
    // is that backdrop.
    for (ColorChartView* v : {m_CCKColorCurrent, m_CCKColorReference}) {
        v->parentWidget()->setMinimumHeight(72);
    }
    colourGrids->addWidget(m_BTColorCurrent, 0, 2);
    colourGrids->addWidget(m_BTCurrentFlip, 0, 3);
    colourGrids->addWidget(m_BTColorReference, 1, 2);
    colourGrids->addWidget(m_BTReferenceFlip, 1, 3);
    colourGrids->setColumnStretch(1, 1);
    colourLayout->addLayout(colourGrids, 1, 0, 1, 3);
    m_STMsg = new QLabel(tr("Click a chart to adjust all its colours; Ctrl-click a patch to "
                            "choose its colour."),
                         colour);
    m_STMsg->setObjectName("m_STMsg");
    m_STMsg->setWordWrap(true);
    // Hidden until the pointer enters a colour grid; colourEvent shows and hides it.
    m_STMsg->setVisible(false);
    colourLayout->addWidget(m_STMsg, 2, 0, 1, 3);
    layout->addWidget(colour);
    layout->addStretch(1);

    // The shared stage row supplies the reset and cancel buttons, wired to resetCommon and
    // cancelCommon.
    setPreviewBox(qv::addStageButtonRow(
        this, layout, [this] { OnBnClickedBtreset(); }, [this] { OnBnClickedBtcancell(); }));

    // Both dialogs are created once and reused for every edit.
    m_chartPanel = new EditChartDlg(this);
    colorSearchDlg = new ColorSearchDlg(this);

    // clicked fires only on a user click, not on setChecked, so the checkboxes' programmatic
    // updates do not re-enter these handlers.
    connect(m_fGrayScale, &QCheckBox::clicked, this, [this] { OnBnClickedCbgrayscale(); });
    connect(m_fColorChart, &QCheckBox::clicked, this, [this] { OnBnClickedCbcolorchart(); });
    connect(m_fAdjustBlackLevel, &QCheckBox::clicked, this,
            [this] { OnBnClickedCbadjustblacklevel(); });
    connect(m_fAdjustWhiteLevel, &QCheckBox::clicked, this,
            [this] { OnBnClickedCbadjustwhitelevel(); });
    connect(m_fGrayRandom, &QCheckBox::clicked, this, [this] { OnBnClickedCbgrayrandam(); });
    connect(m_fColorRandom, &QCheckBox::clicked, this, [this] { OnBnClickedCbcolorrandam(); });
    // activated fires only on a user choice, so setCurrentIndex in UpdateViewData does not mark a
    // size as picked.
    connect(m_nChartSize, &QComboBox::activated, this,
            [this] { OnCbnSelchangeCmbcolorchart(); });
    // Typing in the count field runs OnChangeGray with hasSender true; the stepper path passes
    // false.
    connectField(m_EDGrayScale, [this] { OnChangeGray(true); });
    connect(m_SPGrayScale, &qv::StepperButtons::stepped, this,
            [this] { OnBnClickedSPgrayscale(); });
    connect(m_BTGrayCurrent, &QPushButton::clicked, this, [this] { OnBnClickedBtgraycurrent(); });
    connect(m_BTColorCurrent, &QPushButton::clicked, this,
            [this] { OnBnClickedBtcolorcurrent(); });
    connect(m_BTColorReference, &QPushButton::clicked, this,
            [this] { OnBnClickedBtcolorreference(); });
    connect(m_BTCurrentFlip, &QPushButton::clicked, this, [this] { OnBnClickedBtcurrentflip(); });
    connect(m_BTReferenceFlip, &QPushButton::clicked, this,
            [this] { OnBnClickedBtreferenceflip(); });
}

// Created and initialised on first call; later calls return the same item.
CBaseDragItem* ChartView::GetDragItem() {
    if (!pDragItem) {
        pDragItem = std::make_unique<CChartDragItem2>();
        pDragItem->InitItem();
    }
    return pDragItem.get();
}

// Static forwarders to the qv chart-size table so callers can use them through the class.
void ChartView::ChartSizeToColRow(int index, unsigned long& cols, unsigned long& rows) {
    qv::ChartSizeToColRow(index, cols, rows);
}

bool ChartView::ColRowToChartSize(int& index, unsigned long cols, unsigned long rows) {
    return qv::ColRowToChartSize(index, cols, rows);
}

// Conversion goes through m_pPM, the project manager's colour converter.
void ChartView::ConvertXYZtoDPRGB(const T2DArray<CCIEXYZ>& xyz, T2DArray<RGBColor>& rgb) const {
    qv::ConvertXYZtoDPRGB(m_pPM, xyz, rgb);
}

// Converts the XYZ grid to display RGB, then fills the view with white as its third argument.
void ChartView::showGrid(ColorChartView* view, const T2DArray<CCIEXYZ>& xyz) const {
    T2DArray<RGBColor> rgb;
    ConvertXYZtoDPRGB(xyz, rgb);
    view->Init(rgb, 0, &kWhite, true);
}

// The save branch bounds the typed count and re-dimensions the grey scale only when its shape
// differs from 1 column by that count, since resizing resets every patch to zero. For example,
// with a 1×12 grey scale and "12" typed, the values stay; with "10" typed it becomes 1×10 of
// zeros.
void ChartView::UpdateViewData(bool save) {
    if (save) {
        m_nGrayCount = qv::boundGrayCount(m_EDGrayScale->text().toStdString());
        unsigned long cols = 0, rows = 0;
        chart().GetGrayScaleSize(cols, rows);
        if (cols != 1 || rows != static_cast<unsigned long>(m_nGrayCount)) {
            chart().SetGrayScaleSize(1, static_cast<unsigned long>(m_nGrayCount), zeroXYZ());
        }
        chart().SetUseGrayScale(m_fGrayScale->isChecked() ? 1 : 0);
        chart().SetAdjustBlackLevel(m_fAdjustBlackLevel->isChecked() ? 1 : 0);
        chart().SetAdjustWhiteLevel(m_fAdjustWhiteLevel->isChecked() ? 1 : 0);
        chart().SetUseColorChart(m_fColorChart->isChecked() ? 1 : 0);
        // The colour chart is resized only after a user pick, and the flag is cleared at once so
        // later saves leave the grid alone.
        if (m_fChartSizePicked) {
            m_fChartSizePicked = false;
            unsigned long pickCols = 0, pickRows = 0;
            qv::ChartSizeToColRow(m_nChartSize->currentIndex(), pickCols, pickRows);
            chart().GetColorChartSize(cols, rows);
            // A size index that yields zero columns changes nothing.
            if (pickCols != 0 && (pickCols != cols || pickRows != rows)) {
                chart().SetColorChartSize(pickCols, pickRows, zeroXYZ());
            }
        }
        // The save branch returns without reloading; checkAction calls the load branch right
        // after.
        return;
    }

    // Ensures pDragItem exists before its fields are set below.
    GetDragItem();
    const bool useGrey = chart().GetUseGrayScale() != 0;
    {
        // The box's signals are blocked while its state is set from the document.
        const QSignalBlocker quiet(m_fGrayScale);
        m_fGrayScale->setChecked(useGrey);
    }
    pDragItem->m_fShowGrayScale = useGrey;
    unsigned long greyCols = 0, greyRows = 0;
    chart().GetGrayScaleSize(greyCols, greyRows);
    m_nGrayCount = qv::clampToInt<int>(double(greyRows));
    T2DArray<CCIEXYZ> greyGrid;
    chart().GetXYZGrayScaleCurrent(greyGrid);
    // The free-placement flag comes from the checkbox, not the document, because the save branch
    // never stores it.
    pDragItem->m_GrayScaleGrid.SetRandom(m_fGrayRandom->isChecked() ? 1 : 0);
    for (QWidget* w : std::initializer_list<QWidget*>{m_fGrayRandom, m_EDGrayScale, m_SPGrayScale,
                                                      m_BTGrayCurrent, m_fAdjustBlackLevel,
                                                      m_fAdjustWhiteLevel}) {
        w->QWidget::setEnabled(useGrey);
    }
    {
        const QSignalBlocker quiet(m_EDGrayScale);
        m_EDGrayScale->setText(QString::number(m_nGrayCount));
    }
    m_SPGrayScale->setValue(m_nGrayCount);
    {
        const QSignalBlocker black(m_fAdjustBlackLevel);
        const QSignalBlocker white(m_fAdjustWhiteLevel);
        m_fAdjustBlackLevel->setChecked(chart().IsAdjustBlackLevel() != 0);
        m_fAdjustWhiteLevel->setChecked(chart().IsAdjustWhiteLevel() != 0);
    }
    showGrid(m_CCKGrayCurrent, greyGrid);
    // One zero patch is shown as the target unless the project manager is ready to supply a white
    // point for CalcGrayScaleResult.
    T2DArray<CCIEXYZ> targets(1, 1, zeroXYZ());
    if (m_pPM && m_pPM->IsReady()) {
        chart().CalcGrayScaleResult(m_pPM->GetWhitePoint(), targets);
    }
    showGrid(m_CCKGrayReference, targets);

    const bool useColour = chart().GetUseColorChart() != 0;
    {
        const QSignalBlocker quiet(m_fColorChart);
        m_fColorChart->setChecked(useColour);
    }
    pDragItem->m_fShowColorChart = useColour;
    unsigned long cols = 0, rows = 0;
    chart().GetColorChartSize(cols, rows);
    // The lookup's return value is ignored; index starts at kDefaultChartSize before it.
    int index = qv::kDefaultChartSize;
    qv::ColRowToChartSize(index, cols, rows);
    {
        const QSignalBlocker quiet(m_nChartSize);
        m_nChartSize->setCurrentIndex(index);
    }
    T2DArray<CCIEXYZ> current, reference;
    chart().GetXYZColorChartCurrent(current);
    chart().GetXYZColorChartReference(reference);
    pDragItem->m_ColorChartGrid.SetRandom(m_fColorRandom->isChecked() ? 1 : 0);
    for (QWidget* w : std::initializer_list<QWidget*>{m_fColorRandom, m_nChartSize,
                                                      m_BTColorCurrent, m_BTColorReference,
                                                      m_BTCurrentFlip, m_BTReferenceFlip}) {
        w->QWidget::setEnabled(useColour);
    }
    showGrid(m_CCKColorCurrent, current);
    showGrid(m_CCKColorReference, reference);

    // The drag grids cover the whole stage image only once it is ready. The grey grid is 1 column
    // by the count, and the colour grid takes the document's size, not the popup's.
    if (m_pPM && m_pPM->IsImageReady()) {
        const CRect area{0, 0, qv::clampToInt<int32_t>(double(m_pPM->GetWidthAtStage(kStage))),
                         qv::clampToInt<int32_t>(double(m_pPM->GetHeightAtStage(kStage)))};
        pDragItem->m_GrayScaleGrid.SetRect(area);
        pDragItem->m_ColorChartGrid.SetRect(area);
        pDragItem->m_GrayScaleGrid.SetChartSize(1, static_cast<unsigned long>(m_nGrayCount));
        pDragItem->m_ColorChartGrid.SetChartSize(cols, rows);
    }
    refreshPreview();
}

// The image view is looked up once in the top-level window and cached; without one nothing is
// refreshed.
void ChartView::refreshPreview() {
    if (!imgView) {
        imgView = window()->findChild<hbImageView*>();
    }
    if (imgView) {
        imgView->Refresh();
    }
}

// Unlike UpdateViewData, this also enables or disables the two grey patch grids themselves.
void ChartView::chkGrayscale() {
    const bool on = m_fGrayScale->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_BTGrayCurrent, m_EDGrayScale,
                                                      m_fAdjustBlackLevel, m_fAdjustWhiteLevel,
                                                      m_fGrayRandom, m_SPGrayScale}) {
        w->QWidget::setEnabled(on);
    }
    m_CCKGrayCurrent->setEnabled(on);
    m_CCKGrayReference->setEnabled(on);
}

// Also covers the "Size:" label and both colour patch grids.
void ChartView::chkColorChart() {
    const bool on = m_fColorChart->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_BTColorCurrent, m_BTColorReference,
                                                      m_BTCurrentFlip, m_BTReferenceFlip,
                                                      m_fColorRandom, m_nChartSize, colorTxt}) {
        w->QWidget::setEnabled(on);
    }
    m_CCKColorCurrent->setEnabled(on);
    m_CCKColorReference->setEnabled(on);
}

// Saving before reloading makes the controls show what the document kept, such as the bounded grey
// count.
void ChartView::checkAction(bool undo, bool preview) {
    if (undo) {
        SetUndoDoc(m_pDoc.get());
    }
    UpdateViewData(true);
    UpdateViewData(false);
    if (preview) {
        AutoPreview();
    }
}

// The undo copy is taken here, before the change, so checkAction is called without taking a second
// one.
void ChartView::OnBnClickedCbgrayscale() {
    SetUndoDoc(m_pDoc.get());
    chkGrayscale();
    checkAction(false, true);
}

void ChartView::OnBnClickedCbcolorchart() {
    SetUndoDoc(m_pDoc.get());
    chkColorChart();
    checkAction(false, true);
}

void ChartView::OnBnClickedCbadjustblacklevel() { checkAction(true, true); }
void ChartView::OnBnClickedCbadjustwhitelevel() { checkAction(true, true); }

// The flag must be set before checkAction so that its save step re-dimensions the colour grids.
void ChartView::OnCbnSelchangeCmbcolorchart() {
    m_fChartSizePicked = true;
    checkAction(true, true);
}

// The grey free-placement box previews; the colour one only saves and reloads.
void ChartView::OnBnClickedCbgrayrandam() { checkAction(false, true); }
void ChartView::OnBnClickedCbcolorrandam() { checkAction(false, false); }

// Only runs when beginEdit allows it. The bounded count is written back to both the field and the
// stepper before finishEdit.
void ChartView::OnChangeGray(bool hasSender) {
    if (!beginEdit(true, hasSender)) {
        return;
    }
    const int n = qv::boundGrayCount(m_EDGrayScale->text().toStdString());
    {
        const QSignalBlocker quiet(m_EDGrayScale);
        m_EDGrayScale->setText(QString::number(n));
    }
    m_SPGrayScale->setValue(n);
    finishEdit();
}

// The undo copy is taken here; the stepper's value is copied into the field, then handled like an
// edit without a sender.
void ChartView::OnBnClickedSPgrayscale() {
    SetUndoDoc(m_pDoc.get());
    {
        const QSignalBlocker quiet(m_EDGrayScale);
        m_EDGrayScale->setText(QString::number(m_SPGrayScale->value()));
    }
    OnChangeGray(false);
}

// Puts the controls at their defaults and reapplies both enable states; the document is not
// touched here.
void ChartView::resetControls() {
    {
        const QSignalBlocker quiet(m_EDGrayScale);
        m_EDGrayScale->setText(QString::number(qv::kDefaultGrayCount));
    }
    m_SPGrayScale->setValue(qv::kDefaultGrayCount);
    for (QCheckBox* box : {m_fGrayScale, m_fColorChart}) {
        const QSignalBlocker quiet(box);
        box->setChecked(true);
    }
    for (QCheckBox* box : {m_fAdjustBlackLevel, m_fAdjustWhiteLevel}) {
        const QSignalBlocker quiet(box);
        box->setChecked(false);
    }
    {
        const QSignalBlocker quiet(m_nChartSize);
        m_nChartSize->setCurrentIndex(qv::kDefaultChartSize);
    }
    chkColorChart();
    chkGrayscale();
}

// Mouse reports from the two colour grids are routed to colourEvent with the matching grid.
void ChartView::prepareExtras() {
    m_CCKColorCurrent->setMouseEventDelegate(
        [this](const ChartMouseReport& r, int cause) { colorCurrentEvent(r, cause); });
    m_CCKColorReference->setMouseEventDelegate(
        [this](const ChartMouseReport& r, int cause) { colorReferenseEvent(r, cause); });
}

// ---- sampling and flipping ----

bool ChartView::canSample() const {
    // Measurement needs an image and the display set to kDispAfter.
    return m_pPM && m_pPM->IsImageReady() && m_pPM->GetDispImage() == kDispAfter;
}

// Points come from whichever drag grid matches grey. A failed call or a result count different
// from the point count changes nothing, and the undo copy is taken only after the measurement
// succeeds.
void ChartView::sample(bool grey, ColourGrid which) {
    if (!canSample()) {
        return;
    }
    GetDragItem();
    T2DArray<CPoint> points;
    (grey ? pDragItem->m_GrayScaleGrid : pDragItem->m_ColorChartGrid).GetPoints(points);
    T2DArray<CCIEXYZ> measured;
    // A refused measurement (the working image is busy) leaves the document as it was.
    if (!m_pPM->GetXYZData(points, measured) || measured.GetNum() != points.GetNum()) {
        return;
    }
    SetUndoDoc(m_pDoc.get());
    if (grey) {
        // Grey patches are stored in qv::CompareYUp order whatever order the grid points were
        // measured in.
        std::sort(measured.m_vData.begin(), measured.m_vData.end(), qv::CompareYUp);
        chart().SetXYZGrayScaleCurrent(measured);
    } else {
        setColourGrid(which, measured);
    }
    UpdateViewData(false);
    AutoPreview();
}

void ChartView::OnBnClickedBtgraycurrent() { sample(true, ColourGrid::Current); }
void ChartView::OnBnClickedBtcolorcurrent() { sample(false, ColourGrid::Current); }
void ChartView::OnBnClickedBtcolorreference() { sample(false, ColourGrid::Reference); }

// Needs only IsReady, not an image. The grid is copied, flipped and written back.
void ChartView::flip(ColourGrid which) {
    if (!m_pPM || !m_pPM->IsReady()) {
        return;
    }
    SetUndoDoc(m_pDoc.get());
    T2DArray<CCIEXYZ> grid = colourGrid(which);
    grid.Flip();
    setColourGrid(which, grid);
    UpdateViewData(false);
    AutoPreview();
}

void ChartView::OnBnClickedBtcurrentflip() { flip(ColourGrid::Current); }
void ChartView::OnBnClickedBtreferenceflip() { flip(ColourGrid::Reference); }

// Returns a copy, so the caller can change it before deciding whether to store it.
T2DArray<CCIEXYZ> ChartView::colourGrid(ColourGrid which) const {
    T2DArray<CCIEXYZ> grid;
    if (which == ColourGrid::Current) {
        doc().GetXYZColorChartCurrent(grid);
    } else {
        doc().GetXYZColorChartReference(grid);
    }
    return grid;
}

void ChartView::setColourGrid(ColourGrid which, const T2DArray<CCIEXYZ>& grid) {
    if (which == ColourGrid::Current) {
        chart().SetXYZColorChartCurrent(grid);
    } else {
        chart().SetXYZColorChartReference(grid);
    }
}

// ---- the colour grids' pointer reports ----

void ChartView::colorCurrentEvent(const ChartMouseReport& report, int cause) {
    colourEvent(ColourGrid::Current, report, cause);
}

void ChartView::colorReferenseEvent(const ChartMouseReport& report, int cause) {
    colourEvent(ColourGrid::Reference, report, cause);
}

// Entering or leaving a grid only toggles the hint, and other causes than a press are ignored.
// Ctrl-press edits one patch through the colour search; a plain press edits the whole grid in the
// chart dialog. No undo copy is taken when nothing changes.
void ChartView::colourEvent(ColourGrid which, const ChartMouseReport& report, int cause) {
    if (cause == ColorChartView::kCauseEntered) {
        m_STMsg->setVisible(true);
        return;
    }
    if (cause == ColorChartView::kCauseExited) {
        m_STMsg->setVisible(false);
        return;
    }
    if (cause != ColorChartView::kCauseDown) {
        return;
    }
    ColorChartView* view = which == ColourGrid::Current ? m_CCKColorCurrent : m_CCKColorReference;
    T2DArray<CCIEXYZ> grid = colourGrid(which);
    // Points outside the document's grid dimensions are ignored as well as points getChartPos
    // rejects.
    if (report.modifiers & Qt::ControlModifier) {
        unsigned long col = 0, row = 0;
        // The grid may show one black patch for a grid the document does not have.
        if (!view->getChartPos(report.pos, col, row) || col >= grid.m_ColNum ||
            row >= grid.m_RowNum) {
            return;
        }
        const CCIEXYZ patch = grid.Get(uint32_t(col), uint32_t(row));
        CCIEXYZ chosen = patch;
        if (!searchColour(chosen) || sameXYZ(chosen, patch)) {
            return;
        }
        SetUndoDoc(m_pDoc.get());
        grid.Set(uint32_t(col), uint32_t(row), chosen);
        setColourGrid(which, grid);
        UpdateViewData(false);
        AutoPreview();
        return;
    }
    m_chartPanel->setColorConverter(m_pPM);
    // The dialog gets a pointer to the local copy; the result is read into a separate grid and
    // compared with it.
    m_chartPanel->setParam(&grid);
    if (!m_chartPanel->DoModal()) {
        return;
    }
    T2DArray<CCIEXYZ> edited;
    m_chartPanel->getParam(&edited);
    // An unchanged grid causes no undo copy, reload or preview.
    if (CChartDoc::IsEqual(edited, grid)) {
        return;
    }
    SetUndoDoc(m_pDoc.get());
    setColourGrid(which, edited);
    UpdateViewData(false);
    AutoPreview();
}

// The converter and starting colour are set on the shared dialog before each run.
bool ChartView::searchColour(CCIEXYZ& xyz) {
    colorSearchDlg->setColorConverter(m_pPM);
    colorSearchDlg->setXYZ(xyz);
    if (!colorSearchDlg->DoModal()) {
        return false;
    }
    xyz = colorSearchDlg->getXYZ();
    return true;
}

// True only when the modal run returns 1.
bool ChartView::colEditPanel() { return qv::runModal(*m_chartPanel) == 1; }

bool ChartView::colSelectPanel() { return qv::runModal(*colorSearchDlg) == 1; }

// Closes the dialog with result 0.
void ChartView::OnChartChangeCansel() { m_chartPanel->done(0); }

void ChartView::OnColSelectCancel() { colorSearchDlg->done(0); }
