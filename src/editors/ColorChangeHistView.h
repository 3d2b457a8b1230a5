#pragma once

#include "editors/ChannelHistogramModel.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

// A 256-bin histogram of one image channel drawn as bars in the channel's colours, on which a
// range of bins is selected by dragging (on the hue channel the range may wrap past the ends).
// It also shows a centre mark and a position mark. The delegate hears 2 when the button goes
// down (while dragging is allowed), 1 whenever a drag changes the range and 3 when the button
// comes up after a press.
class ColorChangeHistView : public QWidget {
    Q_OBJECT
public:
    explicit ColorChangeHistView(QWidget* parent = nullptr);

    // Copies the histogram and the channel and rebuilds the bar image.
    void Make(const std::vector<unsigned long>& hist, unsigned short channel);
    void SetSelectRange(short min, short max);
    void GetSelectRange(short* min, short* max) const;
    void SetCenterValue(short v);
    short GetCenterValue() const { return m_model.centerValue(); }
    void SetPos(short v);
    void setWindowEnabled(bool on) { m_model.setDraggingAllowed(on); }
    void setDraggingDelegate(std::function<void(int)> delegate) {
        histDraggingDelegate = std::move(delegate);
    }

    static unsigned long GetMaxValue(const std::vector<unsigned long>& hist) {
        return qv::ChannelHistogramModel::GetMaxValue(hist);
    }
    static RGBColor GetColor(int v, int channel) {
        return qv::ChannelHistogramModel::GetColor(v, channel);
    }
    static RGBColor GetHueColor(int v) { return qv::ChannelHistogramModel::GetHueColor(v); }

    const qv::ChannelHistogramModel& model() const { return m_model; }
    const QImage& barImage() const { return repCur; }
    // Redraws asked for since creation, so that callers can see that a repeated value costs none.
    int redrawCount() const { return m_redraws; }

    QSize sizeHint() const override { return {258, 64}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildImages();
    void redraw();
    void notify(int code);

    qv::ChannelHistogramModel m_model;
    QImage repCur;
    QImage repWhite;
    std::function<void(int)> histDraggingDelegate;
    int m_redraws = 0;
};
