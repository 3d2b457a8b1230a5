#pragma once

#include "engine/CProjectManage.h"
#include "shell/ProgressPanel.h"

class batchProgCon;
class fileProgCon;
class procProgCon;

namespace qv {
StageFlags toStageFlags(const _tagEnableStage& flags);
}

// Scoped adapters between the project manager's progress callbacks and a progress panel, for
// the length of one job: made before the project manager's work, destroyed after it. Without a
// project manager they register nothing. The callbacks run on the job's thread; the panels
// hand their widget work to the GUI thread.

// What the load and the save adapter share: one project manager setter and the file panel.
class CSetupCallbackForFileTransfer {
public:
    using Setter = void (CProjectManage::*)(PercentProgressProc, void*);
    virtual ~CSetupCallbackForFileTransfer();
    CSetupCallbackForFileTransfer(const CSetupCallbackForFileTransfer&) = delete;
    CSetupCallbackForFileTransfer& operator=(const CSetupCallbackForFileTransfer&) = delete;

    CProjectManage* m_pPM;
    fileProgCon* m_pPanel;

protected:
    CSetupCallbackForFileTransfer(CProjectManage* pm, fileProgCon* panel, Setter setter,
                                  PercentProgressProc proc);
    // The file panel's rule for a load (kind 0) or save (kind 1) report.
    static long Transfer(double value, void* context, int kind);

private:
    Setter m_setter;
};

class CSetupCallbackForFileLoad : public CSetupCallbackForFileTransfer {
public:
    CSetupCallbackForFileLoad(CProjectManage* pm, fileProgCon* panel);
    static long LoadTransposeCallback(double value, void* context);
};

class CSetupCallbackForFileSave : public CSetupCallbackForFileTransfer {
public:
    CSetupCallbackForFileSave(CProjectManage* pm, fileProgCon* panel);
    static long SaveTransposeCallback(double value, void* context);
};

class CSetupCallbackForViewChange {
public:
    CSetupCallbackForViewChange(CProjectManage* pm, short target, procProgCon* panel,
                                signed char flag);
    virtual ~CSetupCallbackForViewChange();
    CSetupCallbackForViewChange(const CSetupCallbackForViewChange&) = delete;
    CSetupCallbackForViewChange& operator=(const CSetupCallbackForViewChange&) = delete;

    static long DocTransposeCallback(double percent, void* context, short stage);
    static long DNGParamDocTransposeCallback(double percent, void* context);
    static long ChartDocTransposeCallback(double percent, void* context);
    static long TrimmingDocTransposeCallback(double percent, void* context);
    static long GrayCalibDocTransposeCallback(double percent, void* context);
    static long ColorCalibDocTransposeCallback(double percent, void* context);
    static long ColorChangeDocTransposeCallback(double percent, void* context);
    static long FilterDocTransposeCallback(double percent, void* context);
    static signed char DocImageTempLoadCallback(unsigned long done, unsigned long total,
                                                void* context);
    static signed char SaveTempImageCallback(unsigned long done, unsigned long total,
                                             void* context);

    // The seven stage callbacks in stage order.
    static const PercentProgressProc kStageProcs[7];

    CProjectManage* m_pPM;
    procProgCon* m_pPanel;
    _tagEnableStage m_EnableStage;
};

class CSetupCallbackForBatch {
public:
    CSetupCallbackForBatch(CProjectManage* pm, batchProgCon* panel);
    virtual ~CSetupCallbackForBatch();
    CSetupCallbackForBatch(const CSetupCallbackForBatch&) = delete;
    CSetupCallbackForBatch& operator=(const CSetupCallbackForBatch&) = delete;

    static long BatchCallback(unsigned long done, unsigned long total, ImageFileInfo* next,
                              short previousFailed, void* context);
    static long DocTransposeCallback(double percent, void* context, int lamp);
    static long DNGParamDocTransposeCallback(double percent, void* context);
    static long ChartDocTransposeCallback(double percent, void* context);
    static long TrimmingDocTransposeCallback(double percent, void* context);
    static long GrayCalibDocTransposeCallback(double percent, void* context);
    static long ColorCalibDocTransposeCallback(double percent, void* context);
    static long ColorChangeDocTransposeCallback(double percent, void* context);
    static long FilterDocTransposeCallback(double percent, void* context);
    static long LoadImageCallback(double value, void* context);
    static long SaveImageCallback(double value, void* context);
    static void EnableStageCallback(const _tagEnableStage& flags, void* context);

    static const PercentProgressProc kStageProcs[7];

    CProjectManage* m_pPM;
    batchProgCon* m_pPanel;
    _tagEnableStage m_EnableStage;
};
