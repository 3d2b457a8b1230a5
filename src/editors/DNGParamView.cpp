/*
 * Builds the raw development editor page: four rows for temperature, tint, exposure and shadow,
 * each with a text field, up and down step buttons and a one-thumb MultiSlider, above a histogram
 * view with a level readout. UpdateViewData(false) copies document values into the fields and
 * sliders, and UpdateViewData(true) reads the fields back, clamped, into the document. Each edit,
 * whether typed, stepped or dragged, records undo state with SetUndoDoc, clears m_fAsShot and ends
 * in finishEdit. PhenoHistView keeps the last four count lists so it can redraw its picture
 * through PhenoHistogram::MakeRGBL at its current size, and it draws markers for a clicked colour.
 */
#include "editors/DNGParamView.h"

#include "editors/DNGParamModel.h"
#include "editors/FieldNumber.h"
#include "editors/FieldText.h"
#include "editors/MultiSlider.h"
#include "editors/StageButtonRow.h"
#include "foundation/NumberConv.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

using qv::DNGParamConvert;
using qv::PhenoHistogram;

namespace {

// Matches the 256 bins that PhenoHistogram::binUnder maps onto.
constexpr int kBins = 256;
// The marker's colour; a darker line beside it keeps it visible on white bands.
const QColor kMarkerColour = QColor::fromRgbF(1.0f, 128.0f / 255.0f, 128.0f / 255.0f);

QString text(int v) {
    return QString::number(v);
}

std::string fieldText(const QLineEdit* field) {
    return field->text().toStdString();
}


} // namespace

// ---------------------------------------------------------------------------------------------

PhenoHistView::PhenoHistView(QWidget* parent) : QWidget(parent) {
    setObjectName("m_HST");
    setMinimumSize(128, 60);
    setFocusPolicy(Qt::ClickFocus);
}

// Keeps copies of the counts so that resizeEvent can rebuild the picture later.
void PhenoHistView::MakeRGBL(const std::vector<unsigned long>& r,
                             const std::vector<unsigned long>& g,
                             const std::vector<unsigned long>& b,
                             const std::vector<unsigned long>& l) {
    m_hist[0] = r;
    m_hist[1] = g;
    m_hist[2] = b;
    m_hist[3] = l;
    build();
    update();
}

// Builds the picture at the widget's current size. A zero size gives no pixels and a null image,
// which paintEvent fills with black.
void PhenoHistView::build() {
    const int w = width();
    const int h = height();
    const std::vector<uint8_t> pixels =
        PhenoHistogram::MakeRGBL(m_hist[0], m_hist[1], m_hist[2], m_hist[3], w, h);
    if (pixels.empty()) {
        m_pGraph = QImage();
        return;
    }
    QImage img(w, h, QImage::Format_RGB888);
    // Copies row by row because QImage scanlines are padded to 4-byte boundaries, so a packed
    // 3-byte-per-pixel buffer cannot be copied in one block.
    for (int y = 0; y < h; ++y) {
        std::copy_n(&pixels[static_cast<size_t>(y) * static_cast<size_t>(w) * 3],
                    static_cast<size_t>(w) * 3, img.scanLine(y));
    }
    m_pGraph = img;
}

void PhenoHistView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A picture made for another size would be stretched; the counts make it again.
    if (!m_pGraph.isNull()) {
        build();
    }
}

// The markers stay visible from this call until ClearRGBPos.
void PhenoHistView::SetRGBLPos(unsigned char red, unsigned char green, unsigned char blue,
                               unsigned char l) {
    m_RPos = red;
    m_GPos = green;
    m_BPos = blue;
    m_YPos = l;
    m_fDispRGBPos = 1;
    update();
}

// Mouse tracking delivers moves without a pressed button, so the level readout follows the
// pointer.
void PhenoHistView::setMouseEvent() {
    setMouseTracking(true);
}

// The black line one pixel to the right is skipped at the right edge, where it would fall outside.
// flipY turns the marker's upward y into widget rows.
void PhenoHistView::DrawRGBPos(QPainter& painter, int x, int y0, int y1) {
    QPainterPath path;
    if (x < width() - 1) {
        path.moveTo(x + 1, flipY(y0));
        path.lineTo(x + 1, flipY(y1));
        painter.strokePath(path, QPen(Qt::black, 1.0));
    }
    path.moveTo(x, flipY(y0));
    path.lineTo(x, flipY(y1));
    painter.strokePath(path, QPen(kMarkerColour, 1.0));
}

void PhenoHistView::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    if (m_pGraph.isNull()) {
        painter.fillRect(rect(), Qt::black);
    } else {
        // The picture is scaled to fill the widget in case a paint comes before a rebuild at the
        // new size.
        painter.drawImage(QRectF(rect()), m_pGraph);
    }
    if (!m_fDispRGBPos) {
        return;
    }
    // From the bottom quarter up: lightness, blue, green, red.
    const unsigned char positions[4] = {m_YPos, m_BPos, m_GPos, m_RPos};
    for (int k = 0; k < 4; ++k) {
        const PhenoHistogram::Marker m =
            PhenoHistogram::marker(k, positions[k], 0.0, width(), height());
        DrawRGBPos(painter, m.x, m.y0, m.y1);
    }
}

// Reports only when the pointer is inside and a receiver is set.
void PhenoHistView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    if (!QRectF(rect()).contains(p) || !phenoViewer) {
        return;
    }
    phenoViewer(PhenoHistogram::binUnder(p.x(), width()));
}

// ---------------------------------------------------------------------------------------------

DNGParamView::DNGParamView(QWidget* parent) : StageViewOf(0, 0x02, parent) {
    setObjectName("DNGParamView");
}

DNGParamView::~DNGParamView() = default;

// Each row comes from the table: the label, field and slider object names, the member pointers the
// new widgets are stored through, the slider length, the backdrop, and the step handlers, which
// are member-function pointers called through the lambdas.
void DNGParamView::setupControls() {
    auto* root = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Raw Development"), this);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    root->addWidget(title);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(10);
    struct Row {
        QString label;
        const char* field;
        const char* slider;
        QLineEdit** edit;
        MultiSlider** msl;
        int max;
        int back;
        void (DNGParamView::*inc)();
        void (DNGParamView::*dec)();
    };
    const Row rows[4] = {
        {tr("Temperature (K)"), "m_EDTemperature", "m_MSLTemperature", &m_EDTemperature,
         &m_MSLTemperature, qv::kTemperatureSteps, qv::kBackCoolToWarm,
         &DNGParamView::incTempButton, &DNGParamView::decTempButton},
        {tr("Tint"), "m_EDTint", "m_MSLTint", &m_EDTint, &m_MSLTint, qv::kTintSteps,
         qv::kBackGreenToMagenta, &DNGParamView::incDistanceButton,
         &DNGParamView::decDistanceButton},
        {tr("Exposure (EV)"), "m_EDExposure", "m_MSLExposure", &m_EDExposure, &m_MSLExposure,
         qv::kExposureSteps, qv::kBackBlackToWhite, &DNGParamView::incExpoButton,
         &DNGParamView::decExpoButton},
        {tr("Shadow"), "m_EDShadow", "m_MSLShadow", &m_EDShadow, &m_MSLShadow, qv::kShadowSteps,
         qv::kBackWhiteToBlack, &DNGParamView::incBlackButton, &DNGParamView::decBlackButton},
    };
    // The one-element list passed to every slider's Init; showSliders later places thumb 0 through
    // SetPos.
    const std::vector<int> start{100};
    for (int r = 0; r < 4; ++r) {
        const Row& row = rows[r];
        grid->addWidget(new QLabel(row.label, this), r, 0);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(row.field);
        edit->setFixedWidth(70);
        edit->setAlignment(Qt::AlignRight);
        *row.edit = edit;
        grid->addWidget(edit, r, 1);

        auto* steps = new QVBoxLayout;
        steps->setSpacing(0);
        auto* up = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        up->setFixedSize(18, 12);
        auto* down = new QToolButton(this);
        down->setArrowType(Qt::DownArrow);
        down->setFixedSize(18, 12);
        steps->addWidget(up);
        steps->addWidget(down);
        grid->addLayout(steps, r, 2);
        connect(up, &QToolButton::clicked, this, [this, inc = row.inc] { (this->*inc)(); });
        connect(down, &QToolButton::clicked, this, [this, dec = row.dec] { (this->*dec)(); });

        auto* slider = new MultiSlider(this);
        slider->setObjectName(row.slider);
        slider->setFixedHeight(20);
        slider->setMinimumWidth(260);
        slider->resize(300, 20);
        slider->Init(&start, 0, row.max, false, row.back);
        slider->setEnableSlider(true);
        *row.msl = slider;
        grid->addWidget(slider, r, 3);
    }
    grid->setColumnStretch(3, 1);
    root->addLayout(grid);

    // All four drags end up in onSlider, tagged with their slider.
    m_MSLTemperature->setDraggingDelegate(
        [this](std::vector<int>* p, int i) { OnMSLTemperature(p, i); });
    m_MSLTint->setDraggingDelegate([this](std::vector<int>* p, int i) { OnMSLTint(p, i); });
    m_MSLShadow->setDraggingDelegate([this](std::vector<int>* p, int i) { OnMSLShadow(p, i); });
    m_MSLExposure->setDraggingDelegate(
        [this](std::vector<int>* p, int i) { OnMSLExposure(p, i); });
    // Typed changes pass hasSender true; the step buttons call the same handlers with false.
    connectField(m_EDTemperature, [this] { OnEnChangeEDTemperature(true); });
    connectField(m_EDTint, [this] { OnEnChangeEDTint(true); });
    connectField(m_EDExposure, [this] { OnEnChangeEDExposure(true); });
    connectField(m_EDShadow, [this] { OnEnChangeEDShadow(true); });

    root->addSpacing(8);
    root->addWidget(new QLabel(tr("Histogram"), this));
    auto* histRow = new QHBoxLayout;
    m_HST = new PhenoHistView(this);
    m_HST->setFixedSize(384, 160);
    histRow->addWidget(m_HST);
    auto* readout = new QVBoxLayout;
    readout->addWidget(new QLabel(tr("Level:"), this));
    m_STXPos = new QLabel(this);
    m_STXPos->setObjectName("m_STXPos");
    m_STXPos->setMinimumWidth(40);
    readout->addWidget(m_STXPos);
    readout->addStretch();
    histRow->addLayout(readout);
    histRow->addStretch();
    root->addLayout(histRow);
    // Hovering the histogram shows the bin under the pointer as a number, 0 ... 255.
    m_HST->setPhenoViewer([this](int bin) { m_STXPos->setText(text(bin)); });

    root->addStretch();
    setPreviewBox(qv::addStageButtonRow(
        this, root, [this] { OnBnClickedBtreset(); }, [this] { OnBnClickedBtcancel(); }));

    // The page starts in the as-shot state until the first edit clears it.
    m_fAsShot = 1;
}

// Redraws the histogram, hides old markers and starts the hover readout.
void DNGParamView::prepareExtras() {
    UpdateHistogram();
    m_HST->ClearRGBPos();
    m_HST->setMouseEvent();
}

// Exposure arrives here in hundredths, as the document holds it.
void DNGParamView::showSliders(int temperature, int tint, int exposure, int shadow) {
    m_MSLTemperature->SetPos(0, DNGParamConvert::temperatureToSlider(temperature), true);
    m_MSLTint->SetPos(0, DNGParamConvert::tintToSlider(tint), true);
    m_MSLExposure->SetPos(0, DNGParamConvert::exposureToSlider(exposure), true);
    m_MSLShadow->SetPos(0, DNGParamConvert::shadowToSlider(shadow), true);
}

void DNGParamView::UpdateViewData(bool save) {
    _DNGParamDocData d;
    doc().GetDNGParamDocData(d);
    if (save) {
        // Values shown but never typed (an as-shot temperature outside the limits) are held to
        // the document's limits like typed ones.
        d.fAsShot = m_fAsShot;
        // The temperature is clamped but not rounded to 50 K. Exposure text such as "0.29" becomes
        // 29 hundredths.
        d.Temperature = DNGParamConvert::boundTemperature(qv::fieldInt(fieldText(m_EDTemperature)),
                                                          nullptr);
        d.Tint = DNGParamConvert::boundTint(qv::fieldInt(fieldText(m_EDTint)), nullptr);
        d.Exposure = DNGParamConvert::exposureFromField(qv::fieldDouble(fieldText(m_EDExposure)));
        d.Shadow = DNGParamConvert::boundShadow(qv::fieldInt(fieldText(m_EDShadow)), nullptr);
        doc().SetDNGParamDocData(d);
        return;
    }
    int temperature = d.Temperature;
    int tint = d.Tint;
    long shotT = 0;
    long shotTint = 0;
    // The as-shot values replace the document's only while its flag is set, the image is ready and
    // the as-shot info can be read. The as-shot temperature is rounded to 50 K, so 5524 shows as
    // 5500.
    if (d.fAsShot && m_pPM && m_pPM->IsImageReady() && m_pPM->GetDNGAsShotInfo(shotT, shotTint)) {
        temperature = DNGParamConvert::temperatureShown(shotT);
        tint = qv::clampToInt<int>(static_cast<double>(shotTint));
    }
    m_fAsShot = d.fAsShot;
    qv::setFieldText(m_EDTemperature, text(temperature));
    qv::setFieldText(m_EDTint, text(tint));
    qv::setFieldText(m_EDExposure, QString::fromStdString(DNGParamConvert::exposureText(d.Exposure)));
    qv::setFieldText(m_EDShadow, text(d.Shadow));
    showSliders(temperature, tint, d.Exposure, d.Shadow);
}

// The histogram is refreshed only while the preview is on.
void DNGParamView::AutoPreview() {
    StageView::AutoPreview();
    if (getPreviewState()) {
        UpdateHistogram();
    }
}

void DNGParamView::OnPreview(bool preview) {
    StageView::OnPreview(preview);
    UpdateHistogram();
}

// The first callback of a drag starts it. Index -1 ends it, clears the as-shot state and commits
// through finishEdit. Any other index only rewrites the field from thumb 0.
void DNGParamView::onSlider(Slider which, int index) {
    if (!bDragging) {
        bDragging = 1;
        SetUndoDoc(m_pDoc.get());
    }
    if (index == -1) {
        bDragging = 0;
        m_fAsShot = 0;
        finishEdit();
        return;
    }
    // The document does not change during a drag, so this copy is still the state before it.
    SetUndoDoc(m_pDoc.get());
    switch (which) {
    case Slider::Temperature:
        // Power-curve position to kelvin, shown in 50 K steps.
        qv::setFieldText(m_EDTemperature,
                 text(DNGParamConvert::sliderToTemperature(m_MSLTemperature->GetPos(0))));
        break;
    case Slider::Tint:
        qv::setFieldText(m_EDTint, text(DNGParamConvert::sliderToTint(m_MSLTint->GetPos(0))));
        break;
    case Slider::Exposure:
        qv::setFieldText(m_EDExposure, QString::fromStdString(DNGParamConvert::exposureText(
                                   DNGParamConvert::sliderToExposure(m_MSLExposure->GetPos(0)))));
        break;
    case Slider::Shadow:
        qv::setFieldText(m_EDShadow, text(DNGParamConvert::sliderToShadow(m_MSLShadow->GetPos(0))));
        break;
    }
}

void DNGParamView::OnMSLTemperature(std::vector<int>* positions, int index) {
    (void)positions;
    onSlider(Slider::Temperature, index);
}

void DNGParamView::OnMSLTint(std::vector<int>* positions, int index) {
    (void)positions;
    onSlider(Slider::Tint, index);
}

void DNGParamView::OnMSLExposure(std::vector<int>* positions, int index) {
    (void)positions;
    onSlider(Slider::Exposure, index);
}

void DNGParamView::OnMSLShadow(std::vector<int>* positions, int index) {
    (void)positions;
    onSlider(Slider::Shadow, index);
}

// Stops when beginEdit refuses. Otherwise the typed value is clamped and rewritten in 50 K steps,
// so 5524 becomes "5500".
void DNGParamView::OnEnChangeEDTemperature(bool hasSender) {
    if (!beginEdit(true, hasSender)) {
        return;
    }
    const int v = DNGParamConvert::boundTemperature(qv::fieldInt(fieldText(m_EDTemperature)), nullptr);
    qv::setFieldText(m_EDTemperature, text(DNGParamConvert::temperatureShown(v)));
    m_fAsShot = 0;
    finishEdit();
}

void DNGParamView::OnEnChangeEDTint(bool hasSender) {
    onIntField(m_EDTint, &DNGParamConvert::boundTint, hasSender);
}

// Rewrites the field only when clamping moved the value, so a value inside the limits keeps the
// text as typed.
void DNGParamView::onIntField(QLineEdit* field, int (*bound)(int, bool*), bool hasSender) {
    if (!beginEdit(true, hasSender)) {
        return;
    }
    bool outside = false;
    const int v = bound(qv::fieldInt(fieldText(field)), &outside);
    if (outside) {
        qv::setFieldText(field, text(v));
    }
    m_fAsShot = 0;
    finishEdit();
}

// Like onIntField, but the rewritten text uses two decimals.
void DNGParamView::OnEnChangeEDExposure(bool hasSender) {
    if (!beginEdit(true, hasSender)) {
        return;
    }
    bool outside = false;
    const double v = DNGParamConvert::boundExposure(qv::fieldDouble(fieldText(m_EDExposure)), &outside);
    if (outside) {
        qv::setFieldText(m_EDExposure, QString::fromStdString(DNGParamConvert::exposureText(v)));
    }
    m_fAsShot = 0;
    finishEdit();
}

void DNGParamView::OnEnChangeEDShadow(bool hasSender) {
    onIntField(m_EDShadow, &DNGParamConvert::boundShadow, hasSender);
}

// Undo state is recorded before the field changes. The step handler then runs with hasSender
// false; for example, 5500 up becomes 5550.
void DNGParamView::stepTemperature(int direction) {
    SetUndoDoc(m_pDoc.get());
    const int v = qv::fieldInt(fieldText(m_EDTemperature));
    qv::setFieldText(m_EDTemperature, text(DNGParamConvert::stepTemperature(v, direction)));
    OnEnChangeEDTemperature(false);
}

void DNGParamView::stepTint(int direction) {
    SetUndoDoc(m_pDoc.get());
    const int v = qv::fieldInt(fieldText(m_EDTint));
    qv::setFieldText(m_EDTint, text(DNGParamConvert::stepTint(v, direction)));
    OnEnChangeEDTint(false);
}

// Two-decimal text keeps sums such as 0.29 + 0.01 showing as "0.30".
void DNGParamView::stepExposure(int direction) {
    SetUndoDoc(m_pDoc.get());
    const double v = qv::fieldDouble(fieldText(m_EDExposure));
    qv::setFieldText(m_EDExposure,
             QString::fromStdString(DNGParamConvert::exposureText(DNGParamConvert::stepExposure(v, direction))));
    OnEnChangeEDExposure(false);
}

void DNGParamView::stepShadow(int direction) {
    SetUndoDoc(m_pDoc.get());
    const int v = qv::fieldInt(fieldText(m_EDShadow));
    qv::setFieldText(m_EDShadow, text(DNGParamConvert::stepShadow(v, direction)));
    OnEnChangeEDShadow(false);
}

// The lists start as 256 zeros, so without m_pPM every count is 0. The scale then becomes 1 and
// every rise 0, which leaves the picture black.
void DNGParamView::UpdateHistogram() {
    m_HST->ClearRGBPos();
    std::vector<unsigned long> r(kBins, 0);
    std::vector<unsigned long> g(kBins, 0);
    std::vector<unsigned long> b(kBins, 0);
    std::vector<unsigned long> l(kBins, 0);
    if (m_pPM) {
        m_pPM->GetDNGHistogram(r, g, b, l);
    }
    m_HST->MakeRGBL(r, g, b, l);
}

// Markers take the high byte of each 16-bit channel, and lightness maps from L* 0 ... 100 to 0 ...
// 255. A null colour is ignored.
void DNGParamView::SetClickedWSRGBL(const RGBColor* rgb, double lab) {
    if (!rgb) {
        return;
    }
    m_HST->SetRGBLPos(static_cast<unsigned char>(rgb->red >> 8),
                      static_cast<unsigned char>(rgb->green >> 8),
                      static_cast<unsigned char>(rgb->blue >> 8),
                      PhenoHistogram::lightnessMarker(lab));
}
