#pragma once

#include "engine/docs/CTrimmingDoc.h"

#include <string>
#include <string_view>

namespace qv {

// "%.2f" in the C locale.
std::string twoDecimals(double value);

// The three custom crop ratios, kept in the user defaults as "TRIM-CUST-W1" … "TRIM-CUST-H3".
struct TrimCustomRatios {
    static constexpr int kMin = 1;
    static constexpr int kMax = 1000;
    int width[3] = {1, 1, 1};
    int height[3] = {1, 1, 1};

    // A stored value outside what the ratio dialog accepts counts as 1: a 0 would divide by
    // zero when the ratio is applied.
    static int sane(int v) { return v >= kMin && v <= kMax ? v : 1; }
    void readDefaults();
    void writeDefaults() const;
};

// What the trimming pane's fields hold, as numbers.
struct TrimmingFields {
    long posX = 0;
    long posY = 0;
    long width = 0;
    long height = 0;
    int ratioType = 10;
    int sizeMode = 0; // 0 pixels, 1 millimetres
    long pixelWidth = 0;
    long pixelHeight = 0;
    double mmWidth = 0.0;
    double mmHeight = 0.0;
    long dpi = 300;
    bool ratioFix = true;

    friend bool operator==(const TrimmingFields&, const TrimmingFields&) = default;
};

// Answers of the custom-ratio dialog's check.
enum class HVRatioCheck { Ok, ValueError, RatioError };

// The rules of the trimming editor over its document: ratios, the largest crop of a ratio,
// the field rules of the crop and the output size, and the conversions between the fields and
// the document. Geometry is in image pixels, y downwards from the first row.
class TrimmingModel {
public:
    static constexpr int kFreeType = 10;
    static constexpr int kImageType = 11;
    static constexpr int kFirstCustomType = 12;
    static constexpr int kLastCustomType = 14;

    TrimmingModel(CTrimmingDoc& doc, TrimCustomRatios& customs) : m_doc(doc), m_customs(customs) {}

    // The ratio of a type; false for the free type and unknown types (outputs untouched then,
    // except for the fixed ratios' table).
    bool GetRatio(long type, long imageW, long imageH, long& w, long& h) const;
    // The largest crop of rw : rh that fits W × H, centred.
    void CalcMaxLayout(long W, long H, long rw, long rh, long& x, long& y, long& w,
                       long& h) const;
    // The other side of a crop for the document's ratio type.
    long CalcTrimmingWidth(long height) const;
    long CalcTrimmingHeight(long width) const;

    // Resolution used to convert between pixels and millimetres, held to what the document
    // accepts so that a loaded 0 divides nothing.
    long boundedDPI() const;
    long boundedDPI(long dpi) const;
    double pixelToMM(long pixels) const;

    // Ratio type change on the document (the new type is already stored).
    void applyRatioType();
    // Field rules: each takes the fields, bounds the edited one (and what follows from it)
    // and answers the fields to show before the view is read.
    void cropPosX(TrimmingFields& f) const;
    void cropPosY(TrimmingFields& f) const;
    void cropWidth(TrimmingFields& f) const;
    void cropHeight(TrimmingFields& f) const;
    void sizePixelWidth(TrimmingFields& f) const;
    void sizePixelHeight(TrimmingFields& f) const;
    void sizeMMWidth(TrimmingFields& f) const;
    void sizeMMHeight(TrimmingFields& f) const;
    void sizeDPI(TrimmingFields& f) const;
    void ratioFixTicked(TrimmingFields& f) const;
    // The output size fields from a crop rectangle (origin and size), as the drag handle sets.
    void sizeFromRect(TrimmingFields& f, double width, double height) const;

    // Fields into the document; true when the crop size or the resolution changed (the
    // steppers' ranges follow then).
    bool readView(const TrimmingFields& f);
    // The document into fields.
    TrimmingFields showView() const;

    static HVRatioCheck checkHVRatio(long width, long height);

private:
    // The crop side that goes with the given one under the document's ratio type.
    long otherSide(long side, bool widthFromHeight) const;
    // The output size fields become the crop's size.
    void outputFollowsCrop(TrimmingFields& f) const;

    CTrimmingDoc& m_doc;
    TrimCustomRatios& m_customs;
};

} // namespace qv
