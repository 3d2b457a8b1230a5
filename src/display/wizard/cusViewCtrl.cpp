/*
 * Builds the wizard's pages as hidden child widgets, each keyed by its WizardPage, along with
 * their picture views, sliders, radio matrices and the two chromaticity charts. It implements
 * qv::WizardPageWidgets, so the qv::WizardPages model it owns drives the controls through small
 * adapters. User input runs the other way: a widget signal reaches a lambda, which calls a
 * WizardPages method under a busy cursor, or calls WizardController where the page switch belongs
 * to the controller. buildPages must fill the widget and adapter tables before the model is given
 * this widget.
 */
#include "display/wizard/cusViewCtrl.h"

#include "display/wizard/CIExyCtrl.h"
#include "display/wizard/WizardController.h"
#include "display/wizard/imgViewCtrl.h"
#include "platform/StringTable.h"
#include "platform/ui/BusyCursor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// Turns the string table's entry for key into a QString, for every caption and page text built
// here.
QString loc(const char* key) { return QString::fromStdString(qv::localizedString(key)); }

// The chart box of the chart page: the picker's own size in the compact window.
constexpr int kChartWidth = 259;
constexpr int kChartHeight = 370;
// Space between the chart and the switch button under it; it is also added into boxCIE's fixed
// height.
constexpr int kChartButtonGap = 4;
// Fixed size of the single preview picture on pages 1, 2, 3, 5 and 6.
constexpr int kPreviewWidth = 400;
constexpr int kPreviewHeight = 300;
// Base size for the picture grid; a grid cell is 170 wide and 130 high (150 + 20, and 150 + 20 -
// 40), and page 4's two pictures are 300 by 210.
constexpr int kGridCell = 150;
constexpr int kIntroWidth = 440;
constexpr int kIntroHeight = 330;

// Plain text, so a localized string is never read as rich text; it wraps and sits at the top left
// of its space.
QLabel* textLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Adapters from the model's view interfaces to the widgets

class cusViewCtrl::PictureAdapter final : public qv::WizardPictureView {
public:
    // Forwards each call unchanged to its imgViewCtrl; the pointer is not owned, since the view is
    // a child widget of the page.
    explicit PictureAdapter(imgViewCtrl* v) : m_view(v) {}
    void setImgView(int n) override { m_view->setImgView(n); }
    void setImgViewManu(int k, unsigned product) override { m_view->setImgViewManu(k, product); }
    void setImageEx(CImageEx* image) override { m_view->setImageEx(image); }
    void releaseView() override { m_view->releaseView(); }
    void setbNeedUpDate(bool on) override { m_view->setbNeedUpDate(on); }
    bool IsNeedUpDate() override { return m_view->IsNeedUpDate(); }

private:
    imgViewCtrl* m_view;
};

// Forwards to a CIExyCtrl, passing the model's values by address, which is how the chart takes
// them.
class cusViewCtrl::PickerAdapter final : public qv::WizardPicker {
public:
    explicit PickerAdapter(CIExyCtrl* c) : m_chart(c) {}
    void SetCurValue(const _CIExy& xy) override { m_chart->SetCurValue(&xy); }
    void SetOrgValue(const _CIExy& xy) override { m_chart->SetOrgValue(&xy); }
    void ResetCurValue() override { m_chart->ResetCurValue(); }
    _CIExy GetCurValue() const override { return m_chart->GetCurValue(); }

private:
    CIExyCtrl* m_chart;
};

// ---------------------------------------------------------------------------------------------

cusViewCtrl::cusViewCtrl(QWidget* parent) : QWidget(parent), m_pages(std::make_unique<qv::WizardPages>()) {
    setObjectName("cusViewCon");
    // Must run before setWidgets and setSliderValue, because picture(), picker() and the slider
    // loop read the tables buildPages fills.
    buildPages();
    m_pages->setWidgets(this);
    setSliderValue();
}

// Clears the model's widget pointer before the members are destroyed, the model among them, so it
// holds no pointer to this widget while it is torn down.
cusViewCtrl::~cusViewCtrl() { m_pages->setWidgets(nullptr); }

// Only stored; each lambda that calls the controller checks it for null first.
void cusViewCtrl::setController(WizardController* controller) { wizardCon = controller; }

template <typename F>
void cusViewCtrl::busy(F&& f) {
    // The busy cursor stays up for the whole call and is restored when f returns or throws,
    // because the model waits on monitor exchanges on this thread.
    const qv::BusyCursor busy;
    f();
}

// Null for any page buildPages did not make, such as WizardPage::None.
QWidget* cusViewCtrl::pageView(qv::WizardPage page) const {
    const auto it = m_pageViews.find(page);
    return it == m_pageViews.end() ? nullptr : it->second;
}

// Each page starts hidden and parented to this widget; making the same page twice would replace
// its map entry.
QWidget* cusViewCtrl::makePage(qv::WizardPage page, const char* name) {
    auto* w = new QWidget(this);
    w->setObjectName(name);
    w->hide();
    m_pageViews[page] = w;
    return w;
}

// Records the view and its adapter under the same id; the adapter is what picture(id) hands the
// model.
imgViewCtrl* cusViewCtrl::makePicture(int id, const char* name, QWidget* parent) {
    auto* v = new imgViewCtrl(parent);
    v->setObjectName(name);
    m_views[static_cast<size_t>(id)] = v;
    m_pictureAdapters[static_cast<size_t>(id)] = std::make_unique<PictureAdapter>(v);
    return v;
}

QSlider* cusViewCtrl::makeSlider(qv::WizardSlider s, const char* name, const char* textName,
                                 QWidget* parent, QLabel*& text) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    // Each step is a monitor write: only where the user lets go.
    slider->setTracking(false);
    // Shows "0" until the model first positions the slider through setSlider.
    text = new QLabel(QStringLiteral("0"), parent);
    text->setObjectName(textName);
    text->setMinimumWidth(24);
    m_sliders[static_cast<size_t>(s)] = slider;
    m_sliderTexts[static_cast<size_t>(s)] = text;
    // With tracking off, this fires when the user lets go or steps by key or click, and then the
    // model writes the monitor; the model's own moves come through setSlider with signals blocked,
    // so they do not loop back here.
    connect(slider, &QSlider::valueChanged, this, [this, s](int v) {
        busy([&] { m_pages->OnSlBright(s, v); });
    });
    // Keeps the number current while the user drags, since valueChanged comes only on release.
    connect(slider, &QSlider::sliderMoved, text, [text](int v) { text->setText(QString::number(v)); });
    return slider;
}

// The buttons get ids 0, 1, ... in the order of titles, and that id is the tag the model receives;
// the buttons sit in a box named after the group with "Box" appended.
QButtonGroup* cusViewCtrl::makeMatrix(qv::WizardMatrix m, const char* name, QWidget* parent,
                                      std::initializer_list<QString> titles) {
    auto* group = new QButtonGroup(parent);
    group->setObjectName(name);
    auto* box = new QWidget(parent);
    box->setObjectName(QString::fromLatin1(name) + "Box");
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    int tag = 0;
    for (const QString& title : titles) {
        auto* b = new QRadioButton(title, box);
        group->addButton(b, tag++);
        layout->addWidget(b);
    }
    m_matrices[static_cast<size_t>(m)] = group;
    return group;
}

// Every slider runs from 0 to kSliderMax (20) in steps of 1, with a tick at each step; a slider
// that was not built is skipped.
void cusViewCtrl::setSliderValue() {
    for (QSlider* s : m_sliders) {
        if (!s) continue;
        s->setRange(0, qv::WizardPages::kSliderMax);
        s->setSingleStep(1);
        s->setPageStep(1);
        s->setTickInterval(1);
        s->setTickPosition(QSlider::TicksBelow);
    }
}

void cusViewCtrl::buildPages() {
    using qv::WizardMatrix;
    using qv::WizardPage;
    using qv::WizardSlider;

    // Fixes the widget's size and hands it back, so it can be added in one expression.
    auto sized = [](QWidget* w, int width, int height) {
        w->setFixedSize(width, height);
        return w;
    };
    // Finds the box through the first button's parent, so the matrix needs at least one button;
    // every call here passes two titles.
    auto matrixBox = [this](WizardMatrix m) {
        return matrix(m)->buttons().front()->parentWidget();
    };
    // Label, then the stretching slider, then its number; makeSlider has to run for s first,
    // because slider() and sliderText() read its tables.
    auto sliderRow = [this](WizardSlider s, QWidget* parent) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(loc("Wizard_Brightness"), parent));
        row->addWidget(slider(s), 1);
        row->addWidget(sliderText(s));
        return row;
    };

    // Page 0: introduction.
    {
        QWidget* p = makePage(WizardPage::customView, "customView");
        auto* l = new QHBoxLayout(p);
        l->addWidget(textLabel(loc("Wizard_Page0"), p), 1);
        l->addWidget(sized(makePicture(qv::kView, "_view", p), kIntroWidth, kIntroHeight));
    }
    // Page 1: white point.
    {
        QWidget* p = makePage(WizardPage::customView1, "customView1");
        auto* l = new QHBoxLayout(p);
        auto* left = new QVBoxLayout;
        left->addWidget(textLabel(loc("Wizard_Page1"), p));
        QButtonGroup* g = makeMatrix(WizardMatrix::SelectWhite, "mtxSelectWhite", p,
                                     {loc("Wizard_5000K"), loc("Wizard_6500K")});
        left->addWidget(matrixBox(WizardMatrix::SelectWhite));
        left->addStretch(1);
        l->addLayout(left, 1);
        l->addWidget(sized(makePicture(qv::kView1, "_view1", p), kPreviewWidth, kPreviewHeight));
        connect(g, &QButtonGroup::idClicked, this, [this](int tag) {
            busy([&] { m_pages->OnMtxSelectWhite(tag); });
        });
    }
    // Page 2: brightness.
    {
        QWidget* p = makePage(WizardPage::customView2, "customView2");
        auto* l = new QHBoxLayout(p);
        auto* left = new QVBoxLayout;
        left->addWidget(textLabel(loc("Wizard_Page2"), p));
        QLabel* text = nullptr;
        makeSlider(WizardSlider::V3, "slBrightV3", "txtslV3", p, text);
        left->addLayout(sliderRow(WizardSlider::V3, p));
        left->addStretch(1);
        l->addLayout(left, 1);
        l->addWidget(sized(makePicture(qv::kView2, "_view2", p), kPreviewWidth, kPreviewHeight));
    }
    // Pages 3 and 6: the end of an adjustment.
    auto endPage = [&](WizardPage page, const char* name, const QString& text, WizardMatrix m,
                       const char* matrixName, int pictureId, const char* pictureName,
                       bool detailButton) {
        // Shared builder for customView3 and customView7; only the first gets the button that
        // hands over to the controller's OnDetailSet.
        QWidget* p = makePage(page, name);
        auto* l = new QHBoxLayout(p);
        auto* left = new QVBoxLayout;
        left->addWidget(textLabel(text, p));
        QButtonGroup* g = makeMatrix(m, matrixName, p, {loc("Wizard_Before"), loc("Wizard_After")});
        left->addWidget(matrixBox(m));
        if (detailButton) {
            auto* detail = new QPushButton(loc("Wizard_DetailSet"), p);
            detail->setObjectName("btnDetailSet");
            left->addWidget(detail, 0, Qt::AlignLeft);
            connect(detail, &QPushButton::clicked, this, [this] {
                if (wizardCon) wizardCon->OnDetailSet();
            });
        }
        left->addStretch(1);
        l->addLayout(left, 1);
        l->addWidget(sized(makePicture(pictureId, pictureName, p), kPreviewWidth, kPreviewHeight));
        // Tag 0 shows the state before the adjustment and tag 1 the state after it; the model may
        // write the monitor, hence the busy cursor.
        connect(g, &QButtonGroup::idClicked, this, [this, m](int tag) {
            busy([&] { m_pages->OnMtxAdjustBeforeAfter(m, tag); });
        });
    };
    endPage(WizardPage::customView3, "customView3", loc("Wizard_Page3"), WizardMatrix::AdjustV4,
            "mtxAdjustV4", qv::kView3, "_view3", true);
    // Page 4: the detail method.
    {
        QWidget* p = makePage(WizardPage::customView4, "customView4");
        auto* l = new QVBoxLayout(p);
        l->addWidget(textLabel(loc("Wizard_Page4"), p));
        QButtonGroup* g = makeMatrix(WizardMatrix::Direct, "mtxDirect", p,
                                     {loc("Wizard_MethodChart"), loc("Wizard_MethodPictures")});
        l->addWidget(matrixBox(WizardMatrix::Direct));
        auto* pics = new QHBoxLayout;
        pics->addWidget(sized(makePicture(qv::kView4_1, "_view4_1", p), kGridCell * 2, kGridCell + 60));
        pics->addWidget(sized(makePicture(qv::kView4_2, "_view4_2", p), kGridCell * 2, kGridCell + 60));
        pics->addStretch(1);
        l->addLayout(pics);
        l->addStretch(1);
        // No busy cursor here, because OnMtxDirect only records the chosen tag.
        connect(g, &QButtonGroup::idClicked, this, [this](int tag) { m_pages->OnMtxDirect(tag); });
    }
    // Page 5, chart method.
    {
        QWidget* p = makePage(WizardPage::customView5_Out, "customView5_Out");
        auto* l = new QHBoxLayout(p);
        auto* left = new QVBoxLayout;
        left->addWidget(textLabel(loc("Wizard_Page5Chart"), p));
        left->addWidget(sized(makePicture(qv::kView5_1, "_view5_1", p), kPreviewWidth, kPreviewHeight));
        QLabel* text = nullptr;
        makeSlider(WizardSlider::V6s, "slBrightV6s", "txtslV6s", p, text);
        left->addLayout(sliderRow(WizardSlider::V6s, p));
        auto* reset = new QPushButton(loc("Wizard_Reset"), p);
        reset->setObjectName("btnResetV6_s");
        left->addWidget(reset, 0, Qt::AlignLeft);
        left->addStretch(1);
        l->addLayout(left, 1);
        // The chart box goes alone into the compact window, so the button that switches
        // between the two windows lives in it, under the chart: the compact window always
        // has its way back.
        boxCIE = new QWidget(p);
        boxCIE->setObjectName("boxCIE");
        auto* box = new QVBoxLayout(boxCIE);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(kChartButtonGap);
        _view5_2 = new CIExyCtrl(boxCIE);
        _view5_2->setObjectName("_view5_2");
        _view5_2->setFixedSize(kChartWidth, kChartHeight);
        box->addWidget(_view5_2);
        btnResize = new QPushButton(loc("CIEGraph_Display"), boxCIE);
        btnResize->setObjectName("btnResize");
        box->addWidget(btnResize);
        // Height is the chart, the gap and the button's preferred height, for example 370 + 4 + h,
        // so the box never clips the button.
        boxCIE->setFixedSize(kChartWidth, kChartHeight + kChartButtonGap + btnResize->sizeHint().height());
        l->addWidget(boxCIE, 0, Qt::AlignTop);
        connect(reset, &QPushButton::clicked, this, [this] { busy([&] { m_pages->OnResetV6_s(); }); });
        connect(btnResize, &QPushButton::clicked, this, [this] {
            // The model flips its compact state and returns the new one; the controller then
            // resizes the window to match.
            const bool compact = m_pages->OnCIEZoomUp();
            if (wizardCon) wizardCon->CIEResize(compact);
        });
    }
    // The compact chart.
    {
        QWidget* p = makePage(WizardPage::customView5_Up, "customView5_Up");
        auto* l = new QVBoxLayout(p);
        _view5_3 = new CIExyCtrl(p);
        _view5_3->setObjectName("_view5_3");
        _view5_3->setFixedSize(kChartWidth, kChartHeight);
        l->addWidget(_view5_3);
        QLabel* text = nullptr;
        makeSlider(WizardSlider::V6b, "slBrightV6b", "txtslV6b", p, text);
        l->addLayout(sliderRow(WizardSlider::V6b, p));
        auto* out = new QPushButton(loc("CIEGraph_Return"), p);
        out->setObjectName("btnZoomOut");
        l->addWidget(out);
        // The way back from the compact page goes straight to the controller, not through the
        // model.
        connect(out, &QPushButton::clicked, this, [this] {
            if (wizardCon) wizardCon->OnCIEZoomOut();
        });
    }
    // Page 5, picture method: the 3 x 3 grid.
    {
        QWidget* p = makePage(WizardPage::customView6, "customView6");
        auto* l = new QHBoxLayout(p);
        auto* left = new QVBoxLayout;
        left->addWidget(textLabel(loc("Wizard_Page5Pictures"), p));
        QLabel* text = nullptr;
        makeSlider(WizardSlider::V7, "slBrightV7", "txtslV7", p, text);
        left->addLayout(sliderRow(WizardSlider::V7, p));
        auto* reset = new QPushButton(loc("Wizard_Reset"), p);
        reset->setObjectName("btnResetV7");
        left->addWidget(reset, 0, Qt::AlignLeft);
        left->addStretch(1);
        l->addLayout(left, 1);
        auto* grid = new QGridLayout;
        grid->setSpacing(4);
        struct Cell {
            int id;
            const char* name;
            int row, column;
        };
        // The cells run clockwise from the top left around the centre kView6_1 at (1, 1): kView6_2
        // to kView6_4 across the top row, kView6_5 at middle right, kView6_6 to kView6_8 across
        // the bottom from right to left, and kView6_9 at middle left.
        static constexpr Cell kCells[] = {
            {qv::kView6_2, "_view6_2", 0, 0}, {qv::kView6_3, "_view6_3", 0, 1},
            {qv::kView6_4, "_view6_4", 0, 2}, {qv::kView6_9, "_view6_9", 1, 0},
            {qv::kView6_1, "_view6_1", 1, 1}, {qv::kView6_5, "_view6_5", 1, 2},
            {qv::kView6_8, "_view6_8", 2, 0}, {qv::kView6_7, "_view6_7", 2, 1},
            {qv::kView6_6, "_view6_6", 2, 2},
        };
        for (const Cell& c : kCells) {
            imgViewCtrl* v = makePicture(c.id, c.name, p);
            v->setFixedSize(kGridCell + 20, kGridCell + 20 - 40);
            grid->addWidget(v, c.row, c.column);
            // The centre cell takes no clicks; each outer cell passes its own id to onChageGain,
            // which looks up its offset from the centre.
            if (c.id != qv::kView6_1) {
                v->setTarget(this);
                const int id = c.id;
                v->setAction([this, id](imgViewCtrl*) { busy([&] { m_pages->onChageGain(id); }); });
            }
        }
        l->addLayout(grid);
        connect(reset, &QPushButton::clicked, this, [this] { busy([&] { m_pages->OnResetV7(); }); });
    }
    endPage(WizardPage::customView7, "customView7", loc("Wizard_Page6"), WizardMatrix::AdjustV8,
            "mtxAdjustV8", qv::kView7, "_view7", false);
    // The manual path's one page.
    {
        QWidget* p = makePage(WizardPage::customViewManual, "customViewManual");
        auto* l = new QHBoxLayout(p);
        auto* left = new QVBoxLayout;
        txtManual = textLabel(loc("ManualMode_Finish"), p);
        txtManual->setObjectName("txtManual");
        // Starts empty; setManualText fills it with the model's text.
        txtManual->setText(QString());
        left->addWidget(txtManual);
        // The last page's temperature choice sits right under the text that asks for it; the
        // controller puts its preset list and field in here.
        m_presetRow = new QWidget(p);
        m_presetRow->setObjectName("presetRow");
        auto* row = new QHBoxLayout(m_presetRow);
        row->setContentsMargins(0, 8, 0, 0);
        // Holds only a stretch until the controller adds its preset controls.
        row->addStretch(1);
        left->addWidget(m_presetRow);
        left->addStretch(1);
        l->addLayout(left, 1);
        l->addWidget(sized(makePicture(qv::kViewManual, "_viewManual", p), 560, 420));
        // Picture views whose pictures a run releases at its end; no page shows them.
        for (int id = qv::kViewManu1; id <= qv::kViewManu9; ++id) {
            imgViewCtrl* v = makePicture(id, "_viewManu", p);
            // Renames each view by its position, for example kViewManu9 - kViewManu1 + 1 gives
            // "_viewManu9".
            v->setObjectName(QStringLiteral("_viewManu%1").arg(id - qv::kViewManu1 + 1));
            v->hide();
        }
    }

    // Index 0 is the chart page's picker and 1 the compact page's, matching picker(which); a click
    // on either chart, a chromaticity or a temperature, goes to the controller.
    for (int which = 0; which < 2; ++which) {
        CIExyCtrl* c = chart(which);
        m_pickerAdapters[static_cast<size_t>(which)] = std::make_unique<PickerAdapter>(c);
        c->setMouseActionDelegate([this](const _CIExy& xy, int temperature, bool isTemperature) {
            if (wizardCon) {
                wizardCon->OnCieChartViewMouseAction(xy, temperature, isTemperature);
            }
        });
    }
}

// ---------------------------------------------------------------------------------------------
// qv::WizardPageWidgets

qv::WizardPictureView* cusViewCtrl::picture(int id) {
    // An id outside 0 to kPictureCount - 1 answers null, which the model treats as a missing
    // control.
    if (id < 0 || id >= qv::kPictureCount) {
        return nullptr;
    }
    return m_pictureAdapters[static_cast<size_t>(id)].get();
}

// Only the two charts exist, so any other index answers null.
qv::WizardPicker* cusViewCtrl::picker(int which) {
    if (which < 0 || which > 1) {
        return nullptr;
    }
    return m_pickerAdapters[static_cast<size_t>(which)].get();
}

// Signals are blocked so that the model's own positioning does not come back as OnSlBright and a
// second monitor write; the number is set here, since sliderMoved does not fire for setValue.
void cusViewCtrl::setSlider(qv::WizardSlider s, int position) {
    QSlider* sl = slider(s);
    const QSignalBlocker block(sl);
    sl->setValue(position);
    sliderText(s)->setText(QString::number(position));
}

// A tag with no button leaves the selection unchanged; the group's signals are blocked while the
// button is checked.
void cusViewCtrl::selectTag(qv::WizardMatrix m, int tag) {
    if (QAbstractButton* b = matrix(m)->button(tag)) {
        const QSignalBlocker block(matrix(m));
        b->setChecked(true);
    }
}

// The label is plain text, so the model's string is shown exactly as given.
void cusViewCtrl::setManualText(const std::string& text) {
    txtManual->setText(QString::fromStdString(text));
}

// The model sets the caption of the button that switches between the chart page and the compact
// chart.
void cusViewCtrl::setResizeTitle(const std::string& text) {
    btnResize->setText(QString::fromStdString(text));
}
