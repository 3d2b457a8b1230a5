#pragma once

#include "display/wizard/WizardPages.h"

#include <QWidget>

#include <array>
#include <map>
#include <memory>

class CIExyCtrl;
class QButtonGroup;
class QLabel;
class QPushButton;
class QSlider;
class WizardController;
class imgViewCtrl;

// The wizard's page host: every page view of both paths with its controls. What a page does
// when it is shown and what its controls do is qv::WizardPages; this widget builds the pages,
// shows what the model says and forwards the controls' actions to it (and the few that belong
// to the controller to the controller).
class cusViewCtrl : public QWidget, public qv::WizardPageWidgets {
    Q_OBJECT
public:
    explicit cusViewCtrl(QWidget* parent = nullptr);
    ~cusViewCtrl() override;

    void setController(WizardController* controller);
    qv::WizardPages& pages() { return *m_pages; }
    // The page's view; null for WizardPage::None.
    QWidget* pageView(qv::WizardPage page) const;
    // Gives the four brightness sliders their range and ticks.
    void setSliderValue();

    imgViewCtrl* pictureView(int id) const { return m_views[static_cast<size_t>(id)]; }
    CIExyCtrl* chart(int which) const { return which == 0 ? _view5_2 : _view5_3; }
    QSlider* slider(qv::WizardSlider s) const { return m_sliders[static_cast<size_t>(s)]; }
    QLabel* sliderText(qv::WizardSlider s) const { return m_sliderTexts[static_cast<size_t>(s)]; }
    QButtonGroup* matrix(qv::WizardMatrix m) const { return m_matrices[static_cast<size_t>(m)]; }
    QWidget* chartBox() const { return boxCIE; }
    // The manual path's last page: the row under its text that holds the temperature choice.
    QWidget* presetRow() const { return m_presetRow; }
    QLabel* manualText() const { return txtManual; }

    // --- qv::WizardPageWidgets ---
    qv::WizardPictureView* picture(int id) override;
    qv::WizardPicker* picker(int which) override;
    void setSlider(qv::WizardSlider slider, int position) override;
    void selectTag(qv::WizardMatrix matrix, int tag) override;
    void setManualText(const std::string& text) override;
    void setResizeTitle(const std::string& text) override;

private:
    class PictureAdapter;
    class PickerAdapter;

    void buildPages();
    QWidget* makePage(qv::WizardPage page, const char* name);
    imgViewCtrl* makePicture(int id, const char* name, QWidget* parent);
    QSlider* makeSlider(qv::WizardSlider s, const char* name, const char* textName, QWidget* parent,
                        QLabel*& text);
    QButtonGroup* makeMatrix(qv::WizardMatrix m, const char* name, QWidget* parent,
                             std::initializer_list<QString> titles);
    // Runs a step that talks to the monitor with the wait cursor.
    template <typename F>
    void busy(F&& f);

    WizardController* wizardCon = nullptr;
    std::unique_ptr<qv::WizardPages> m_pages;
    std::map<qv::WizardPage, QWidget*> m_pageViews;
    std::array<imgViewCtrl*, qv::kPictureCount> m_views{};
    std::array<std::unique_ptr<PictureAdapter>, qv::kPictureCount> m_pictureAdapters;
    std::array<std::unique_ptr<PickerAdapter>, 2> m_pickerAdapters;
    std::array<QSlider*, 4> m_sliders{};
    std::array<QLabel*, 4> m_sliderTexts{};
    std::array<QButtonGroup*, 4> m_matrices{};
    CIExyCtrl* _view5_2 = nullptr;
    CIExyCtrl* _view5_3 = nullptr;
    QLabel* txtManual = nullptr;
    QPushButton* btnResize = nullptr;
    QWidget* boxCIE = nullptr;
    QWidget* m_presetRow = nullptr;
};
