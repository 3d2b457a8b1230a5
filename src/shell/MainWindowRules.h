#pragma once

#include "foundation/CRect.h"

#include <string>
#include <vector>

// The main window's rules that need no widget: what a drop becomes, the preview rate of a zoom
// choice, the readout's sampling square and its texts.
namespace qv {

struct DropPlan {
    enum class Kind {
        Nothing,  // nothing to do (nothing usable, nothing to report)
        LoadList, // one list file
        OpenOne,  // one file: classify, open and add it
        Enroll,   // accepted image paths (and rejected ones to report) for the enrolment job
        Reject,   // nothing accepted: report the rejected paths
    };
    Kind kind = Kind::Nothing;
    std::string path; // LoadList, OpenOne
    std::vector<std::string> accepted;
    std::vector<std::string> rejected;
};

// The marker between accepted and rejected paths in the enrolment job's array.
inline constexpr const char* kEnrollSeparator = "SEPARATOR";

// Sorts the dropped paths out. A folder's direct entries are taken in name order, so a drop
// enrols the same way on every file system.
DropPlan classifyDrop(const std::vector<std::string>& paths);

// Why a file was not added to the list.
enum class Refusal {
    Kind,       // not a JPEG or TIFF by its name
    Small,      // a picture under 50 pixels wide or high
    Unreadable, // named as one, but not a picture the program reads
};
Refusal refusalOf(const std::string& path);

// The lines that name refused files and say why, for the alert that counts them: the first
// `shown` names, then how many more there are.
std::string refusedFilesDetails(const std::vector<std::string>& paths, size_t shown = 5);

// The preview rate of a zoom pop-up index; 0 for an index without one.
double zoomRateForIndex(int index);

// The sampling square of the "Sampling" choice around an image point, cut to the image
// (origin-and-size form). False when the square misses the image.
bool samplingRect(double x, double y, int sampling, long imageWidth, long imageHeight,
                  CRect& out);

// The readout's text when no value is available (mode 1 to 6; empty otherwise).
std::string readoutBlankText(int mode);

// The readout's text for three values in a mode (RGB modes take 16-bit channels and show their
// high byte).
std::string readoutValueText(int mode, double a, double b, double c);

// Which stages the toolbar shows lit.
struct StageLightInput {
    bool imageReady = false;
    bool effective[8] = {}; // [1..7]
    int currentStage = 0;
    bool editingPane = false; // the current pane is a stage pane (not the list or the batch)
};
bool stageLit(const StageLightInput& in, int stage);

// "PreviewState": the bits of the stage panes whose preview box is off. previewOn is indexed
// raw development, chart, tone, colour, spot colour change, filter.
int previewStateBits(const bool previewOn[6]);

} // namespace qv
