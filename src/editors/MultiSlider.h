#pragma once

#include "editors/MultiSliderModel.h"

#include <QWidget>

#include <vector>

// A horizontal or vertical slider with any number of thumbs on one integer scale over a ramp,
// grey or hue background. A click moves the nearest thumb to the pointer, a drag moves it on, and
// every move and the release (index -1) are reported with the whole position list.
class MultiSlider : public QWidget {
    Q_OBJECT
public:
    using MoveReport = qv::MultiSliderModel::MoveReport;

    explicit MultiSlider(QWidget* parent = nullptr);

    // A hue background (mode 6) builds its scale from the slider's size at this moment.
    void Init(const std::vector<int>* positions, int min, int max, bool vert, int mode);
    void SetPos(int index, int pos, bool refresh);
    int GetPos(int index) const { return m_model.GetPos(index); }
    void SetPosV(const std::vector<int>* positions);
    void setEnableSlider(bool enable);
    void setDraggingDelegate(MoveReport report) { m_model.setDraggingDelegate(std::move(report)); }
    void MakeLChScale(std::vector<RGBColor>* scale) const { m_model.MakeLChScale(scale); }
    static void GetLChColor(double hue, RGBColor* color) {
        qv::MultiSliderModel::GetLChColor(hue, color);
    }

    const qv::MultiSliderModel& model() const { return m_model; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The model counts y upward from the bottom edge; this is the one place that flips.
    QPointF toModel(const QPointF& p) const;
    QRectF fromModel(double x, double y, double w, double h) const;

    qv::MultiSliderModel m_model;
};
