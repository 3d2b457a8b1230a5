#pragma once

#include "foundation/CPoint.h"
#include "foundation/CRect.h"
#include "foundation/RectD.h"
#include "shell/CBaseDragItem.h"

struct _TrimmingDocData;
class CBaseDoc;
class CProjectManage;
class CTrimmingDoc;

// What the crop handle asks of the trimming pane.
class TrimmingDragOwner {
public:
    virtual ~TrimmingDragOwner() = default;
    virtual void SetUndoDoc(CBaseDoc* doc) = 0;
    virtual long CalcTrimmingWidth(long height) = 0;
    virtual long CalcTrimmingHeight(long width) = 0;
    // Origin (left, top) and size in image pixels.
    virtual void trimEditUpdate(const qv::RectD& rect) = 0;
    virtual void sizeEditUpdate(const qv::RectD& rect) = 0;
    virtual void UpdateViewData(bool save) = 0;
    virtual void AutoPreview() = 0;
};

// The crop rectangle over the after image: dashed guides, a centre cross and eight square
// handles; dragging moves the crop, pulls its corners and edges (keeping a locked aspect) or
// draws a new one. During a drag only the pane's fields follow; the pane reads them into its
// document when the drag ends, so the whole drag is one undo step.
class CTrimmingDragItem : public CBaseDragItem {
public:
    // Parts of the crop a pointer can hold.
    enum Part : long {
        TopLeft = 0,
        TopRight,
        BottomLeft,
        BottomRight,
        LeftEdge,
        TopEdge,
        RightEdge,
        BottomEdge,
        Move,
        NewCrop,
        None
    };

    CTrimmingDragItem();
    ~CTrimmingDragItem() override;

    void InitItem(CProjectManage* project, CTrimmingDoc* doc, TrimmingDragOwner* owner);
    void Init() {}

    // tolerance scales the handles' hit squares: 4 pixels for each unit.
    bool IsDrag(const CPoint& point, long tolerance) override;
    void StartDrag(const CPoint& point, DragCanvas* context, const CRect& view,
                   const CRect& image) override;
    void DoDrag(const CPoint& point, DragCanvas* context, const CRect& view,
                const CRect& image) override;
    void StopDrag(const CPoint& point) override;
    long GetDragOKCursor() const override { return GetDragCursor(m_nDragPart); }
    virtual long GetDragCursor(long part) const;
    void Render(DragCanvas* canvas, const CRect& view, const CRect& image,
                double clientHeight) override;

    long GetDragPart(const CPoint& point, long tolerance) const;
    bool IsNoTrimming(const _TrimmingDocData& data) const;
    bool CalcDragRect(long part, const CRect& start, const CPoint& offset, CRect& out) const;

    long dragPart() const { return m_nDragPart; }
    CPoint startPoint() const { return m_ptStart; }
    const CRect& lastRect() const { return m_rctLast; }

private:
    bool afterShown() const;
    CRect documentCrop() const;
    void sendRect(const CRect& r, bool withSize);
    void DrawFrame(DragCanvas* canvas, const CRect& view, const CRect& crop) const;
    void DrawDragFrame(DragCanvas* canvas, const CRect& view, const CRect& image,
                       const CRect& r) const;
    void resetDrag();

    CProjectManage* m_pProject = nullptr;
    CTrimmingDoc* m_pTrimmingDoc = nullptr;
    TrimmingDragOwner* m_pOwnerView = nullptr;
    long m_nDragPart = None;
    CPoint m_ptStart{-1, -1};
    CPoint m_ptLast{-1, -1};
    CRect m_rctStart;
    CRect m_rctLast;
};
