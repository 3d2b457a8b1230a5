#pragma once

#include "editors/StageView.h"
#include "engine/CProjectManage.h"
#include "engine/docs/CDNGParamDoc.h"
#include "foundation/CCIEXYZ.h"
#include "foundation/RGBColor.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

class MultiSlider;
class QLabel;
class QLineEdit;
class QToolButton;

// Four histograms of the raw image (red, green, blue, lightness) as coloured bands from the
// top, with markers for a clicked pixel and the bin under the pointer reported as a number.
class PhenoHistView : public QWidget {
    Q_OBJECT
public:
    explicit PhenoHistView(QWidget* parent = nullptr);

    // Builds the picture for the view's present size.
    void MakeRGBL(const std::vector<unsigned long>& r, const std::vector<unsigned long>& g,
                  const std::vector<unsigned long>& b, const std::vector<unsigned long>& l);
    // Hides the markers without a redraw.
    void ClearRGBPos() { m_fDispRGBPos = 0; }
    void SetRGBLPos(unsigned char red, unsigned char green, unsigned char blue, unsigned char l);
    // Turns on the pointer readout.
    void setMouseEvent();
    // Receives the bin under the pointer, 0 ... 255.
    void setPhenoViewer(std::function<void(int)> viewer) { phenoViewer = std::move(viewer); }

    bool markersShown() const { return m_fDispRGBPos != 0; }
    const QImage& picture() const { return m_pGraph; }
    QSize sizeHint() const override { return {256, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void DrawRGBPos(QPainter& painter, int x, int y0, int y1);
    // Markers count y upward from the bottom edge; this is the one place that flips.
    double flipY(double y) const { return height() - y; }

    std::function<void(int)> phenoViewer;
    QImage m_pGraph;
    std::vector<unsigned long> m_hist[4];
    char m_fDispRGBPos = 0;
    unsigned char m_RPos = 0;
    unsigned char m_GPos = 0;
    unsigned char m_BPos = 0;
    unsigned char m_YPos = 0;
};

// The raw development pane: colour temperature, tint, exposure and shadow, each as a field, step
// buttons and a slider, with the raw image's histograms. The As-shot flag shows the camera's
// own temperature and tint until any control is used.
class DNGParamView : public StageViewOf<CDNGParamDoc, &CProjectManage::SetDNGParamDoc> {
    Q_OBJECT
public:
    explicit DNGParamView(QWidget* parent = nullptr);
    ~DNGParamView() override;

    void UpdateViewData(bool save) override;
    void AutoPreview() override;
    void OnPreview(bool preview) override;

    void OnBnClickedBtcancel() { cancelCommon(); }
    void OnBnClickedBtreset() { resetCommon(); }

    // Slider reports: the positions and the thumb (-1 on release).
    void OnMSLTemperature(std::vector<int>* positions, int index);
    void OnMSLTint(std::vector<int>* positions, int index);
    void OnMSLExposure(std::vector<int>* positions, int index);
    void OnMSLShadow(std::vector<int>* positions, int index);

    // Field actions; hasSender is false when a step button calls them.
    void OnEnChangeEDTemperature(bool hasSender = true);
    void OnEnChangeEDTint(bool hasSender = true);
    void OnEnChangeEDExposure(bool hasSender = true);
    void OnEnChangeEDShadow(bool hasSender = true);

    void incTempButton() { stepTemperature(1); }
    void decTempButton() { stepTemperature(-1); }
    void incDistanceButton() { stepTint(1); }
    void decDistanceButton() { stepTint(-1); }
    void incExpoButton() { stepExposure(1); }
    void decExpoButton() { stepExposure(-1); }
    void incBlackButton() { stepShadow(1); }
    void decBlackButton() { stepShadow(-1); }

    void UpdateHistogram();
    // A pixel picked on the image: working-space RGB and its L*.
    void SetClickedWSRGBL(const RGBColor* rgb, double lab);
    // A white picked on the image; the raw development takes none.
    void SetWhiteXYZ(const CCIEXYZ* xyz) { (void)xyz; }

    bool asShotShown() const { return m_fAsShot != 0; }
    bool isDragging() const { return bDragging != 0; }

    QLineEdit* m_EDShadow = nullptr;
    QLineEdit* m_EDExposure = nullptr;
    QLineEdit* m_EDTint = nullptr;
    QLineEdit* m_EDTemperature = nullptr;
    MultiSlider* m_MSLTemperature = nullptr;
    MultiSlider* m_MSLTint = nullptr;
    MultiSlider* m_MSLExposure = nullptr;
    MultiSlider* m_MSLShadow = nullptr;
    PhenoHistView* m_HST = nullptr;
    QLabel* m_STXPos = nullptr;

protected:
    void setupControls() override;
    void prepareExtras() override;

private:
    enum class Slider { Temperature, Tint, Exposure, Shadow };
    void onSlider(Slider which, int index);
    void stepTemperature(int direction);
    void stepTint(int direction);
    void stepExposure(int direction);
    void stepShadow(int direction);
    void showSliders(int temperature, int tint, int exposure, int shadow);

    char m_fAsShot = 1;
    char bDragging = 0;
};
