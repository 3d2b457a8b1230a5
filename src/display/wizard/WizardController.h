/*
 * Declares the Qt dialog that is the wizard's window. The shell's calls and the button actions are
 * forwarded to the owned qv::WizardFlow, and the flow drives this dialog back through the
 * qv::WizardWindow overrides: pages, titles, buttons, preset controls, frames, questions and the
 * modal loop. The flow hands the options panel the new monitor list in makeMonitorInfo only when
 * setOptions has already been called. initWizard then blocks inside runModal until the flow calls
 * stopModal.
 */
#pragma once

#include "display/wizard/WizardFlow.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class cusViewCtrl;

// The display-adjustment wizard's window and controller. It owns the one monitor list (built
// at launch, lent to the options panel, the synchronisation and the pages) and runs the wizard
// modally: QDialog::exec answers 1 when the run finished and 0 when it was cancelled. The run's
// logic is qv::WizardFlow; this class is its window.
class WizardController : public QDialog, public qv::WizardWindow {
    Q_OBJECT
public:
    explicit WizardController(QWidget* parent = nullptr);
    ~WizardController() override;

    qv::WizardFlow& flow() { return *m_flow; }
    cusViewCtrl* pageHost() const { return cusViewCon; }

    // --- what the shell asks ---
    void setOptions(qv::WizardOptions* options) { m_flow->setOptions(options); }
    // Detaches the options panel and the pages from the monitor list before dropping it, so any
    // pointer obtained earlier from getMoitorInfo no longer points to a live list.
    void deleteMDisplayForTerminate() { m_flow->deleteMDisplayForTerminate(); }
    // A borrowed pointer; null until makeMonitorInfo builds the list and again after
    // deleteMDisplayForTerminate.
    CMultiDisplayMonitors* getMoitorInfo() const { return m_flow->getMoitorInfo(); }
    void setPSYN(qv::PictureModeSync* psyn) { m_flow->setPSYN(psyn); }
    // The thread is also handed to a list that already exists; a list built later receives it in
    // makeMonitorInfo.
    void setMonitorThread(std::shared_ptr<qv::MonitorThread> thread) {
        m_flow->setMonitorThread(std::move(thread));
    }
    bool makeMonitorInfo();
    int initWizard();
    void updataProfile();
    // True only while initWizard is inside its modal run, from just before runModal until the
    // pages are released afterwards.
    bool isWizardActive() const { return m_flow->isActive(); }

    // --- actions ---
    void OnNext();
    void OnBack();
    void OnCancel();
    void setInputTemp();
    void OnSkip();
    void OnDetailSet();
    void OnCIEZoomOut();
    void CIEResize(bool compact);
    // With isTemperature set, the picked xy is replaced by the chromaticity of that temperature's
    // white; a pair that is not finite never reaches the pages.
    void OnCieChartViewMouseAction(const _CIExy& xy, int temperature, bool isTemperature);

    QPushButton* backButton() const { return btnBack; }
    QPushButton* nextButton() const { return btnNext; }
    QPushButton* skipButton() const { return btnSkip; }
    QComboBox* presetList() const { return cmbColorPreset; }
    QLineEdit* presetField() const { return txtEditColorPreset; }
    QLabel* presetUnit() const { return m_presetUnit; }

    // --- qv::WizardWindow ---
    void showPage(qv::WizardPage page) override;
    void setTitle(const std::string& text) override;
    void setBackEnabled(bool on) override;
    void setNext(const std::string& title, std::optional<bool> enabled) override;
    void setSkipVisible(bool on) override;
    void showPresetControls(bool list, bool typed) override;
    void setPresetItems(const std::vector<std::string>& items) override;
    std::optional<std::string> selectedPreset() const override;
    std::string typedTemperature() const override;
    void setTypedTemperature(int kelvin) override;
    qv::WizardRect frame() const override;
    void placePage(qv::WizardPage page, const qv::WizardRect& viewFrame,
                   const qv::WizardRect& windowFrame, bool redisplay) override;
    void centre() override;
    // Answers the code given to stopModal: the flow passes 1 when a run finishes and 0 from a
    // confirmed cancel, and initWizard restores the monitor's start values only on 0.
    int runModal() override;
    void stopModal(int code) override;
    // The flow reads an answer of 0, the first button ("YES" in its yes/no lists), as consent.
    int ask(const std::string& text, const std::vector<std::string>& buttons) override;
    void alert(const std::string& text) override;

    // Escape and the window's close button ask as Cancel does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The controller logic this window serves; every shell call and action above goes through this
    // pointer.
    std::unique_ptr<qv::WizardFlow> m_flow;
    QWidget* mainView = nullptr;
    QStackedLayout* m_stack = nullptr;
    cusViewCtrl* cusViewCon = nullptr;
    QWidget* m_curView = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnSkip = nullptr;
    QPushButton* btnCancel = nullptr;
    QComboBox* cmbColorPreset = nullptr;
    QLineEdit* txtEditColorPreset = nullptr;
    QLabel* m_presetUnit = nullptr;
    QWidget* m_buttonRow = nullptr;
    bool m_compact = false;
    bool m_ending = false;
};
