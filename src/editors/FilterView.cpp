/*
 * Builds the sharpening pane and keeps its three fields, three sliders and the document record in
 * step. A slider move writes its field, then UpdateViewData saves the fields into the record and
 * reloads everything from it, so field text and slider positions show what the record holds; typed
 * edits are bounded and passed to finishEdit. Slider positions are set with signals blocked, so
 * loading never re-enters OnHScroll. Wheel events are swallowed on the pane and, through the
 * installed event filter, on each slider.
 */
#include "editors/FilterView.h"

#include "editors/FieldNumber.h"
#include "editors/FieldText.h"
#include "editors/StageButtonRow.h"
#include "editors/FilterCurve.h"
#include "editors/TrimmingModel.h"
#include "platform/NumberText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

constexpr short kFilterStage = 6;
constexpr int kFilterPreviewBit = 0x40;

QString radiusText(double radius) { return QString::number(radius, 'f', 1); }


} // namespace

FilterView::FilterView(QWidget* parent) : StageViewOf(kFilterStage, kFilterPreviewBit, parent) {
    setObjectName("FilterView");
}

FilterView::~FilterView() = default;

double FilterView::SliderValueToEditValue(long s, double max, double min, long smax) {
    return qv::FilterCurve::SliderValueToEditValue(s, max, min, smax);
}

long FilterView::EditValueToSliderValue(double v, double max, double min, long smax) {
    return qv::FilterCurve::EditValueToSliderValue(v, max, min, smax);
}

void FilterView::setupControls() {
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Sharpening"), this);
    auto* grid = new QGridLayout(group);
    auto field = [group](const char* name) {
        auto* e = new QLineEdit(group);
        e->setObjectName(name);
        e->setFixedWidth(70);
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    // Each slider carries its SliderTag in a "tag" property, read back when its valueChanged is
    // connected, and has this view as event filter so eventFilter can drop its wheel events.
    auto slider = [this, group](const char* name, int tag) {
        auto* s = new QSlider(Qt::Horizontal, group);
        s->setObjectName(name);
        s->setRange(0, static_cast<int>(qv::FilterCurve::kSliderMax));
        s->setProperty("tag", tag);
        s->installEventFilter(this);
        return s;
    };
    m_EDRadius = field("m_EDRadius");
    m_EDAmount = field("m_EDAmount");
    m_EDThreshold = field("m_EDThreshold");
    m_SLRadius = slider("m_SLRadius", RadiusTag);
    m_SLAmount = slider("m_SLAmount", AmountTag);
    m_SLThreshold = slider("m_SLThreshold", ThresholdTag);
    auto* radiusLabel = new QLabel(tr("Radius:"), group);
    m_STAmount = new QLabel(tr("Amount:"), group);
    m_STAmount->setObjectName("m_STAmount");
    m_STThreshold = new QLabel(tr("Threshold:"), group);
    m_STThreshold->setObjectName("m_STThreshold");
    struct Row {
        QLabel* label;
        QSlider* slider;
        QLineEdit* field;
        QString unit;
    };
    // Each row puts label, slider, field and unit in columns 0 to 3; only column 1 stretches, so
    // the sliders take the extra width.
    const Row rows[] = {{radiusLabel, m_SLRadius, m_EDRadius, tr("pixels")},
                        {m_STAmount, m_SLAmount, m_EDAmount, tr("%")},
                        {m_STThreshold, m_SLThreshold, m_EDThreshold, tr("levels")}};
    int r = 0;
    for (const Row& row : rows) {
        grid->addWidget(row.label, r, 0);
        grid->addWidget(row.slider, r, 1);
        grid->addWidget(row.field, r, 2);
        grid->addWidget(new QLabel(row.unit, group), r, 3);
        ++r;
    }
    grid->setColumnStretch(1, 1);
    outer->addWidget(group);
    outer->addStretch();

    setPreviewBox(qv::addStageButtonRow(this, outer, [this] { OnBnClickedBtreset(); },
                                        [this] { OnBnClickedBtcancel(); }));

    connectField(m_EDRadius, [this] { OnEnChangeEDRadius(true); });
    connectField(m_EDAmount, [this] { OnEnChangeEDAmount(true); });
    connectField(m_EDThreshold, [this] { OnEnChangeEDThreshold(true); });
    for (QSlider* s : {m_SLRadius, m_SLAmount, m_SLThreshold}) {
        const int tag = s->property("tag").toInt();
        connect(s, &QSlider::valueChanged, this, [this, tag] { OnHScroll(tag); });
    }
}

void FilterView::setSliders(long radius, long amount, long threshold) {
    const long values[] = {radius, amount, threshold};
    QSlider* sliders[] = {m_SLRadius, m_SLAmount, m_SLThreshold};
    for (int i = 0; i < 3; ++i) {
        // Without the blocker each setValue would emit valueChanged, run OnHScroll and write the
        // record while it is being shown.
        const QSignalBlocker quiet(sliders[i]);
        sliders[i]->setValue(static_cast<int>(values[i]));
    }
}

// Amount and threshold only matter with a radius, so UpdateViewData turns them off when the
// record's Radius is 0; the radius controls stay enabled.
void FilterView::enableSharpening(bool on) {
    for (QWidget* w : {static_cast<QWidget*>(m_STAmount), static_cast<QWidget*>(m_EDAmount),
                       static_cast<QWidget*>(m_SLAmount), static_cast<QWidget*>(m_STThreshold),
                       static_cast<QWidget*>(m_EDThreshold),
                       static_cast<QWidget*>(m_SLThreshold)}) {
        w->setEnabled(on);
    }
}

void FilterView::UpdateViewData(bool save) {
    // The record is read first even when saving, so its members not shown in the pane keep their
    // values through SetFilterDocData.
    _FilterDocData d;
    doc().GetFilterDocData(d);
    if (save) {
        qv::FilterFields f;
        f.radius = qv::fieldDoubleOf(m_EDRadius);
        f.amount = qv::fieldLongOf(m_EDAmount);
        f.threshold = qv::fieldLongOf(m_EDThreshold);
        qv::FilterModel::readView(f, d);
        doc().SetFilterDocData(d);
        return;
    }
    const qv::FilterFields f = qv::FilterModel::showView(d);
    qv::setFieldText(m_EDRadius, radiusText(f.radius));
    qv::setFieldText(m_EDAmount, QString::number(f.amount));
    qv::setFieldText(m_EDThreshold, QString::number(f.threshold));
    const qv::FilterModel::Sliders s = qv::FilterModel::sliderPositions(d);
    setSliders(s.radius, s.amount, s.threshold);
    enableSharpening(d.Radius != 0);
    RedrawView();
}

void FilterView::OnHScroll(int tag) {
    // Each case takes the undo snapshot before its field changes; an unknown tag returns at
    // default without touching the record.
    switch (tag) {
    case RadiusTag:
        SetUndoDoc(m_pDoc.get());
        // The full curve value: reading it back truncates to tenths.
        qv::setFieldText(m_EDRadius, QString::fromStdString(qv::shortestDoubleText(
                                qv::FilterModel::radiusForSlider(m_SLRadius->value()))));
        break;
    case AmountTag:
        SetUndoDoc(m_pDoc.get());
        qv::setFieldText(m_EDAmount,
                QString::number(qv::FilterModel::amountForSlider(m_SLAmount->value())));
        break;
    case ThresholdTag:
        SetUndoDoc(m_pDoc.get());
        qv::setFieldText(m_EDThreshold, QString::number(m_SLThreshold->value()));
        break;
    default:
        return;
    }
    // The save and immediate reload put the record's value back in the field and move every slider
    // to that value's position, so field and slider never disagree.
    UpdateViewData(true);
    UpdateViewData(false);
    StopContinue();
    AutoPreview();
}

void FilterView::OnEnChangeEDRadius(bool hasSender) {
    // beginEdit decides whether the edit goes ahead; only a value that boundRadius moved is
    // written back, so text within limits is left as typed.
    if (!beginEdit(true, hasSender)) {
        return;
    }
    double radius = qv::fieldDoubleOf(m_EDRadius);
    if (qv::FilterModel::boundRadius(radius)) {
        qv::setFieldText(m_EDRadius, radiusText(radius));
    }
    finishEdit();
}

void FilterView::OnEnChangeEDAmount(bool hasSender) {
    if (!beginEdit(true, hasSender)) {
        return;
    }
    long amount = qv::fieldLongOf(m_EDAmount);
    if (qv::FilterModel::boundAmount(amount)) {
        qv::setFieldText(m_EDAmount, QString::number(amount));
    }
    finishEdit();
}

void FilterView::OnEnChangeEDThreshold(bool hasSender) {
    if (!beginEdit(true, hasSender)) {
        return;
    }
    long threshold = qv::fieldLongOf(m_EDThreshold);
    if (qv::FilterModel::boundThreshold(threshold)) {
        qv::setFieldText(m_EDThreshold, QString::number(threshold));
    }
    finishEdit();
}

// Fields and sliders are set first, then doc().Init() and UpdateViewData(false) replace them with
// whatever the record holds after Init.
void FilterView::OnBnClickedBtreset() {
    SetUndoDoc(m_pDoc.get());
    qv::setFieldText(m_EDRadius, "0.0");
    qv::setFieldText(m_EDAmount, "50");
    qv::setFieldText(m_EDThreshold, "0");
    setSliders(0, 50, 0);
    enableSharpening(false);
    doc().Init();
    UpdateViewData(false);
    AutoPreview();
}

// Accepting the event keeps the wheel from reaching the parent widget.
void FilterView::wheelEvent(QWheelEvent* event) { event->accept(); }

bool FilterView::eventFilter(QObject* watched, QEvent* event) {
    // Returning true drops wheel events on the three sliders, the only objects this filter is
    // installed on here, so the wheel never moves them.
    if (event->type() == QEvent::Wheel) {
        return true;
    }
    return StageViewOf::eventFilter(watched, event);
}
