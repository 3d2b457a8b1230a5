#pragma once

#include "editors/StageView.h"
#include "engine/CProjectManage.h"
#include "engine/docs/CFilterDoc.h"

class QLabel;
class QLineEdit;
class QSlider;

// The sharpening stage's pane: radius, amount and threshold of the unsharp mask, each as a
// field and a slider. The radius and amount sliders run along a fourth-power curve so that the
// small values get most of the track. The noise settings of the document are carried along.
class FilterView : public StageViewOf<CFilterDoc, &CProjectManage::SetFilterDoc> {
    Q_OBJECT
public:
    enum SliderTag { RadiusTag = 0, AmountTag = 1, ThresholdTag = 2 };

    explicit FilterView(QWidget* parent = nullptr);
    ~FilterView() override;

    static double SliderValueToEditValue(long s, double max, double min, long smax);
    static long EditValueToSliderValue(double v, double max, double min, long smax);

    void UpdateViewData(bool save) override;

    // A slider moved: the sender's tag says which.
    void OnHScroll(int tag);
    void OnEnChangeEDRadius(bool hasSender = true);
    void OnEnChangeEDAmount(bool hasSender = true);
    void OnEnChangeEDThreshold(bool hasSender = true);
    void OnBnClickedBtreset();
    void OnBnClickedBtcancel() { cancelCommon(); }

    QLineEdit* m_EDAmount = nullptr;
    QLineEdit* m_EDRadius = nullptr;
    QLineEdit* m_EDThreshold = nullptr;
    QSlider* m_SLAmount = nullptr;
    QSlider* m_SLRadius = nullptr;
    QSlider* m_SLThreshold = nullptr;
    QLabel* m_STAmount = nullptr;
    QLabel* m_STThreshold = nullptr;

protected:
    void setupControls() override;
    // The pane ignores the scroll wheel, over its sliders too.
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enableSharpening(bool on);
    void setSliders(long radius, long amount, long threshold);
};
