/*
 * Decision helpers for the main window that touch only the file system, the image checks and the
 * string table. classifyDrop turns dropped paths into a DropPlan, using CheckExt to split image
 * names from other regular files. refusalOf and refusedFilesDetails explain why a file was turned
 * away. The remaining functions map a zoom index to a preview rate, a sampling choice to a clipped
 * pixel square, readout modes to text, and stage state to toolbar lights and preview bits.
 */
#include "shell/MainWindowRules.h"

#include "imagefiles/CImageEx.h"
#include "foundation/NumberConv.h"
#include "platform/StringTable.h"
#include "platform/codec/ImageCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace qv {

namespace {

bool isFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool existsAsFile(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec) && !fs::is_directory(path, ec);
}

// The list takes pictures of at least this many pixels a side.
constexpr int kMinListedSide = 50;

bool hiddenName(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    return !name.empty() && name[0] == '.';
}

// Paths that pass CheckExt are accepted. Otherwise only visible regular files are rejected for
// reporting, so dot files, folders and vanished paths drop out silently.
void sortOut(const std::vector<std::string>& paths, DropPlan& plan) {
    for (const std::string& p : paths) {
        if (CImageEx::CheckExt(p.c_str())) {
            plan.accepted.push_back(p);
        } else if (!hiddenName(p) && existsAsFile(p)) {
            plan.rejected.push_back(p);
        }
    }
}

} // namespace

DropPlan classifyDrop(const std::vector<std::string>& paths) {
    DropPlan plan;
    // A lone folder is read one level deep. An iteration error ends the loop early, and the
    // entries gathered so far are still used.
    if (paths.size() == 1 && isFolder(paths[0])) {
        std::vector<std::string> entries;
        std::error_code ec;
        for (fs::directory_iterator it(paths[0], ec), end; !ec && it != end; it.increment(ec)) {
            entries.push_back(it->path().string());
        }
        std::sort(entries.begin(), entries.end());
        sortOut(entries, plan);
    } else if (paths.size() == 1) {
        // Exactly "qvl": a list file in other case goes the image way and is refused there.
        plan.path = paths[0];
        // The early return leaves accepted and rejected empty. A single path that cannot be
        // checked as a folder also ends up here.
        plan.kind = fs::path(paths[0]).extension() == ".qvl" ? DropPlan::Kind::LoadList
                                                             : DropPlan::Kind::OpenOne;
        return plan;
    } else {
        std::vector<std::string> files;
        for (const std::string& p : paths) {
            if (!isFolder(p)) {
                files.push_back(p);
            }
        }
        sortOut(files, plan);
    }
    // Accepted wins: one image among many other files yields Enroll, with the others kept in
    // rejected. With both lists empty the kind stays Nothing.
    if (!plan.accepted.empty()) {
        plan.kind = DropPlan::Kind::Enroll;
    } else if (!plan.rejected.empty()) {
        plan.kind = DropPlan::Kind::Reject;
    }
    return plan;
}

Refusal refusalOf(const std::string& path) {
    if (!CImageEx::CheckExt(path.c_str())) {
        return Refusal::Kind;
    }
    ImageInfo info;
    // Small needs a successful probe with positive sizes, such as 40 by 300 pixels. A failed probe
    // or a zero size counts as Unreadable.
    if (probeImageFile(path, info) && info.width > 0 && info.height > 0 &&
        (info.width < kMinListedSide || info.height < kMinListedSide)) {
        return Refusal::Small;
    }
    return Refusal::Unreadable;
}

std::string refusedFilesDetails(const std::vector<std::string>& paths, size_t shown) {
    std::string text;
    const size_t n = std::min(shown, paths.size());
    for (size_t i = 0; i < n; ++i) {
        const char* key = "IDS_RefusedUnreadable";
        switch (refusalOf(paths[i])) {
        case Refusal::Kind: key = "IDS_RefusedKind"; break;
        case Refusal::Small: key = "IDS_RefusedSmall"; break;
        case Refusal::Unreadable: break;
        }
        if (!text.empty()) {
            text += "\n";
        }
        text += fs::path(paths[i]).filename().string() + ": " + localizedString(key);
    }
    // Example: seven paths with shown at 5 give five reason lines, then IDS_RefusedMore with its
    // first %1 replaced by 2.
    if (paths.size() > n) {
        std::string more = localizedString("IDS_RefusedMore");
        const size_t at = more.find("%1");
        if (at != std::string::npos) {
            more.replace(at, 2, std::to_string(paths.size() - n));
        }
        text += "\n" + more;
    }
    return text;
}

double zoomRateForIndex(int index) {
    static constexpr double kRates[] = {0.0, 4.0, 3.0, 2.0, 1.5, 1.0, 2.0 / 3.0,
                                        0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125, 0.0625};
    // Index 5 gives 1.0 and index 7 gives 0.5. Index 0 and anything outside the 13 entries give
    // 0.0.
    if (index < 0 || index >= static_cast<int>(std::size(kRates))) {
        return 0.0;
    }
    return kRates[index];
}

bool samplingRect(double x, double y, int sampling, long imageWidth, long imageHeight,
                  CRect& out) {
    // Square sizes 1, 5, 10 and 50 pixels: (before, after) the point.
    static constexpr int kReach[4][2] = {{0, 1}, {2, 3}, {5, 5}, {25, 25}};
    // Sampling outside 1..3 falls back to the single pixel. Example: point (10, 20) with sampling
    // 1 spans 8 to 13 and 18 to 23, a 5-pixel square; near the origin the negative side is cut to
    // 0.
    const int k = (sampling >= 1 && sampling <= 3) ? sampling : 0;
    const long left = clampToInt<long>(x - kReach[k][0]);
    const long top = clampToInt<long>(y - kReach[k][0]);
    const long right = clampToInt<long>(x + kReach[k][1]);
    const long bottom = clampToInt<long>(y + kReach[k][1]);
    const long l = std::max(0L, left), t = std::max(0L, top);
    const long r = std::min(imageWidth, right), b = std::min(imageHeight, bottom);
    // A point wholly off the image, such as x at or beyond imageWidth, leaves nothing after
    // clipping.
    if (r <= l || b <= t) {
        return false;
    }
    out = CRect{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
                static_cast<int32_t>(b)};
    return true;
}

std::string readoutBlankText(int mode) {
    switch (mode) {
    case 1: return "[W] R:       G:       B:";
    case 2: return "[D] R:       G:       B:";
    case 3: return "X:       Y:       Z:";
    case 4: return "Y:       x:       y:";
    case 5: return "L:       a:       b:";
    case 6: return "L:       C:       h:";
    default: return {};
    }
}

std::string readoutValueText(int mode, double a, double b, double c) {
    char text[128] = {};
    // Shifting by 8 keeps the high byte of the 16-bit channel, so a channel of 65535 shows as 255.
    auto high = [](double v) { return static_cast<int>(toChannel16(v) >> 8); };
    switch (mode) {
    case 1: std::snprintf(text, sizeof text, "[W] R: %3d G: %3d B: %3d", high(a), high(b), high(c)); break;
    case 2: std::snprintf(text, sizeof text, "[D] R: %3d G: %3d B: %3d", high(a), high(b), high(c)); break;
    case 3: std::snprintf(text, sizeof text, "X: %3.1f Y: %3.1f Z: %3.1f", a, b, c); break;
    case 4: std::snprintf(text, sizeof text, "Y: %3.1f  x: %.3f y: %.3f", a, b, c); break;
    case 5: std::snprintf(text, sizeof text, "L: %3.1f a: %3.1f b: %3.1f", a, b, c); break;
    case 6: std::snprintf(text, sizeof text, "L: %3.1f C: %3.1f h: %3.1f", a, b, c); break;
    default: break;
    }
    // The buffer starts zeroed, so a mode outside 1..6 returns an empty string.
    return text;
}

bool stageLit(const StageLightInput& in, int stage) {
    if (stage < 1 || stage > 7 || !in.imageReady || !in.effective[stage]) {
        return false;
    }
    // Stages up to the current one are lit, and while a stage pane is being edited the next stage
    // lights too. Example: current 2 with editingPane lights 3 but not 4.
    return in.currentStage >= stage || (in.currentStage == stage - 1 && in.editingPane);
}

int previewStateBits(const bool previewOn[6]) {
    // Bit 1 is never set and the trimming pane has none.
    static constexpr int kBits[6] = {2, 4, 8, 16, 32, 64};
    int bits = 0;
    // Each box that is off sets its bit. Raw development and filter off give 2 | 64 = 66; all on
    // gives 0.
    for (int i = 0; i < 6; ++i) {
        if (!previewOn[i]) {
            bits |= kBits[i];
        }
    }
    return bits;
}

} // namespace qv
