#pragma once

#include "foundation/CPoint.h"
#include "foundation/CRect.h"
#include "foundation/T2DArray.h"
#include "shell/CBaseDragItem.h"

#include <cstdint>

// One chart-sampling grid over the after image: a mark at the centre of every patch of a
// photographed chart. In fixed mode up to four corners frame the chart and the centres are
// interpolated between them; in free mode every patch has its own point. Patch (i, j): i runs
// from the top corner pair to the bottom pair (columns), j from the left corner to the right
// (rows). All geometry is in image pixels of the image entering the chart stage.
class CChartDragItem : public CBaseDragItem {
public:
    static constexpr unsigned long kNone = static_cast<unsigned long>(-1);

    CChartDragItem() = default;

    // placement 1 puts the default frame in the upper half of the area, any other value in the
    // lower half; mark is 0xRRGGBB.
    void Init(int placement, const unsigned& mark, unsigned long cols, unsigned long rows,
              const CRect& area, signed char randomMode);
    // A new right or bottom edge puts the frame back to its default place in the new area and
    // every free point on its patch centre. Ends a drag in progress.
    void SetRect(const CRect& area);
    // Ends a drag in progress.
    void SetChartSize(unsigned long cols, unsigned long rows);
    // Entering free mode starts every free point on its patch centre; leaving keeps them.
    void SetRandom(signed char randomMode);
    void GetPoints(T2DArray<CPoint>& out) const;

    CPoint GetDivPoint(const T2DArray<CPoint>& frame, unsigned long i, unsigned long j) const;
    // The default 2 x 2 frame; a grid keeps the corners its shape has.
    void CalcDefaultPos(int placement, const CRect& area, T2DArray<CPoint>& frame) const;
    // Holds the point inside the rectangle (right and bottom exclusive); true when it moved.
    static bool ClipPointInRect(CPoint& point, const CRect& rect);

    bool IsDrag(const CPoint& point, long tolerance) override;
    void StartDrag(const CPoint& point, DragCanvas* canvas, const CRect& view,
                   const CRect& image) override;
    void DoDrag(const CPoint& point, DragCanvas* canvas, const CRect& view,
                const CRect& image) override;
    void StopDrag(const CPoint& point) override;

    // The owner stores the client height first, through the base Render.
    using CBaseDragItem::Render;
    virtual void Render(DragCanvas* canvas, const CRect& view, const CRect& image);

    unsigned long GetColNum() const { return m_ColNum; }
    unsigned long GetRowNum() const { return m_RowNum; }
    const CRect& GetRect() const { return m_Rect; }
    bool IsRandom() const { return m_fRandom; }
    unsigned GetMarkColor() const { return m_crMark; }
    const T2DArray<CPoint>& GetCorners() const { return m_vPtCorner; }
    const T2DArray<CPoint>& GetRandomPoints() const { return m_vPtRamdom; }
    unsigned long GetColDrag() const { return m_ColDrag; }
    unsigned long GetRowDrag() const { return m_RowDrag; }
    CPoint GetDragPrevPos() const { return m_ptDragPrevPos; }

private:
    // The default frame cut to the shape of a cols x rows grid.
    void resetFrame(unsigned long cols, unsigned long rows);
    void centresOf(const T2DArray<CPoint>& frame, T2DArray<CPoint>& out) const;
    // Where the hit point goes for a pointer at p, held inside the area.
    CPoint candidate(const CPoint& p) const;
    bool hasHit() const;
    void clearDrag();
    void drawFrame(DragCanvas& canvas, const T2DArray<CPoint>& frame, const CRect& view,
                   const CRect& image, bool feedback) const;
    void drawMark(DragCanvas& canvas, const CPoint& imagePoint, const CRect& view,
                  const CRect& image, bool feedback) const;
    void drawFeedback(DragCanvas& canvas, const CRect& view, const CRect& image) const;

    int m_posDefault = 1;
    uint32_t m_crMark = 0xFFFFFF;
    unsigned long m_ColNum = 0;
    unsigned long m_RowNum = 0;
    CRect m_Rect;
    bool m_fRandom = false;
    T2DArray<CPoint> m_vPtRamdom;
    T2DArray<CPoint> m_vPtCorner;
    unsigned long m_ColDrag = 0;
    unsigned long m_RowDrag = 0;
    CPoint m_ptDragStartPos{-1, -1};
    CPoint m_ptDragPrevPos{-1, -1};
    // A hit test found a point and no drag end or grid change came since.
    bool m_fHit = false;
};

// The chart editor's handle: the grey-scale grid and the colour-chart grid, drawn and dragged
// together. The editor sets the grids and the show flags directly.
class CChartDragItem2 : public CBaseDragItem {
public:
    // Grey scale: yellow, 1 x 6, upper half; colour chart: white, 3 x 6, lower half; both in a
    // 500 x 500 area until the editor gives them the image's.
    void InitItem();

    void Render(DragCanvas* canvas, const CRect& view, const CRect& image,
                double clientHeight) override;
    // Tests both grids whatever is shown; true when either is hit.
    bool IsDrag(const CPoint& point, long tolerance) override;
    void StartDrag(const CPoint& point, DragCanvas* canvas, const CRect& view,
                   const CRect& image) override;
    void DoDrag(const CPoint& point, DragCanvas* canvas, const CRect& view,
                const CRect& image) override;
    void StopDrag(const CPoint& point) override;

    CChartDragItem m_GrayScaleGrid;
    CChartDragItem m_ColorChartGrid;
    bool m_fShowColorChart = false;
    bool m_fShowGrayScale = false;
    bool m_fColorChartHit = false;
    bool m_fGrayScaleHit = false;
};
