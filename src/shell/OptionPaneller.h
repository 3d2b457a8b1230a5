#pragma once

#include "shell/ProfileListing.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ui {
class OptionPanel;
class rawPanel;
}

namespace qv {
class MonitorChoice;
class ShellController;
} // namespace qv

// The options panel: working-space and input profiles, the display's colour management, the
// first-run message, the display the program works on, the raw converter and raw extensions.
// Also writes the first-run defaults. GUI thread only.
class OptionPaneller : public QDialog {
    Q_OBJECT
public:
    explicit OptionPaneller(QWidget* parent = nullptr);
    ~OptionPaneller() override;

    void initProfileName();
    void exitProfileName();
    // Runs the panel modally; true when it ended with OK.
    bool showOptionPanel(qv::ShellController* controller);
    // The panel's values from the user defaults (the part of showOptionPanel before the modal
    // run).
    void loadPanelState();
    // fromButton: the panel's OK. Otherwise the first-run defaults.
    void OnBnClickedOk(bool fromButton);
    void OnCancel();
    void OnColorMode();
    void OnColorSelect();
    bool OKButtonCheck();
    void OnBnClickedBtinbrowse();
    void OnBnClickedBtwcsbrowse();
    void OnBnClickedBtdngconvbrowse();
    static bool checkDNGConverter(const std::string& path);
    static std::optional<std::string> getDNGVersion(const std::string& path);
    // The version is accepted when the number its first three characters form is 3.2 or more.
    static bool isAcceptedDNGVersion(const std::string& version);

    // The raw-extension editor over RawPluginPath, which is never created (so its table stays
    // empty and adding changes nothing); nothing opens the editor.
    void OnAddRaw();
    void OnDeleteRaw();
    void OnRawOK();
    void OnRawCansel();
    int numberOfRowsInTableView() const;
    std::string rawExtensionAt(int row) const;

    int OnSampling();
    void OnCombMode() {}
    void OnCombSelect() {}
    void OnDNGEdit() {}
    void OnBnClickedBteditrawext() {}
    void OnPopMonitorList() {}

    void setMonitor(qv::MonitorChoice* monitors) { m_pMDM = monitors; }
    void setPopupMonitorList();
    int selectPopupList(bool initial);
    bool IsDdcciEnable() const { return m_bDdcciEnable; }
    int getDispNum() const { return m_iDispNum; }

    bool addDesc(const std::string& description) { return m_listing.addDesc(description); }
    void addProfile(const std::string& path) { m_listing.addProfile(path); }
    const qv::ProfileListing& profiles() const { return m_listing; }
    // Lists the given files instead of the installed profiles (the same rules).
    void initProfileName(const std::vector<std::string>& paths);

    // Where an extracted profile was written: the private temporary folder's "space.icc" for
    // the input, "mode.icc" for the working space.
    static std::string extractedProfilePath(bool input);


private:
    int wcsMode() const;
    int inMode() const;
    void setWcsMode(int mode);
    void setInMode(int mode);
    void extractProfile(bool input);
    void fillProfilePopups();

    void reloadRawTable();

    std::unique_ptr<Ui::OptionPanel> ui;
    std::unique_ptr<Ui::rawPanel> rawUi;
    QDialog* rawPanel = nullptr;
    qv::ShellController* appCon = nullptr;
    qv::MonitorChoice* m_pMDM = nullptr;
    bool m_bDdcciEnable = false;
    int m_iDispNum = 0;
    qv::ProfileListing m_listing;
    // Never created, as the raw-extension list has always been: see the editor above.
    std::optional<std::vector<std::string>> RawPluginPath;
};
