#pragma once

#include "foundation/RectD.h"

#include <string>

// The wizard picture view's model: which picture it shows (a named resource picture or a
// model's manual-page picture), whether its page must give it a new preview, and where a
// picture lies in the view. No Qt: imgViewCtrl loads and paints what this names.
namespace qv {

// Names of the application's pictures the view can show (resourceDir()/Images).
inline constexpr const char* kChartImageBig = "ChartImage_big.tif";
inline constexpr const char* kChartImageMid = "ChartImage_mid.tif";
inline constexpr const char* kChartImageSmall = "ChartImage_small.tif";
inline constexpr const char* kIntroImage = "001.tif";
inline constexpr const char* kCIEGraphImage = "CIExyCtrl.bmp";
// setImgViewManu's page number that shows no picture.
inline constexpr int kManualNoPicture = -10;

class PictureViewModel {
public:
    enum class Source { None, Named, File };

    // The named picture of n: 1 big chart, 2 mid chart, 3 small chart, 0 and -1 the
    // introduction picture "001.tif"; any other n is ignored (false, nothing changed).
    bool setImgView(int n);
    // A manual-page picture: page k shows "%03d.jpg" of k + 1 from Data/"%04X" of the product
    // code in the resource folder; kManualNoPicture (and any k whose file number would not be
    // 1 ... 999) shows none. Manual mode is on either way.
    void setImgViewManu(int k, unsigned productCode);
    // No picture.
    void releaseView();
    // The named chart backdrop "CIExyCtrl.bmp".
    void setImgCIEGraph();

    Source source() const { return m_source; }
    // The picture's resource name (Source::Named) or file path (Source::File); empty for none.
    const std::string& picture() const { return m_picture; }
    bool isManual() const { return m_bManu; }

    void setbNeedUpDate(bool needUpDate) { m_bNeedUpDate = needUpDate; }
    // Answers the flag and clears it.
    bool IsNeedUpDate();

    // The path of manual page k's picture for a product code: resourceDir()/Data/%04X/%03d.jpg
    // of k + 1. Empty when k + 1 is outside 1 ... 999.
    static std::string manualPicturePath(int k, unsigned productCode);

    // Where a picture of pictureW x pictureH goes in the rectangle being drawn (y-up, origin at
    // its lower left): a manual-page picture at its own size with its origin at
    // (int(r.width - w) / 2, int(r.height - h) / 2), integer halves, so that it is centred and
    // cut at the edges when larger; any other picture scaled to fill r.
    static RectD drawRect(bool manual, double pictureW, double pictureH, const RectD& r);

private:
    Source m_source = Source::None;
    std::string m_picture;
    bool m_bManu = false;
    bool m_bNeedUpDate = false;
};

} // namespace qv
