#pragma once

#include "editors/SpotRangeRules.h"
#include "editors/StageView.h"
#include "engine/CProjectManage.h"
#include "engine/docs/CColorChangeDoc.h"

#include <QWidget>

#include <functional>
#include <memory>

class CColorConverter;
class CCIEXYZ;
class ColorChangeHistView;
class ColorChangeListView;
class ColorSearchDlg;
class ColorPatchCtrl;
class HendouCustomDlg;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class hbImageView;

// A stepper beside a field: one step up or down within its limits, no wrapping of its own.
class SpotStepper : public QWidget {
    Q_OBJECT
public:
    explicit SpotStepper(QWidget* parent = nullptr);
    void setRange(double min, double max);
    double value() const { return m_value; }
    void setValue(double v) { m_value = v; }
    // A click on an arrow: the value moves one step (held to the limits) and the action runs.
    void stepBy(int steps);
    void setAction(std::function<void()> action) { m_action = std::move(action); }

private:
    double m_value = 0.0;
    double m_min = 0.0;
    double m_max = 100.0;
    std::function<void()> m_action;
};

using ColorChangeViewBase = StageViewOf<CColorChangeDoc, &CProjectManage::SetColorChangeDoc>;

// The spot colour change pane: up to ten entries, each a source colour with lightness, chroma and
// hue ranges and a target colour, or in variation mode an effect coefficient and a batch range.
// The current entry's nine range values are edited in fields, steppers and on three channel
// histograms; entries are made by dropping a colour taken from the preview on a swatch.
class ColorChangeView : public ColorChangeViewBase {
    Q_OBJECT
public:
    static constexpr int kEntries = tagColorChangeDocData::kSlotCount;
    static constexpr short kStage = 5;
    static constexpr int kPreviewBit = 0x20;
    // Histogram channel codes: lightness, chroma, hue.
    static constexpr unsigned short kLumChannel = 6;
    static constexpr unsigned short kChromaChannel = 7;
    static constexpr unsigned short kHueChannel = 8;
    // Codes of OnWndMsg.
    static constexpr unsigned kCodeEffect = 0;
    static constexpr unsigned kCodeBatch = 1;
    static constexpr unsigned kCodeFrom = 3;
    static constexpr unsigned kCodeTo = 4;

    explicit ColorChangeView(QWidget* parent = nullptr);
    ~ColorChangeView() override;

    void setImageView(hbImageView* view) { imgView = view; }
    ColorSearchDlg* colorSearchDialog() const { return colorSearchDlg; }
    HendouCustomDlg* hendouDialog() const { return hendouCustomDlg; }

    // Pane protocol.
    void UpdateViewData(bool save) override;
    void PrepareToShow() override;
    void PrepareToHide(bool ok) override;
    void AutoPreview() override;

    // Entries.
    void OnVWActiveChange(short index);
    bool OnWndMsg(unsigned code, int index, double* value);
    void OnColorSearch(const CCIEXYZ* xyz);
    void OnBnClickedChkCheck(int tag);
    void OnBnClickedBtSet(int tag);
    void OnBnClickedBtSetting(int tag);
    void OnBnClickedBtdelete();
    void OnBnClickedBtreset() { resetCommon(); }
    void OnBnClickedBtok();
    void OnBnClickedBtcancel();
    void OnBnClickedCbeffectrange() { finishEdit(); }
    void OnCBRangeOnly() { finishEdit(); }
    void ElementAtSetActive(int index, bool active);
    void ElementAtEnableWindow(int index, bool enable);
    ColorChangeListView* GetSubListView(int index) const;
    QCheckBox* GetCheckBox(int index) const;
    QPushButton* GetInfoButton(int index) const;
    ColorPatchCtrl* GetFromPatch(int index) const;
    ColorPatchCtrl* GetToPatch(int index) const;
    QPushButton* GetSetButton(int index) const;

    // Range editing: fields (a view-sent call has no sender and takes no undo copy), steppers and
    // the histograms' notifications (1 drag, 2 press, 3 release).
    void OnEnChangeEdlumlow(bool hasSender = true) { onField(Lum, Low, hasSender); }
    void OnEnChangeEdlumcenter(bool hasSender = true) { onField(Lum, Center, hasSender); }
    void OnEnChangeEdlumhigh(bool hasSender = true) { onField(Lum, High, hasSender); }
    void OnEnChangeEdsatlow(bool hasSender = true) { onField(Chroma, Low, hasSender); }
    void OnEnChangeEdsatcenter(bool hasSender = true) { onField(Chroma, Center, hasSender); }
    void OnEnChangeEdsathigh(bool hasSender = true) { onField(Chroma, High, hasSender); }
    void OnEnChangeEdhuelow(bool hasSender = true) { onField(Hue, Low, hasSender); }
    void OnEnChangeEdhuecenter(bool hasSender = true) { onField(Hue, Center, hasSender); }
    void OnEnChangeEdhuehigh(bool hasSender = true) { onField(Hue, High, hasSender); }
    void OnBnClickedSPlumlow() { onStepper(Lum, Low); }
    void OnBnClickedSPlumcenter() { onStepper(Lum, Center); }
    void OnBnClickedSPlumhigh() { onStepper(Lum, High); }
    void OnBnClickedSPsatlow() { onStepper(Chroma, Low); }
    void OnBnClickedSPsatcenter() { onStepper(Chroma, Center); }
    void OnBnClickedSPsathigh() { onStepper(Chroma, High); }
    void OnBnClickedSPhuelow() { onStepper(Hue, Low); }
    void OnBnClickedSPhuecenter() { onStepper(Hue, Center); }
    void OnBnClickedSPhuehigh() { onStepper(Hue, High); }
    void OnHSTLum(int code) { onHistogram(Lum, code); }
    void OnHSTSat(int code) { onHistogram(Chroma, code); }
    void OnHSTHue(int code) { onHistogram(Hue, code); }

    // Colours taken from the preview. A click marks the colour on the histograms; with Ctrl it
    // widens the current entry's ranges to take it in, with Alt or Meta it narrows the hue range
    // (both held count as neither). A drop on a From swatch makes the entry from the colour and
    // the histogram peaks around it; on a To swatch it sets the target. dropPoint is in the
    // coordinates of the pane's window.
    void SetClickedLab(const CCIELab* lab, Qt::KeyboardModifiers modifiers);
    void SetDragAndDropLab(const CCIELab* lab, const CRect* rect, const int dropPoint[2]);

    short currentIndex() const { return m_CurrentIndex; }
    QLineEdit* field(qv::spot::Channel c, qv::spot::End e) const {
        return m_ED[static_cast<int>(c)][static_cast<int>(e)];
    }
    SpotStepper* stepper(qv::spot::Channel c, qv::spot::End e) const {
        return m_SP[static_cast<int>(c)][static_cast<int>(e)];
    }
    ColorChangeHistView* histogram(qv::spot::Channel c) const { return m_HST[static_cast<int>(c)]; }
    QCheckBox* effectRangeBox() const { return m_CBEffectRange; }
    QCheckBox* rangeOnlyBox() const { return m_CBRangeOnly; }
    QPushButton* deleteButton() const { return m_BTDelete; }

protected:
    void setupControls() override;

private:
    static constexpr qv::spot::Channel Lum = qv::spot::Channel::Lum;
    static constexpr qv::spot::Channel Chroma = qv::spot::Channel::Chroma;
    static constexpr qv::spot::Channel Hue = qv::spot::Channel::Hue;
    static constexpr qv::spot::End Low = qv::spot::End::Low;
    static constexpr qv::spot::End Center = qv::spot::End::Center;
    static constexpr qv::spot::End High = qv::spot::End::High;

    void onField(qv::spot::Channel c, qv::spot::End e, bool hasSender);
    void onStepper(qv::spot::Channel c, qv::spot::End e);
    void onHistogram(qv::spot::Channel c, int code);
    void runColorSearch(int index);

    bool hasCurrent() const { return m_CurrentIndex >= 0 && m_CurrentIndex < kEntries; }
    double fieldValue(qv::spot::Channel c, qv::spot::End e) const;
    void setFieldValue(qv::spot::Channel c, qv::spot::End e, double v);
    void setFieldText(qv::spot::Channel c, qv::spot::End e, const std::string& text);
    // The stored value of one of the current entry's nine, before a handler changes it.
    double storedValue(qv::spot::Channel c, qv::spot::End e) const;
    // Clears the current entry's variation data (its measured rectangle) in the document.
    void clearVariationData();
    // The converter's white, or D65 without one.
    CCIEXYZ whitePoint() const;
    RGBColor displayRGB(const CCIELCh& lch) const;
    bool converterReady() const;
    void showChromaHistogram(short lumLow, short lumHigh, short hueLow, short hueHigh);
    void makeZeroHistograms();
    void applyFieldChange(qv::spot::Channel c, const qv::spot::FieldChange& change,
                          CColorChangeDoc& before);

    QLineEdit* m_ED[3][3] = {};
    SpotStepper* m_SP[3][3] = {};
    ColorChangeHistView* m_HST[3] = {};
    QWidget* m_STSubView = nullptr;
    QCheckBox* m_CBEffectRange = nullptr;
    QCheckBox* m_CBRangeOnly = nullptr;
    QPushButton* m_BTDelete = nullptr;
    hbImageView* imgView = nullptr;
    ColorSearchDlg* colorSearchDlg = nullptr;
    HendouCustomDlg* hendouCustomDlg = nullptr;
    ColorChangeListView* m_ColorChangeSub[kEntries] = {};
    QScrollArea* m_ScrollView = nullptr;
    QCheckBox* m_CheckCCSub[kEntries] = {};
    QPushButton* m_ButtonCCSub_Info[kEntries] = {};
    QPushButton* m_ButtonCCSub_Set[kEntries] = {};
    ColorPatchCtrl* m_From[kEntries] = {};
    ColorPatchCtrl* m_To[kEntries] = {};
    std::unique_ptr<CColorChangeDoc> m_pCSCAfterDoc;
    char m_fRangeOnly = 0;
    char m_fEffectRange = 0;
    short m_CurrentIndex = 0;
    // Minimum and maximum of each of the nine values, by channel and end; only the low ends'
    // minima and the high ends' maxima are read (a Ctrl-click widening a range).
    double m_bound[3][3][2] = {};
    // Whether the press of the histogram drag now running was reported (and took the undo copy
    // that an invalid release returns to).
    bool m_pressReported[3] = {};
};
