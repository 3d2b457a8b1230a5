/*
 * Records which picture the wizard's picture view shows: a named resource (the chart pictures, the
 * intro picture or the CIE backdrop), a manual-page file built from a page number and product
 * code, or none. IsNeedUpDate is a read-and-clear flag, and drawRect places a picture in the
 * view's rectangle.
 */
#include "display/wizard/PictureViewModel.h"

#include "platform/AppFolders.h"

#include <cmath>
#include <cstdio>

namespace qv {

// Any other n returns false and leaves the source and picture as they were.
bool PictureViewModel::setImgView(int n) {
    const char* name = nullptr;
    switch (n) {
    case 1:
        name = kChartImageBig;
        break;
    case 2:
        name = kChartImageMid;
        break;
    case 3:
        name = kChartImageSmall;
        break;
    case 0:
    case -1:
        name = kIntroImage;
        break;
    default:
        return false;
    }
    m_source = Source::Named;
    m_picture = name;
    return true;
}

std::string PictureViewModel::manualPicturePath(int k, unsigned productCode) {
    // Pictures are numbered 001 ... 999 from the first page on.
    if (k < 0 || k > 998) {
        return {};
    }
    char name[32];
    // The product code is masked to 16 bits, so %04X writes at most four digits. Example: k 0,
    // code 0x1234 gives "/Data/1234/001.jpg"; k 998 gives 999.jpg.
    std::snprintf(name, sizeof name, "/Data/%04X/%03d.jpg", productCode & 0xFFFFu, k + 1);
    return resourceDir() + name;
}

void PictureViewModel::setImgViewManu(int k, unsigned productCode) {
    m_bManu = true;
    // The old picture is cleared first, so an out-of-range page leaves no picture; manual mode
    // stays on either way.
    releaseView();
    if (k == kManualNoPicture) {
        return;
    }
    std::string path = manualPicturePath(k, productCode);
    if (!path.empty()) {
        m_source = Source::File;
        m_picture = std::move(path);
    }
}

void PictureViewModel::releaseView() {
    m_source = Source::None;
    m_picture.clear();
}

void PictureViewModel::setImgCIEGraph() {
    m_source = Source::Named;
    m_picture = kCIEGraphImage;
}

// A second call answers false until setbNeedUpDate sets the flag again.
bool PictureViewModel::IsNeedUpDate() {
    const bool need = m_bNeedUpDate;
    m_bNeedUpDate = false;
    return need;
}

RectD PictureViewModel::drawRect(bool manual, double pictureW, double pictureH, const RectD& r) {
    if (!manual) {
        return r;
    }
    // Integer halves of the whole-point difference, as the layout of the manual pages expects.
    const double dx = std::trunc(std::trunc(r.width - pictureW) / 2.0);
    const double dy = std::trunc(std::trunc(r.height - pictureH) / 2.0);
    return {dx, dy, pictureW, pictureH};
}

} // namespace qv
