/*
 * Connects the project manager's progress reports to the progress panels for the lifetime of one
 * scoped object. Each constructor registers static callbacks with the object itself as the context
 * pointer, and each destructor registers null in their place, so the object must outlive the work
 * that reports through it. The callbacks cast the context back, show the panel on the first
 * report, pass on positions and stage numbers, and answer 1 to go on or 0 to stop. File transfers
 * use one setter chosen by the subclass. View changes and batches register all seven stage
 * callbacks, and batches add load, save, per-file and enable-stage reports.
 */
#include "shell/CSetupCallbackForFileLoad.h"

#include "engine/ImageFileInfo.h"
#include "shell/batchProgCon.h"
#include "shell/fileProgCon.h"
#include "shell/procProgCon.h"

#include <cmath>

namespace qv {

// Any nonzero flag becomes true; the loop runs over the length of StageFlags.
StageFlags toStageFlags(const _tagEnableStage& flags) {
    StageFlags out{};
    for (size_t k = 0; k < out.size(); ++k) {
        out[k] = flags.flags[k] != 0;
    }
    return out;
}

} // namespace qv

namespace {

constexpr short kStageCount = 7;
// The load and save callbacks end with this value.
constexpr double kEndMark = 100.0;

void setStageCallbacks(CProjectManage* pm, const PercentProgressProc (&procs)[kStageCount],
                       void* context) {
    // Stages are numbered 1 to 7 while procs is indexed 0 to 6, so stage k gets procs[k - 1].
    for (short k = 1; k <= kStageCount; ++k) {
        // A null context registers null procedures, which is how the destructors unregister the
        // stage callbacks.
        pm->SetDocCallback(k, context ? procs[k - 1] : nullptr, context);
    }
}

unsigned truncatedPercent(double percent) {
    // The negated comparison also catches NaN, so NaN, zero and negative values all give 0.
    if (!(percent > 0.0)) {
        return 0;
    }
    // Values at or above the largest 32-bit unsigned value saturate; anything smaller is
    // truncated, so 42.9 gives 42.
    return percent >= 4294967295.0 ? 4294967295u : static_cast<unsigned>(percent);
}

} // namespace

CSetupCallbackForFileTransfer::CSetupCallbackForFileTransfer(CProjectManage* pm,
                                                             fileProgCon* panel, Setter setter,
                                                             PercentProgressProc proc)
    : m_pPM(pm), m_pPanel(panel), m_setter(setter) {
    // Calls the setter through its member pointer, so the load and save subclasses share this code
    // while each registers on its own slot.
    if (m_pPM) {
        (m_pPM->*m_setter)(proc, this);
    }
}

CSetupCallbackForFileTransfer::~CSetupCallbackForFileTransfer() {
    // Unregisters through the same setter so that no report can reach this object after it is
    // destroyed.
    if (m_pPM) {
        (m_pPM->*m_setter)(nullptr, nullptr);
    }
}

// Shown by the first report, hidden by the end mark, which answers go-on even after Cancel
// (the transfer is done by then).
long CSetupCallbackForFileTransfer::Transfer(double value, void* context, int kind) {
    auto* self = static_cast<CSetupCallbackForFileTransfer*>(context);
    // A missing context or panel answers 0, which stops the transfer.
    if (!self || !self->m_pPanel) {
        return 0;
    }
    fileProgCon* panel = self->m_pPanel;
    if (!panel->IsVisible()) {
        panel->Show(kind);
    }
    // Values above 100 count as the end mark too.
    if (value >= kEndMark) {
        panel->Hide();
        return 1;
    }
    panel->SetPos(value);
    // Cancel is read only for reports below the end mark, and a press answers 0.
    return panel->CheckCancelButton() ? 0 : 1;
}

CSetupCallbackForFileLoad::CSetupCallbackForFileLoad(CProjectManage* pm, fileProgCon* panel)
    : CSetupCallbackForFileTransfer(pm, panel, &CProjectManage::SetLoadCallback,
                                    LoadTransposeCallback) {}

long CSetupCallbackForFileLoad::LoadTransposeCallback(double value, void* context) {
    return Transfer(value, context, 0);
}

CSetupCallbackForFileSave::CSetupCallbackForFileSave(CProjectManage* pm, fileProgCon* panel)
    : CSetupCallbackForFileTransfer(pm, panel, &CProjectManage::SetSaveCallback,
                                    SaveTransposeCallback) {}

long CSetupCallbackForFileSave::SaveTransposeCallback(double value, void* context) {
    return Transfer(value, context, 1);
}

// The order must match the stage number each procedure passes, because setStageCallbacks registers
// index k - 1 for stage k.
const PercentProgressProc CSetupCallbackForViewChange::kStageProcs[7] = {
    DNGParamDocTransposeCallback,   ChartDocTransposeCallback,       TrimmingDocTransposeCallback,
    GrayCalibDocTransposeCallback,  ColorCalibDocTransposeCallback,  ColorChangeDocTransposeCallback,
    FilterDocTransposeCallback};

CSetupCallbackForViewChange::CSetupCallbackForViewChange(CProjectManage* pm, short target,
                                                         procProgCon* panel, signed char flag)
    : m_pPM(pm), m_pPanel(panel) {
    if (!m_pPM) {
        return;
    }
    // The enable flags are filled before any callback is registered, so the first report can
    // already show the panel with them.
    m_pPM->SwitchStageEnableStage(target, m_EnableStage, flag);
    setStageCallbacks(m_pPM, kStageProcs, this);
    m_pPM->SetImageTempLoadCallback(DocImageTempLoadCallback, this);
    m_pPM->SetImageTempSaveCallback(SaveTempImageCallback, this);
}

CSetupCallbackForViewChange::~CSetupCallbackForViewChange() {
    if (!m_pPM) {
        return;
    }
    // Unregisters before hiding the panel so that no late report can show it again.
    setStageCallbacks(m_pPM, kStageProcs, nullptr);
    m_pPM->SetImageTempLoadCallback(nullptr, nullptr);
    m_pPM->SetImageTempSaveCallback(nullptr, nullptr);
    if (m_pPanel) {
        m_pPanel->Hide();
    }
}

long CSetupCallbackForViewChange::DocTransposeCallback(double percent, void* context,
                                                       short stage) {
    // A stage switch cannot be cancelled, with or without a panel to show it.
    auto* self = static_cast<CSetupCallbackForViewChange*>(context);
    if (!self || !self->m_pPanel) {
        return 1;
    }
    procProgCon* panel = self->m_pPanel;
    if (!panel->IsVisible()) {
        // The panel is shown once, with the flags taken at construction.
        panel->Show(qv::toStageFlags(self->m_EnableStage));
    }
    panel->SetStage(stage);
    // The percent is truncated, so 37.8 shows as 37 and NaN shows as 0.
    panel->SetPos(truncatedPercent(percent));
    return 1;
}

long CSetupCallbackForViewChange::DNGParamDocTransposeCallback(double p, void* c) {
    return DocTransposeCallback(p, c, 1);
}
long CSetupCallbackForViewChange::ChartDocTransposeCallback(double p, void* c) {
    return DocTransposeCallback(p, c, 2);
}
long CSetupCallbackForViewChange::TrimmingDocTransposeCallback(double p, void* c) {
    return DocTransposeCallback(p, c, 3);
}
long CSetupCallbackForViewChange::GrayCalibDocTransposeCallback(double p, void* c) {
    return DocTransposeCallback(p, c, 4);
}
long CSetupCallbackForViewChange::ColorCalibDocTransposeCallback(double p, void* c) {
    return DocTransposeCallback(p, c, 5);
}
long CSetupCallbackForViewChange::ColorChangeDocTransposeCallback(double p, void* c) {
    return DocTransposeCallback(p, c, 6);
}
long CSetupCallbackForViewChange::FilterDocTransposeCallback(double p, void* c) {
    return DocTransposeCallback(p, c, 7);
}

signed char CSetupCallbackForViewChange::DocImageTempLoadCallback(unsigned long, unsigned long,
                                                                  void*) {
    // Both temp-image callbacks ignore their counts and always answer 1.
    return 1;
}

signed char CSetupCallbackForViewChange::SaveTempImageCallback(unsigned long, unsigned long,
                                                               void*) {
    return 1;
}

const PercentProgressProc CSetupCallbackForBatch::kStageProcs[7] = {
    DNGParamDocTransposeCallback,   ChartDocTransposeCallback,       TrimmingDocTransposeCallback,
    GrayCalibDocTransposeCallback,  ColorCalibDocTransposeCallback,  ColorChangeDocTransposeCallback,
    FilterDocTransposeCallback};

CSetupCallbackForBatch::CSetupCallbackForBatch(CProjectManage* pm, batchProgCon* panel)
    : m_pPM(pm), m_pPanel(panel) {
    if (!m_pPM) {
        return;
    }
    // The flags are read once here; EnableStageCallback can later change what the panel enables
    // without touching m_EnableStage.
    m_pPM->GetBatchEnableStage(m_EnableStage);
    m_pPM->SetBatchCallback(BatchCallback, this);
    m_pPM->SetLoadCallback(LoadImageCallback, this);
    m_pPM->SetEnableStageCallback(EnableStageCallback, this);
    setStageCallbacks(m_pPM, kStageProcs, this);
    m_pPM->SetSaveCallback(SaveImageCallback, this);
}

CSetupCallbackForBatch::~CSetupCallbackForBatch() {
    // The panel is hidden even without a project manager, unlike the view change adapter, which
    // returns first.
    if (m_pPanel) {
        m_pPanel->Hide();
    }
    if (!m_pPM) {
        return;
    }
    m_pPM->SetBatchCallback(nullptr, nullptr);
    m_pPM->SetLoadCallback(nullptr, nullptr);
    m_pPM->SetEnableStageCallback(nullptr, nullptr);
    setStageCallbacks(m_pPM, kStageProcs, nullptr);
    m_pPM->SetSaveCallback(nullptr, nullptr);
}

long CSetupCallbackForBatch::BatchCallback(unsigned long done, unsigned long total,
                                           ImageFileInfo* next, short previousFailed,
                                           void* context) {
    auto* self = static_cast<CSetupCallbackForBatch*>(context);
    if (!self || !self->m_pPanel) {
        // Without a panel the batch is stopped, whereas a view change always goes on.
        return 0;
    }
    batchProgCon* panel = self->m_pPanel;
    if (!panel->IsVisible()) {
        // This is the only place the batch panel is shown, so stage reports that arrive before the
        // first per-file report update a hidden panel.
        panel->Show(qv::toStageFlags(self->m_EnableStage));
    }
    // Both counts are narrowed to int for the panel; the file info and the failure count are
    // handed on unchanged.
    panel->SetCurrentCount(static_cast<int>(done));
    panel->SetTotalCount(static_cast<int>(total));
    panel->SetImageFileInfo(next);
    panel->UpdateTime();
    panel->SetErrMsgNum(previousFailed);
    return panel->CheckCancelButton() ? 0 : 1;
}

// lamp is a stage number from 1 to 7 or one of the panel's load and save lamps.
long CSetupCallbackForBatch::DocTransposeCallback(double percent, void* context, int lamp) {
    auto* self = static_cast<CSetupCallbackForBatch*>(context);
    if (!self || !self->m_pPanel) {
        return 0;
    }
    // Unlike the view change path, the percent reaches the panel untruncated.
    self->m_pPanel->SetPos(percent);
    self->m_pPanel->SetStage(lamp);
    return self->m_pPanel->CheckCancelButton() ? 0 : 1;
}

long CSetupCallbackForBatch::DNGParamDocTransposeCallback(double p, void* c) {
    return DocTransposeCallback(p, c, 1);
}
long CSetupCallbackForBatch::ChartDocTransposeCallback(double p, void* c) {
    return DocTransposeCallback(p, c, 2);
}
long CSetupCallbackForBatch::TrimmingDocTransposeCallback(double p, void* c) {
    return DocTransposeCallback(p, c, 3);
}
long CSetupCallbackForBatch::GrayCalibDocTransposeCallback(double p, void* c) {
    return DocTransposeCallback(p, c, 4);
}
long CSetupCallbackForBatch::ColorCalibDocTransposeCallback(double p, void* c) {
    return DocTransposeCallback(p, c, 5);
}
long CSetupCallbackForBatch::ColorChangeDocTransposeCallback(double p, void* c) {
    return DocTransposeCallback(p, c, 6);
}
long CSetupCallbackForBatch::FilterDocTransposeCallback(double p, void* c) {
    return DocTransposeCallback(p, c, 7);
}

long CSetupCallbackForBatch::LoadImageCallback(double value, void* context) {
    // Load and save report a fraction, so it is scaled: 0.25 becomes 25 on the load lamp.
    return DocTransposeCallback(100.0 * value, context, batchProgCon::kLampLoad);
}

long CSetupCallbackForBatch::SaveImageCallback(double value, void* context) {
    return DocTransposeCallback(100.0 * value, context, batchProgCon::kLampSave);
}

void CSetupCallbackForBatch::EnableStageCallback(const _tagEnableStage& flags, void* context) {
    auto* self = static_cast<CSetupCallbackForBatch*>(context);
    if (self && self->m_pPanel) {
        // This updates the enabled stages during the batch; m_EnableStage keeps the values read at
        // construction.
        self->m_pPanel->SetEnable(qv::toStageFlags(flags));
    }
}
