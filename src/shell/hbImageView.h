#pragma once

#include "engine/ProjectViews.h"
#include "foundation/CPointD.h"
#include "foundation/CSplitRect.h"

#include <QPixmap>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

class CBaseDragItem;
class CProjectManage;
class QScrollArea;

namespace qv {
class ShellController;
}

// The preview pane: the project manager's before or after preview, centred on mid-grey, fitted
// or zoomed, drawn block by block (drafts first where they help, visible blocks first) by a
// 100 ms timer on the GUI thread, and at once again after a tick that drew. It sits in a
// QScrollArea, whose viewport is the visible area.
// The project manager calls its view operations from any thread; each runs whole on the GUI
// thread with the caller waiting.
class hbImageView : public QWidget, public qv::ImageViewCallbacks {
    Q_OBJECT
public:
    explicit hbImageView(QWidget* parent = nullptr);
    ~hbImageView() override;

    // Puts the view into a scroll area as its document view.
    void attachTo(QScrollArea* area);
    void setPM(CProjectManage* pm) { m_pPM = pm; }
    void setController(qv::ShellController* controller) { appCon = controller; }

    void SetRate(double rate);
    double GetRate() const { return m_Rate; }
    void SetDragItem(CBaseDragItem* item) { m_pDragItem = item; }
    void EnableDragAndDrop(bool on) { m_fEnableDragAndDrop = on; }
    void setMouseEventDelegate(QObject* delegate, const char* selector);
    void delegateClear();
    CPointD GetDragStartPos() const { return m_ptDragAndDrop; }
    bool CanDragAndDrop(double localX, double localY) const;
    void OnSetCursor() {}
    void SetProject(CProjectManage*) {}

    // qv::ImageViewCallbacks, any thread.
    void UpdateImageFileBefore(bool before, bool after) override;
    void UpdateDispImage() override;
    void Refresh() override;
    void SetSpoitMode(bool on) override { m_fSpoitMode = on; }
    void UpdateDispMode() override;
    void UpdateImageDoc() override;
    void SettlePreview() override;

    // Coordinate mapping.
    CRect GetVaildImageRect() const;
    void ImageFileToImagePoint(const CRect& in, CRect& out) const;
    bool ImageToImageFilePoint(double x, double y, long& xf, long& yf) const;
    CRect ImageToLocalRect(const CRect& in) const;
    bool LocalToImageFilePoint(double x, double y, long& xf, long& yf) const;
    static bool MyIntersectRect(CRect& out, const CRect& a, const CRect& b);

    // The grid set-up, the resize and one drawing tick of each preview (GUI thread).
    void UpdateImage();
    void UpdateDrawImage(bool before, bool after);
    bool UpdateBeforeImage();
    bool UpdateAfterImage();
    // One poller cycle: a tick of the shown preview when nothing forbids drawing.
    void pollOnce();
    bool inLiveResize();

    QRectF imageDispRect() const { return m_ImageDispRect; }
    bool beforeUpdatePending() const { return m_fUpdateBeforeImageReq; }
    bool afterUpdatePending() const { return m_fUpdateAfterImageReq; }
    const CSplitRect& afterDraftGrid() const { return m_AfterSplitRectDraft; }
    const CSplitRect& afterRealGrid() const { return m_AfterSplitRectReal; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool imageReady() const;
    // The visible part of the view, in its own coordinates.
    QRect visibleArea() const;
    bool blockVisible(const CRect& block, bool before) const;
    void markVisibleBlocks(CSplitRect& draft, bool before, const QRect& area);
    void onViewportResized();
    void endLiveResize();
    bool tick(bool before);
    // One tick of the shown preview when nothing forbids drawing; true when it drew.
    bool tickShown();
    // The preview, its chart grids and handles, from the project (GUI thread, no job running
    // or the job waiting).
    void drawPreview(QPainter& painter);
    QRect physicalRect(const QRect& r) const;

    qv::ShellController* appCon = nullptr;
    double m_Rate = 0.0;
    QRectF m_ImageDispRect;
    CSplitRect m_BeforeSplitRectDraft;
    CSplitRect m_BeforeSplitRectReal;
    CSplitRect m_AfterSplitRectDraft;
    CSplitRect m_AfterSplitRectReal;
    bool m_fUpdateBeforeImageReq = false;
    bool m_fUpdateAfterImageReq = false;
    bool m_fDragItemDragging = false;
    bool m_fDragAndDropping = false;
    bool m_fEnableDragAndDrop = false;
    std::atomic<bool> m_fSpoitMode{false};
    QObject* mouseEventDelegate = nullptr;
    const char* mouseEventSelector = nullptr;
    CPointD m_ptDragAndDrop;
    CProjectManage* m_pPM = nullptr;
    CBaseDragItem* m_pDragItem = nullptr;
    std::mutex m_Lock;
    QScrollArea* m_area = nullptr;
    QTimer m_poller;
    QTimer m_followUp;
    QTimer m_resizeEnd;
    bool m_liveResize = false;
    // What the preview last drew, shown while a job holds the project.
    QPixmap m_lastFrame;
    bool m_jobWaits = false;
    bool m_paintWhenFree = false;
};
