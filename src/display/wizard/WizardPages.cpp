/*
 * Runs the pages of a monitor white-adjustment wizard. serchView maps the page counter m_iViewCnt
 * to a page and prepares its pictures and sliders, and the On* handlers write brightness,
 * contrast, colour presets and RGB gains to the monitor through m_pMDM. Without DDC, the pages
 * instead step through the settings of an IniFileReader chosen by product. Previews are chart
 * images taken through their embedded ICC profile into the converter's XYZ, optionally shifted by
 * a Bradford adaptation, and written back as display RGB. The owning unique_ptr slots, m_shown and
 * m_prefCurImageEx must agree, so each image goes through forget before its slot is reset. Gain
 * maxima, initial gains and the recorded brightness, contrast, temperature or gains are read on
 * entry to a page, and later writes and resets depend on them.
 */
#include "display/wizard/WizardPages.h"

#include "display/PrimaryMatrix.h"
#include "engine/CColorConverter.h"
#include "engine/CColorProfile.h"
#include "foundation/CCIEYxy.h"
#include "foundation/CGammaTable.h"
#include "foundation/CRGBMatrix.h"
#include "foundation/NumberConv.h"
#include "imagefiles/CImageEx.h"
#include "platform/AppFolders.h"
#include "platform/Sleeper.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace qv {

namespace {

// Control codes passed to GetValue to read a maximum and current value together.
constexpr unsigned char kBrightness = 0x10;
constexpr unsigned char kContrast = 0x12;
// Indexed by channel in the same red, green, blue order that readGain and writeGain use.
constexpr unsigned char kGainCodes[3] = {0x16, 0x18, 0x1A};

// Keys under which closeCIEPage stores the chosen chart point; readers test only the x key and
// take its presence to mean both are set.
constexpr const char* kCurCIExKey = "CurCIEx";
constexpr const char* kCurCIEyKey = "CurCIEy";
// Stored chromaticities are whole ten-thousandths.
constexpr double kCIEScale = 10000.0;

// The tabulated whites of CCIEXYZ::GetXYZFromTemp.
constexpr int kD50 = 5003;
constexpr int kD65 = 6504;

// makeImageEx accepts kinds 1 to 3 and loads kChartNames[kind - 1], so kNeutralKind loads the mid
// chart and kGridKind the small one.
constexpr const char* kChartNames[] = {"ChartImage_big.tif", "ChartImage_mid.tif",
                                       "ChartImage_small.tif"};
constexpr int kNeutralKind = 2;
constexpr int kGridKind = 3;

// Waits of the sequences, in milliseconds.
constexpr long kWaitGain = 200;
constexpr long kWaitPreset = 500;
constexpr long kWaitSync = 100;
constexpr long kWaitFactoryReset = 3000;
constexpr long kWaitDravick = 5000;
constexpr long kWaitBrightnessEnd = 500;

// Maker-control values written at the end of the page-1 set-up.
constexpr unsigned short kMakerBorrak = 5;
constexpr unsigned short kMakerDravick = 1;
constexpr unsigned short kMakerOther = 2;

// In contrast mode, slider positions below kContrastSteps drive contrast and the positions above
// them drive brightness, offset by kContrastSteps.
constexpr int kContrastSteps = 5;
constexpr int kBrightnessStepsWithContrast = 15;

// Bradford cone response.
constexpr double kBradford[9] = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135,
                                 0.0367, 0.0389, -0.0685, 1.0296};

// Takes the tabulated XYZ of a colour temperature through Yxy and keeps only the chromaticity
// (indices 1 and 2; index 0 is Y).
_CIExy xyOfTemp(int kelvin) {
    const CCIEYxy v(CCIEXYZ::GetXYZFromTemp(kelvin));
    return {v[1], v[2]};
}

// Builds a white of luminance Y = 100 at the given chromaticity.
CCIEXYZ xyzAt100(const _CIExy& xy) {
    return CCIEYxy(100.0, xy.x, xy.y).GetCIEXYZ();
}

// A slider position from a value and the value of one step: 0 when the step is 0 (a maximum
// of 0, or one the monitor did not give), never outside the slider.
int stepsOf(unsigned short value, double step) {
    // The negated test also sends a NaN step to 0. Example: value 40 with a step of 4 gives
    // position 10, which is then clamped to [0, kSliderMax].
    if (!(step > 0) || !std::isfinite(step)) {
        return 0;
    }
    return std::clamp(clampToInt<int>(value / step), 0, WizardPages::kSliderMax);
}

// Clamps to the unsigned short range through clampToInt before a value is written to the monitor.
unsigned short controlValue(double v) { return clampToInt<unsigned short>(v); }

// Inverts a row-major 3×3 matrix as its adjugate over its determinant. It fails without writing
// out when the determinant is zero or not finite.
bool invert3(const double m[9], double out[9]) {
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (det == 0 || !std::isfinite(det)) {
        return false;
    }
    out[0] = (m[4] * m[8] - m[5] * m[7]) / det;
    out[1] = (m[2] * m[7] - m[1] * m[8]) / det;
    out[2] = (m[1] * m[5] - m[2] * m[4]) / det;
    out[3] = (m[5] * m[6] - m[3] * m[8]) / det;
    out[4] = (m[0] * m[8] - m[2] * m[6]) / det;
    out[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    out[6] = (m[3] * m[7] - m[4] * m[6]) / det;
    out[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    out[8] = (m[0] * m[4] - m[1] * m[3]) / det;
    return true;
}

// Row-major product a·b. out must not alias a or b, because elements are written while the inputs
// are still being read.
void mul3(const double a[9], const double b[9], double out[9]) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
        }
    }
}

} // namespace

// Channel 0 is red and 1 is green; any other channel falls through to blue.
bool readGain(CMultiDisplayMonitors& m, int channel, unsigned short& value) {
    switch (channel) {
    case 0: return m.GetRGain(value);
    case 1: return m.GetGGain(value);
    default: return m.GetBGain(value);
    }
}

bool writeGain(CMultiDisplayMonitors& m, int channel, unsigned short value) {
    switch (channel) {
    case 0: return m.SetRGain(value);
    case 1: return m.SetGGain(value);
    default: return m.SetBGain(value);
    }
}

// Gives the unit chromaticity step of each surrounding grid picture. For example, kView6_4 gives
// (+1, +1). Any other id, the centre picture included, gives (0, 0).
void gridOffset(int pictureId, int& dx, int& dy) {
    struct Offset {
        int id, dx, dy;
    };
    static constexpr Offset kOffsets[] = {
        {kView6_2, -1, 1}, {kView6_3, 0, 1},   {kView6_4, 1, 1},   {kView6_5, 1, 0},
        {kView6_6, 1, -1}, {kView6_7, 0, -1},  {kView6_8, -1, -1}, {kView6_9, -1, 0},
    };
    dx = dy = 0;
    for (const Offset& o : kOffsets) {
        if (o.id == pictureId) {
            dx = o.dx;
            dy = o.dy;
        }
    }
}

// Von Kries adaptation in Bradford cone space: A = B⁻¹ · diag(d/s) · B, where s and d are the cone
// responses of the two whites. XYZ seen under src is mapped to its look under dst. Equal whites
// give the identity. A zero or zero-over-zero cone ratio yields inf or NaN, which the final
// finiteness check turns into failure.
bool chartAdaptation(const CCIEXYZ& src, const CCIEXYZ& dst, double a[9]) {
    double s[3], d[3];
    for (int i = 0; i < 3; ++i) {
        s[i] = kBradford[i * 3] * src[0] + kBradford[i * 3 + 1] * src[1] + kBradford[i * 3 + 2] * src[2];
        d[i] = kBradford[i * 3] * dst[0] + kBradford[i * 3 + 1] * dst[1] + kBradford[i * 3 + 2] * dst[2];
    }
    double inv[9];
    if (!invert3(kBradford, inv)) {
        return false;
    }
    double scaled[9];
    for (int i = 0; i < 3; ++i) {
        const double k = d[i] / s[i];
        for (int j = 0; j < 3; ++j) {
            scaled[i * 3 + j] = k * kBradford[i * 3 + j];
        }
    }
    mul3(inv, scaled, a);
    for (int i = 0; i < 9; ++i) {
        if (!std::isfinite(a[i])) {
            return false;
        }
    }
    return true;
}

WizardPages::WizardPages(WizardPagesHost* host) : m_host(host) {}

WizardPages::~WizardPages() = default;

// Blocks the calling thread; the monitor sequences below depend on these pauses between DDC
// writes.
void WizardPages::wait(long ms) const { Sleeper::instance()->sleepMilliseconds(ms); }

// Uses injected defaults when present, else the standard store.
UserDefaults& WizardPages::defaults() const {
    return m_pDefaults ? *m_pDefaults : UserDefaults::standard();
}

// Returns null when no widgets are attached, so every caller tests the result.
WizardPictureView* WizardPages::view(int id) const {
    return m_pWidgets ? m_pWidgets->picture(id) : nullptr;
}

WizardPicker* WizardPages::chartPicker() const {
    return m_pWidgets ? m_pWidgets->picker(0) : nullptr;
}

// The tag is stored before the widget is updated, so page logic reading m_tag works without
// widgets.
void WizardPages::selectTag(WizardMatrix m, int tag) {
    m_tag[index(m)] = tag;
    if (m_pWidgets) {
        m_pWidgets->selectTag(m, tag);
    }
}

void WizardPages::showSlider(WizardSlider s, int position) {
    m_slider[index(s)] = position;
    if (m_pWidgets) {
        m_pWidgets->setSlider(s, position);
    }
}

// m_shown records the image only so that forget can find it later; it does not own it.
void WizardPages::show(int id, CImageEx* image) {
    m_shown[id] = image;
    if (WizardPictureView* v = view(id)) {
        v->setImageEx(image);
    }
}

// Must be called before the owner of an image frees it. It clears the preferred-image pointer and
// blanks every view still showing the image. A null image returns at once.
void WizardPages::forget(const CImageEx* image) {
    if (!image) {
        return;
    }
    if (m_prefCurImageEx == image) {
        m_prefCurImageEx = nullptr;
    }
    for (int id = 0; id < kPictureCount; ++id) {
        if (m_shown[id] == image) {
            show(id, nullptr);
        }
    }
}

// Grid pictures sit in m_pImageEx6 at pictureId - kView6_2; ids outside kView6_2..kView6_9 give
// null.
const CImageEx* WizardPages::gridPicture(int pictureId) const {
    if (pictureId < kView6_2 || pictureId > kView6_9) {
        return nullptr;
    }
    return m_pImageEx6[pictureId - kView6_2].get();
}

// Source white for every preview: the 6504 K white at Y = 100.
CCIEXYZ WizardPages::d65() const { return xyzAt100(xyOfTemp(kD65)); }

// ---------------------------------------------------------------------------------------------
// Sent by the controller

void WizardPages::SetDdcEnable(bool ddc, int productID) {
    // Without DDC, a new reader is built for the product and the host is told its step count. With
    // DDC, any earlier reader is left in place.
    m_bDdcEnable = ddc;
    if (!ddc) {
        m_pIniFileReader = std::make_unique<IniFileReader>(productID, m_strDataFolder);
        if (m_host) m_host->setMaxCount(m_pIniFileReader->countOfSetting());
    }
}

// Deltas and the contrast maximum are placeholders until updataSliderPos reads the monitor again.
void WizardPages::setUseContrast(bool on) {
    m_bUseContrast = on;
    m_deltaBrightness = 1.0;
    m_deltaContrast = 1.0;
    m_maxContrast = 0;
}

// Returns to the start of a run. Direct tag 0 makes page 5 the chart page, and clearing m_bEasy
// makes page 1 initialize the display again.
void WizardPages::initWnd() {
    m_bEasy = false;
    selectTag(WizardMatrix::Direct, 0);
    selectTag(WizardMatrix::AdjustV4, 1);
    selectTag(WizardMatrix::AdjustV8, 1);
    if (m_bDdcEnable) {
        setNeedUpDateView();
    }
    // Whatever a previous run left is gone with it.
    releseImageEx6_x();
    // Each slot is forgotten before it is reset, so no view keeps a pointer to a freed image.
    for (auto* slot : {&m_pImageEx5000K, &m_pImageEx6500K, &m_pImageExCur}) {
        forget(slot->get());
        slot->reset();
    }
    m_prefCurImageEx = nullptr;
    m_bGainAdjust = false;
    m_bInitDisplay = false;
    // Values of an earlier run belong to that run's monitor state.
    m_recorded = {};
    m_chartGains = {};
    m_picGains = {};
    m_bBrightnessRead = m_bContrastRead = false;
}

void WizardPages::setTextTitle(bool inputTemperature) {
    if (m_pWidgets) {
        m_pWidgets->setManualText(localizedString(inputTemperature ? "ManualMode_Finish_InputTemp"
                                                                   : "ManualMode_Finish"));
    }
}

// Flags the pages that show m_prefCurImageEx so their next visit shows it again.
void WizardPages::setNeedUpDateView() {
    for (int id : {kView1, kView2, kView3, kView5_1, kView7}) {
        if (WizardPictureView* v = view(id)) {
            v->setbNeedUpDate(true);
        }
    }
}

// With DDC, leaving page 5 stores the chart point before the counter moves on.
WizardPage WizardPages::nextView() {
    if (m_bDdcEnable && m_iViewCnt == 5) {
        closeCIEPage();
    }
    ++m_iViewCnt;
    return serchView();
}

// There is no lower bound here; with DDC, a count below 0 reaches the default case and gives None.
WizardPage WizardPages::backView() {
    --m_iViewCnt;
    return serchView();
}

// The old image is forgotten before the slot is replaced. The neutral chart is rendered with equal
// whites and no adaptation.
void WizardPages::renderNeutralInto(std::unique_ptr<CImageEx>& slot) {
    forget(slot.get());
    slot = makeImageEx(kNeutralKind, converter(), d65(), d65(), false);
}

// Maps m_iViewCnt to a page and prepares it; without DDC, every count goes to the manual page.
WizardPage WizardPages::serchView() {
    if (!m_bDdcEnable) {
        DDCDisableSerchView();
        return m_pIniFileReader ? WizardPage::customViewManual : WizardPage::None;
    }
    auto needs = [this](int id) {
        WizardPictureView* v = view(id);
        return v && v->IsNeedUpDate();
    };
    switch (m_iViewCnt) {
    case 0:
        if (WizardPictureView* v = view(kView)) v->setImgView(0);
        return WizardPage::customView;
    case 1:
        // Runs only on the first visit of a run. m_bEasy is set after changeWhiteColorWithTag,
        // because with it already set that call's nilSender guard would return early.
        if (!m_bEasy) {
            initializeDisplay();
            selectTag(WizardMatrix::SelectWhite, 0);
            changeWhiteColorWithTag(true, 0);
            m_bEasy = true;
        }
        if (needs(kView1)) {
            if (!m_prefCurImageEx) {
                renderNeutralInto(m_pImageEx5000K);
                m_prefCurImageEx = m_pImageEx5000K.get();
            }
            show(kView1, m_prefCurImageEx);
        }
        return WizardPage::customView1;
    case 2:
        updataSliderPos(WizardSlider::V3);
        if (needs(kView2)) show(kView2, m_prefCurImageEx);
        return WizardPage::customView2;
    case 3:
        initFinishDialog();
        if (needs(kView3)) {
            // A neutral preview is rendered only when neither a preferred image nor a current one
            // exists.
            if (!m_prefCurImageEx && !m_pImageExCur) {
                renderNeutralInto(m_pImageExCur);
                m_prefCurImageEx = m_pImageExCur.get();
            }
            show(kView3, m_prefCurImageEx);
        }
        return WizardPage::customView3;
    case 4:
        if (WizardPictureView* v = view(kView4_1)) v->setImgView(0);
        if (WizardPictureView* v = view(kView4_2)) v->setImgView(0);
        return WizardPage::customView4;
    case 5:
        // Direct tag non-zero picks the picture grid page; tag 0 picks the chart page.
        if (m_tag[index(WizardMatrix::Direct)] != 0) {
            initPicDialog();
            updataSliderPos(WizardSlider::V7);
            m_xyCenter = xyOfTemp(kD65);
            UpdateImages();
            return WizardPage::customView6;
        }
        initCIEDialog();
        setBtnText();
        updataSliderPos(WizardSlider::V6s);
        SetCIExyOrgValue();
        if (needs(kView5_1)) {
            if (!m_prefCurImageEx && !m_pImageExCur) {
                renderNeutralInto(m_pImageExCur);
                m_prefCurImageEx = m_pImageExCur.get();
            }
            show(kView5_1, m_prefCurImageEx);
        }
        return WizardPage::customView5_Out;
    case 6:
        initFinishDialog();
        if (needs(kView7)) show(kView7, m_prefCurImageEx);
        return WizardPage::customView7;
    default:
        return WizardPage::None;
    }
}

// Count n is clamped at 0. At k == n the view receives -10 instead of a step index, and the text
// is left as it was. Otherwise the step image is shown with the text of entry k + 1, or empty text
// when the reader has none.
void WizardPages::DDCDisableSerchView() {
    if (!m_pIniFileReader) {
        return;
    }
    const int n = std::max(0, m_pIniFileReader->countOfSetting());
    const int k = m_iViewCnt;
    const unsigned product = static_cast<unsigned>(m_pIniFileReader->productID());
    WizardPictureView* v = view(kViewManual);
    if (k == n) {
        if (v) v->setImgViewManu(-10, product);
        return;
    }
    if (v) v->setImgViewManu(k, product);
    if (m_pWidgets) {
        m_pWidgets->setManualText(m_pIniFileReader->textAtIndex(k + 1).value_or(std::string()));
    }
}

// Read-and-clear: reports whether the enlarged view was on, then turns it off.
bool WizardPages::bIsResize() {
    const bool was = m_bReSize;
    m_bReSize = false;
    return was;
}

// Small chart with slider V6s, showing image 2 in the kView5_1 view.
WizardPage WizardPages::getView5() {
    updataSliderPos(WizardSlider::V6s);
    if (WizardPictureView* v = view(kView5_1)) v->setImgView(2);
    return WizardPage::customView5_Out;
}

WizardPage WizardPages::getCIEOut() {
    updataSliderPos(WizardSlider::V6s);
    return WizardPage::customView5_Out;
}

// The enlarged chart uses slider V6b; the small one uses V6s.
WizardPage WizardPages::getCIEUp() {
    updataSliderPos(WizardSlider::V6b);
    return WizardPage::customView5_Up;
}

// Releases the manual-step views kViewManu1..kViewManu9, then all previews, each forgotten before
// it is freed.
void WizardPages::releseWhenClose() {
    for (int id = kViewManu1; id <= kViewManu9; ++id) {
        if (WizardPictureView* v = view(id)) v->releaseView();
    }
    releseImageEx6_x();
    for (auto* slot : {&m_pImageEx5000K, &m_pImageEx6500K, &m_pImageExCur}) {
        forget(slot->get());
        slot->reset();
    }
    m_prefCurImageEx = nullptr;
}

void WizardPages::releseImageEx6_x() {
    for (auto& slot : m_pImageEx6) {
        forget(slot.get());
        slot.reset();
    }
}

// ---------------------------------------------------------------------------------------------
// Page 1

void WizardPages::initializeDisplay() {
    // QZL418AB monitors, or no monitor at all, get no writes but still count as initialized.
    // Dravick restores luminance and contrast; families other than Borrak get a factory reset.
    // Analog non-Borrak monitors also run auto setup. Maker control is written last: 5 for Borrak,
    // 1 for Dravick, 2 for others. For others, contrast is first set to half its maximum (a
    // maximum of 100 gives 50).
    if (!isFamily(MonitorFamily::QZL418AB) && m_pMDM) {
        const bool dravick = isFamily(MonitorFamily::Dravick);
        const bool borrak = isFamily(MonitorFamily::Borrak);
        auto write = [this](OperationItem item, unsigned short v) { m_pMDM->SetCurValue(item, v); };
        if (dravick) {
            write(OP_RESTORE_LUMINANCE_CONTRAST, 1);
            wait(kWaitDravick);
        } else if (!borrak) {
            write(OP_FACTORY_RESET, 1);
            wait(kWaitFactoryReset);
        }
        if (isFamily(MonitorFamily::AnalogInput) && !borrak) {
            write(OP_AUTO_SETUP, 1);
            wait(dravick ? kWaitDravick : kWaitFactoryReset);
        }
        unsigned short v = kMakerOther;
        if (borrak) {
            v = kMakerBorrak;
        } else if (dravick) {
            v = kMakerDravick;
        } else {
            unsigned short max = 0, current = 0;
            // Half of a maximum the monitor never gave would be contrast 0: a black screen.
            if (m_pMDM->GetValue(kContrast, max, current)) {
                m_pMDM->SetContrast(static_cast<unsigned short>(max / 2));
            }
        }
        write(OP_MAKER_CONTROL, v);
    }
    m_bInitDisplay = true;
}

void WizardPages::OnMtxSelectWhite(int tag) {
    m_tag[index(WizardMatrix::SelectWhite)] = tag;
    changeWhiteColorWithTag(false, tag);
}

// Calls without a sender are ignored once page 1 is set up, and all calls are ignored before the
// display is initialized. Tag 0 selects the 5000 K preset, any other tag the 6500 K one. Gain
// adjustment is cleared, the host is synced twice around waits, the preset's neutral preview is
// rendered once and preferred, and the grid previews are dropped so UpdateImages renders them
// again.
void WizardPages::changeWhiteColorWithTag(bool nilSender, int tag) {
    if ((nilSender && m_bEasy) || !m_bInitDisplay) {
        return;
    }
    const bool d65White = tag != 0;
    if (m_pMDM) {
        m_pMDM->SetColorSelectValue(d65White ? kPreset6500K : kPreset5000K);
    }
    m_bGainAdjust = false;
    if (m_host) m_host->setPSYNChangedFlag();
    wait(kWaitSync);
    if (m_host) m_host->onPSYN();
    std::unique_ptr<CImageEx>& slot = d65White ? m_pImageEx6500K : m_pImageEx5000K;
    if (!slot) {
        renderNeutralInto(slot);
    }
    m_prefCurImageEx = slot.get();
    releseImageEx6_x();
    wait(kWaitSync);
    if (m_host) m_host->onPSYN();
}

// ---------------------------------------------------------------------------------------------
// Brightness sliders

void WizardPages::updataSliderPos(WizardSlider slider) {
    // Without contrast, the slider spans brightness 0..bMax. With contrast, e.g. bMax 60 and cMax
    // 100 give a brightness step of 4, a contrast maximum of 50 and a contrast step of 10. Then c
    // = 30, b = 0 gives position 3 with brightness forced to 0, and b = 20 gives position 10 with
    // contrast forced to 50. A failed read leaves a maximum of 0, so its step is 0 and the
    // position is 0.
    unsigned short bMax = 0, b = 0;
    m_bBrightnessRead = m_pMDM && m_pMDM->GetValue(kBrightness, bMax, b);
    int p = 0;
    if (!m_bUseContrast) {
        m_deltaBrightness = bMax / double(kSliderMax);
        p = stepsOf(b, m_deltaBrightness);
    } else {
        unsigned short cMax = 0, c = 0;
        m_bContrastRead = m_pMDM && m_pMDM->GetValue(kContrast, cMax, c);
        m_maxContrast = static_cast<unsigned short>(cMax / 2);
        m_deltaBrightness = bMax / double(kBrightnessStepsWithContrast);
        m_deltaContrast = m_maxContrast / double(kContrastSteps);
        if (c < m_maxContrast && b == 0) {
            // Capped below kContrastSteps, because that position and higher belong to brightness.
            p = std::min(stepsOf(c, m_deltaContrast), kContrastSteps - 1);
            if (m_bBrightnessRead) m_pMDM->SetBrightness(0);
        } else {
            p = std::min(stepsOf(b, m_deltaBrightness) + kContrastSteps, kSliderMax);
            // A contrast the monitor did not give is not forced on it.
            if (m_bContrastRead) m_pMDM->SetContrast(m_maxContrast);
        }
    }
    showSlider(slider, p);
}

void WizardPages::OnSlBright(WizardSlider slider, int position) { setBright(slider, position); }

// Inverse of updataSliderPos, using its deltas. With the example steps, position 3 writes contrast
// 30 and brightness 0, and position 8 writes brightness (8 - 5) × 4 = 12 and contrast 50. A
// control whose value was not read on the last update is not written.
void WizardPages::setBright(WizardSlider slider, int position) {
    const int p = std::clamp(position, 0, kSliderMax);
    // Steps from maxima that were not read would write 0: nothing is written then.
    if (m_pMDM) {
        if (!m_bUseContrast) {
            if (m_bBrightnessRead) m_pMDM->SetBrightness(controlValue(p * m_deltaBrightness));
        } else if (p < kContrastSteps) {
            if (m_bContrastRead) m_pMDM->SetContrast(controlValue(p * m_deltaContrast));
            if (m_bBrightnessRead) m_pMDM->SetBrightness(0);
        } else {
            if (m_bBrightnessRead) {
                m_pMDM->SetBrightness(controlValue((p - kContrastSteps) * m_deltaBrightness));
            }
            if (m_bContrastRead) m_pMDM->SetContrast(m_maxContrast);
        }
    }
    showSlider(slider, p);
}

// ---------------------------------------------------------------------------------------------
// End pages

void WizardPages::writeUserPreset() {
    // Callers check m_pMDM first. Selects the user preset and waits, so the gain writes that
    // follow apply to it.
    const unsigned short user = kPresetUser;
    m_pMDM->SetColorTemperature(user);
    wait(kWaitPreset);
}

// Records the state that SetDisplayAdjust replays: brightness and contrast, plus the three gains
// after a gain adjustment, or else the colour temperature. A failed read leaves that field as
// before; initWnd empties them all at the start of a run.
void WizardPages::initFinishDialog() {
    if (!m_pMDM) {
        return;
    }
    unsigned short v = 0;
    if (m_pMDM->GetBrightness(v)) m_recorded.brightness = v;
    wait(kWaitGain);
    if (m_pMDM->GetContrast(v)) m_recorded.contrast = v;
    if (m_bGainAdjust) {
        if (isUserPreset()) writeUserPreset();
        for (int i = 0; i < 3; ++i) {
            if (readGain(*m_pMDM, i, v)) m_recorded.gain[i] = v;
            wait(kWaitGain);
        }
    } else if (m_pMDM->GetColorTemperature(v)) {
        m_recorded.temperature = v;
    }
}

// Writes only the recorded fields: gains under the user preset or the temperature, then contrast,
// a pause, and brightness last.
void WizardPages::SetDisplayAdjust() {
    if (!m_pMDM) {
        return;
    }
    if (m_bGainAdjust) {
        if (isUserPreset()) writeUserPreset();
        writeGains(m_recorded.gain);
    } else if (m_recorded.temperature) {
        m_pMDM->SetColorTemperature(*m_recorded.temperature);
    }
    if (m_recorded.contrast) m_pMDM->SetContrast(*m_recorded.contrast);
    wait(kWaitGain);
    if (m_recorded.brightness) m_pMDM->SetBrightness(*m_recorded.brightness);
    wait(kWaitBrightnessEnd);
}

// A non-zero tag replays the adjusted state; tag 0 asks the host to restore the initial display.
void WizardPages::OnMtxAdjustBeforeAfter(WizardMatrix matrix, int tag) {
    m_tag[index(matrix)] = tag;
    if (tag != 0) {
        SetDisplayAdjust();
    } else {
        if (m_host) m_host->SetDisplayInit();
    }
}

// ---------------------------------------------------------------------------------------------
// Gains

void WizardPages::readGains(GainSet& set) {
    // A channel whose read fails keeps its earlier maximum and initial value, which are empty
    // after initWnd.
    for (int i = 0; i < 3; ++i) {
        unsigned short max = 0, current = 0;
        if (m_pMDM->GetValue(kGainCodes[i], max, current)) {
            set.max[i] = max;
            set.initial[i] = current;
        }
        wait(kWaitGain);
    }
}

// An empty entry is skipped, but the pause is still taken, so the timing stays the same.
void WizardPages::writeGains(const std::array<std::optional<unsigned short>, 3>& gains) {
    for (int i = 0; i < 3; ++i) {
        if (gains[i]) writeGain(*m_pMDM, i, *gains[i]);
        wait(kWaitGain);
    }
}

// Only for monitors reporting IsColorTempBugDisplay: writes the current brightness back after
// gains change.
void WizardPages::rewriteBrightness() {
    if (!m_pMDM->IsColorTempBugDisplay()) {
        return;
    }
    unsigned short b = 0;
    // A brightness the monitor did not give is not written back.
    if (m_pMDM->GetBrightness(b)) {
        m_pMDM->SetBrightness(b);
    }
}

// Asks the monitor for the gains that reach xy within the read maxima and caps each at its
// maximum. For example, maxima 255/255/255 and answers 260/240/230 write 255/240/230. On success,
// m_bGainAdjust makes the finish page record gains instead of a temperature. Non-finite targets,
// missing maxima or fewer than three answers write nothing.
void WizardPages::applyGains(const _CIExy& xy, const GainSet& set) {
    if (!m_pMDM || !std::isfinite(xy.x) || !std::isfinite(xy.y)) {
        return;
    }
    // Without all three maxima (a monitor that does not know a gain answers 0) every gain
    // would be capped at 0: a black screen.
    for (const auto& max : set.max) {
        if (!max || *max == 0) {
            return;
        }
    }
    const std::vector<unsigned short> maxima{*set.max[0], *set.max[1], *set.max[2]};
    std::vector<unsigned short> gains;
    if (!m_pMDM->GetDisplayRGBGainDefault(xy, gains, 0, maxima) || gains.size() < 3) {
        return;
    }
    std::array<std::optional<unsigned short>, 3> write;
    for (int i = 0; i < 3; ++i) {
        write[i] = std::min(gains[i], maxima[i]);
    }
    writeGains(write);
    rewriteBrightness();
    m_bGainAdjust = true;
}

// Chart clicks are bounded by the maxima read on the chart page; picture clicks use those read on
// the picture page.
void WizardPages::setCIExyClickedValue(const _CIExy& xy) { applyGains(xy, m_chartGains); }

void WizardPages::setPicClickedValue(const _CIExy& xy) { applyGains(xy, m_picGains); }

// ---------------------------------------------------------------------------------------------
// The chart page

void WizardPages::initCIEDialog() {
    // The stored point is in ten-thousandths, so 3000 becomes 0.3. Without a stored key, the
    // picker starts at (0, 0). The user preset is selected before the chart's gain maxima and
    // initial gains are read.
    if (WizardPicker* picker = chartPicker()) {
        _CIExy cur{0, 0};
        if (defaults().contains(kCurCIExKey)) {
            cur = {defaults().getInt(kCurCIExKey, 0) / kCIEScale,
                   defaults().getInt(kCurCIEyKey, 0) / kCIEScale};
        }
        picker->SetCurValue(cur);
    }
    if (!m_pMDM) {
        return;
    }
    if (isUserPreset()) writeUserPreset();
    readGains(m_chartGains);
}

// The stored point becomes the origin only when a chart page was closed before and m_bEasy is
// false; if it is then missing, nothing changes. Otherwise the origin is D50 when the host reports
// the 5000 K preset, and D65 for any other preset or with no host.
void WizardPages::SetCIExyOrgValue() {
    _CIExy org;
    if (m_bSetCIExy && !m_bEasy) {
        if (!defaults().contains(kCurCIExKey)) {
            return;
        }
        org = {defaults().getInt(kCurCIExKey, 0) / kCIEScale,
               defaults().getInt(kCurCIEyKey, 0) / kCIEScale};
    } else {
        org = xyOfTemp(m_host && m_host->GetCurColorTemperature() == kPreset5000K ? kD50 : kD65);
    }
    if (WizardPicker* picker = chartPicker()) {
        picker->SetOrgValue(org);
        picker->ResetCurValue();
    }
}

// Marks the chart as visited even when nothing can be stored. A finite point is scaled by 10000
// and converted with clampToInt.
void WizardPages::closeCIEPage() {
    m_bSetCIExy = true;
    WizardPicker* picker = chartPicker();
    if (!picker) {
        return;
    }
    const _CIExy xy = picker->GetCurValue();
    if (!std::isfinite(xy.x) || !std::isfinite(xy.y)) {
        return;
    }
    defaults().setInt(kCurCIExKey, clampToInt<int>(xy.x * kCIEScale));
    defaults().setInt(kCurCIEyKey, clampToInt<int>(xy.y * kCIEScale));
}

// Toggles the enlarged chart and returns the new state for the caller to act on.
bool WizardPages::OnCIEZoomUp() {
    m_bReSize = !m_bReSize;
    setBtnText();
    return m_bReSize;
}

void WizardPages::setBtnText() {
    if (m_pWidgets) {
        m_pWidgets->setResizeTitle(
            localizedString(m_bReSize ? "CIEGraph_Return" : "CIEGraph_Display"));
    }
}

// Proceeds only when askYesNo returns 0. It restores the gains read on entering the chart page and
// marks the gains as adjusted, so the finish page records them. The picker is then reset to its
// origin.
void WizardPages::OnResetV6_s() {
    if (!m_host || m_host->askYesNo("Reset_ColorAdjust") != 0 || !m_pMDM) {
        return;
    }
    writeGains(m_chartGains.initial);
    rewriteBrightness();
    m_bGainAdjust = true;
    SetCIExyOrgValue();
    if (WizardPicker* picker = chartPicker()) {
        picker->ResetCurValue();
    }
}

// ---------------------------------------------------------------------------------------------
// The picture page

void WizardPages::initPicDialog() {
    // The grid is centred on D65 whether or not a monitor is present.
    m_xyCenter = xyOfTemp(kD65);
    if (!m_pMDM) {
        return;
    }
    if (isUserPreset()) writeUserPreset();
    readGains(m_picGains);
}

// Renders each grid slot once, simulating the centre white moved by its offset times kDelta;
// kView6_5 at (1, 0), for example, moves x up by kDelta. Filled slots are shown as they are until
// they are released. The centre view shows the preferred neutral image, which is rendered if none
// exists.
void WizardPages::UpdateImages() {
    CColorConverter* pm = converter();
    const CCIEXYZ src = d65();
    for (int id = kView6_2; id <= kView6_9; ++id) {
        std::unique_ptr<CImageEx>& slot = m_pImageEx6[id - kView6_2];
        if (!slot) {
            int dx = 0, dy = 0;
            gridOffset(id, dx, dy);
            // The simulated white keeps the source's luminance: at Y = 0 the adaptation would
            // scale every colour to black.
            const CCIEXYZ dst =
                xyzAt100({m_xyCenter.x + dx * kDelta, m_xyCenter.y + dy * kDelta});
            slot = makeImageEx(kGridKind, pm, src, dst, true);
        }
        show(id, slot.get());
    }
    if (!m_pImageExCur && !m_prefCurImageEx) {
        renderNeutralInto(m_pImageExCur);
        m_prefCurImageEx = m_pImageExCur.get();
    }
    show(kView6_1, m_prefCurImageEx);
}

// Steps the centre one kDelta in the clicked picture's direction, clamped to the allowed
// chromaticity range, then asks the monitor for gains at the new centre. The centre picture has
// offset (0, 0), so it applies the current centre again.
void WizardPages::onChageGain(int pictureId) {
    int dx = 0, dy = 0;
    gridOffset(pictureId, dx, dy);
    m_xyCenter.x = std::clamp(m_xyCenter.x + dx * kDelta, kCIExyMinValue.x, kCIExyMaxValue.x);
    m_xyCenter.y = std::clamp(m_xyCenter.y + dy * kDelta, kCIExyMinValue.y, kCIExyMaxValue.y);
    setPicClickedValue(m_xyCenter);
}

// The grid centre returns to D65 even with no monitor; with one, the gains read on entering the
// picture page are written back.
void WizardPages::OnResetV7() {
    if (!m_host || m_host->askYesNo("Reset_ColorAdjust") != 0) {
        return;
    }
    m_xyCenter = xyOfTemp(kD65);
    if (!m_pMDM) {
        return;
    }
    writeGains(m_picGains.initial);
    rewriteBrightness();
    m_bGainAdjust = true;
}

// ---------------------------------------------------------------------------------------------
// Previews

std::unique_ptr<CImageEx> WizardPages::makeImageEx(int kind, CColorConverter* pm,
                                                   const CCIEXYZ& src, const CCIEXYZ& dst,
                                                   bool adapt) const {
    // Returns null at the first failing step: bad kind or converter, missing file, load error, no
    // embedded ICC profile, or no linearization table or RGB-to-XYZ matrix. Charts come from
    // m_strChartFolder, or from the resources' Images folder when that is empty.
    if (kind < 1 || kind > 3 || !pm) {
        return nullptr;
    }
    const std::string folder =
        m_strChartFolder.empty() ? resourceDir() + "/Images" : m_strChartFolder;
    const std::string path = folder + "/" + kChartNames[kind - 1];
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return nullptr;
    }
    auto image = std::make_unique<CImageEx>();
    if (image->Load(path.c_str()) != 0) {
        return nullptr;
    }
    std::vector<unsigned char> icc;
    CColorProfile profile;
    if (!CImageEx::ExtractProfile(path.c_str(), icc) || icc.empty() ||
        !profile.Creat(icc.data(), icc.size(), path)) {
        return nullptr;
    }
    CRGBGammaTable toLinear;
    CStdMatrix m;
    // The chart's colours in the converter's own XYZ, whose white is the working space's: a
    // neutral of the chart stays neutral whatever that white is.
    if (!profile.GetNonlinearToLinearTable(toLinear) || !pm->GetRGBtoWorkingXYZMatrix(profile, m)) {
        return nullptr;
    }
    const CRGBMatrix toXYZ(m);
    // Identity until adaptation replaces it; it is applied only when adapt is set.
    double a[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (adapt) {
        // The shift from src to dst is one seen against src; the colours sit against the
        // working white, so they are taken to src, shifted and brought back.
        const CCIEXYZ white = pm->GetWhitePoint();
        double toSrc[9], shift[9], fromSrc[9], partial[9];
        if (!chartAdaptation(white, src, toSrc) || !chartAdaptation(src, dst, shift) ||
            !chartAdaptation(src, white, fromSrc)) {
            return nullptr;
        }
        mul3(shift, toSrc, partial);
        // Matrices act right to left, so a pixel is first taken to src, then shifted to dst, then
        // brought back against the working white.
        mul3(fromSrc, partial, a);
    }
    CRect bounds;
    image->GetBounds(bounds);
    const long width = bounds.right - bounds.left;
    const long height = bounds.bottom - bounds.top;
    // A negative width gives an empty row, so no pixel is touched.
    std::vector<RGBColor> row(static_cast<size_t>(std::max(0L, width)));
    std::vector<CCIEXYZ> xyz(row.size());
    toLinear.Lock();
    // Each row is linearized, taken to XYZ, adapted if asked, converted to display RGB and written
    // back in place; the table stays locked for the whole loop.
    for (long y = 0; y < height; ++y) {
        image->GetLine(y, row.data(), 0, width);
        toLinear.Convert(row.data(), row.size());
        toXYZ.RGB_TO_XYZ(row.data(), xyz.data(), static_cast<unsigned long>(width));
        if (adapt) {
            for (CCIEXYZ& v : xyz) {
                const double X = v[0], Y = v[1], Z = v[2];
                v[0] = a[0] * X + a[1] * Y + a[2] * Z;
                v[1] = a[3] * X + a[4] * Y + a[5] * Z;
                v[2] = a[6] * X + a[7] * Y + a[8] * Z;
            }
        }
        pm->ConvertXYZtoDPRGB(xyz.data(), row.data(), static_cast<unsigned long>(width));
        image->SetLine(y, row.data(), 0, width);
    }
    toLinear.Unlock();
    return image;
}

} // namespace qv
