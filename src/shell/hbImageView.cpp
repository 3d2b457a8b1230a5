/*
 * Shows the project manager's before or after preview in a widget inside a scroll area and draws
 * it block by block. UpdateImage sizes the widget and the display rect from the image and the
 * rate. UpdateDrawImage lays out the draft and real block grids. tick hands one grid pair to
 * runPreviewTick through a ViewBlockHost that renders and repaints blocks. A 100 ms poller and a
 * zero-delay follow-up timer keep ticking while blocks remain. paintEvent renders into a cached
 * pixmap that stands in while a job holds the interface lock.
 */
#include "shell/hbImageView.h"

#include "engine/CProjectManage.h"
#include "imagefiles/CImageEx.h"
#include "platform/codec/Bitmap.h"
#include "platform/ui/RunOnMain.h"
#include "shell/CBaseDragItem.h"
#include "shell/PreviewBlockPass.h"
#include "shell/PreviewGeometry.h"
#include "shell/ShellController.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Values of GetDispImage for the before and the after preview; tickShown ticks neither for any
// other value.
constexpr short kDispBefore = 1;
constexpr short kDispAfter = 2;
constexpr int kPollMs = 100;
// A resize that has not moved for this long has ended.
constexpr int kLiveResizeEndMs = 150;
// Mid-grey, behind the image and wherever the preview leaves the view uncovered.
const QColor kBackground = QColor::fromRgbF(0.75, 0.75, 0.75, 1.0);

// CRect right and bottom are exclusive, QRect's are inclusive: {0,0,10,10} becomes a 10 by 10
// QRect whose last corner is (9,9).
QRect toQRect(const CRect& r) {
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// Inverse of toQRect: a 10 by 10 QRect at the origin gives right and bottom 10.
CRect toCRect(const QRect& r) {
    CRect c;
    c.left = r.left();
    c.top = r.top();
    c.right = r.left() + r.width();
    c.bottom = r.top() + r.height();
    return c;
}

class QtPreviewPainter final : public qv::PreviewPainter {
public:
    explicit QtPreviewPainter(QPainter& p) : m_p(p) {}
    void DrawImage(const CImageEx& image, const CRect& dest, const CRect& source) override {
        const qv::Bitmap* b = image.m_pImageRep.get();
        if (!b || b->empty()) {
            return;
        }
        // Wraps the bitmap's bytes as 24-bit RGB with its own row stride, without copying them,
        // for the length of this call only.
        const QImage wrapped(b->data(), b->width(), b->height(), int(b->bytesPerRow()),
                             QImage::Format_RGB888);
        // Scales the source part of the image onto dest, taking right and bottom of both as
        // exclusive.
        m_p.drawImage(QRectF(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top),
                      wrapped,
                      QRectF(source.left, source.top, source.right - source.left,
                             source.bottom - source.top));
    }

private:
    QPainter& m_p;
};

class QtDragCanvas final : public DragCanvas {
public:
    explicit QtDragCanvas(QPainter& p) : m_p(p) {}
    void strokeRect(const CRect& r, uint32_t rgb, double width) override {
        m_p.setPen(QPen(QColor::fromRgb(rgb), width));
        m_p.setBrush(Qt::NoBrush);
        m_p.drawRect(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top));
    }
    void fillRect(const CRect& r, uint32_t rgb) override {
        m_p.fillRect(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top),
                     QColor::fromRgb(rgb));
    }
    void drawLine(int x0, int y0, int x1, int y1, uint32_t rgb, double width) override {
        m_p.setPen(QPen(QColor::fromRgb(rgb), width));
        m_p.drawLine(x0, y0, x1, y1);
    }
    void drawLineAlpha(int x0, int y0, int x1, int y1, uint32_t rgb, double alpha,
                       double width) override {
        QColor colour = QColor::fromRgb(rgb);
        colour.setAlphaF(float(alpha));
        m_p.setPen(QPen(colour, width));
        m_p.drawLine(x0, y0, x1, y1);
    }

private:
    QPainter& m_p;
};

} // namespace

hbImageView::hbImageView(QWidget* parent) : QWidget(parent), m_ptDragAndDrop(0.0, 0.0) {
    // Each paint covers the widget fully, with the background and then the frame, so Qt need not
    // clear behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The poller ticks every 100 ms from construction on. The follow-up timer fires once, as soon
    // as the event loop is free, to chain ticks. The resize-end timer restarts on each viewport
    // resize and fires 150 ms after the last one.
    m_poller.setInterval(kPollMs);
    connect(&m_poller, &QTimer::timeout, this, [this] { pollOnce(); });
    m_poller.start();
    m_followUp.setSingleShot(true);
    m_followUp.setInterval(0);
    connect(&m_followUp, &QTimer::timeout, this, [this] { pollOnce(); });
    m_resizeEnd.setSingleShot(true);
    m_resizeEnd.setInterval(kLiveResizeEndMs);
    connect(&m_resizeEnd, &QTimer::timeout, this, [this] { endLiveResize(); });
}

hbImageView::~hbImageView() = default;

void hbImageView::attachTo(QScrollArea* area) {
    m_area = area;
    area->setWidget(this);
    // Not resizable: the view keeps the size UpdateImage gives it, and the area scrolls when that
    // exceeds the viewport.
    area->setWidgetResizable(false);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area->viewport()->setBackgroundRole(QPalette::Dark);
    // The viewport tells us about resizes; a filter keeps the scroll area's own handling.
    struct Filter : QObject {
        hbImageView* view;
        explicit Filter(hbImageView* v) : QObject(v), view(v) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize) {
                view->onViewportResized();
            }
            return false;
        }
    };
    area->viewport()->installEventFilter(new Filter(this));
}

bool hbImageView::imageReady() const {
    return m_pPM && m_pPM->IsImageReady();
}

QRect hbImageView::visibleArea() const {
    if (!m_area) {
        return rect();
    }
    const QWidget* vp = m_area->viewport();
    // The viewport's origin mapped into the view: scrolled 300 pixels down, this gives (0, 300)
    // with the viewport's size.
    return QRect(mapFrom(vp, QPoint(0, 0)), vp->size());
}

void hbImageView::UpdateImage() {
    qv::checkMainThread("hbImageView::UpdateImage");
    // Without a scroll area, the widget's own size stands in for the visible area.
    const QSize visible = m_area ? m_area->viewport()->size() : size();
    const bool ready = imageReady();
    const qv::PreviewFrame f =
        qv::sizePreview(ready, ready ? double(m_pPM->GetWidth()) : 0.0,
                        ready ? double(m_pPM->GetHeight()) : 0.0, visible.width(),
                        visible.height(), m_Rate);
    m_ImageDispRect = f.display;
    // Sizes above INT32_MAX are capped so the conversion to int cannot wrap.
    resize(int(std::min<unsigned>(f.width, INT32_MAX)), int(std::min<unsigned>(f.height, INT32_MAX)));
}

CRect hbImageView::GetVaildImageRect() const {
    return qv::validImageRect(m_ImageDispRect);
}

// Without a project manager, the image is taken as 0 by 0.
void hbImageView::ImageFileToImagePoint(const CRect& in, CRect& out) const {
    const long w = m_pPM ? long(m_pPM->GetWidth()) : 0;
    const long h = m_pPM ? long(m_pPM->GetHeight()) : 0;
    qv::imageFileToImageRect(GetVaildImageRect(), w, h, in, out);
}

bool hbImageView::ImageToImageFilePoint(double x, double y, long& xf, long& yf) const {
    if (!m_pPM) {
        return false;
    }
    return qv::imageToImageFilePoint(GetVaildImageRect(), long(m_pPM->GetWidth()),
                                     long(m_pPM->GetHeight()), x, y, xf, yf);
}

CRect hbImageView::ImageToLocalRect(const CRect& in) const {
    // Flips against the widget height, because image rects count from the bottom and widget rects
    // from the top.
    return qv::imageToLocalRect(in, height());
}

bool hbImageView::LocalToImageFilePoint(double x, double y, long& xf, long& yf) const {
    return ImageToImageFilePoint(x, y, xf, yf);
}

bool hbImageView::MyIntersectRect(CRect& out, const CRect& a, const CRect& b) {
    const QRectF meet = QRectF(a.left, a.top, a.right - a.left, a.bottom - a.top)
                            .intersected(QRectF(b.left, b.top, b.right - b.left, b.bottom - b.top));
    // On no overlap, out stays zeroed and the result is false; rects that only touch count as no
    // overlap. {0,0,10,10} and {5,5,20,20} give {5,5,10,10}, truncated back to int32.
    out = CRect{};
    if (meet.isEmpty()) {
        return false;
    }
    out.left = int32_t(meet.left());
    out.top = int32_t(meet.top());
    out.right = int32_t(meet.left() + meet.width());
    out.bottom = int32_t(meet.top() + meet.height());
    return true;
}

// True only when drag and drop is enabled and the point maps to a pixel of the image file.
bool hbImageView::CanDragAndDrop(double localX, double localY) const {
    if (!m_fEnableDragAndDrop) {
        return false;
    }
    long xf, yf;
    return LocalToImageFilePoint(localX, localY, xf, yf);
}

void hbImageView::setMouseEventDelegate(QObject* delegate, const char* selector) {
    // Focus and mouse tracking let the view get key input and moves without a pressed button;
    // delegateClear leaves both on.
    setFocus();
    setMouseTracking(true);
    mouseEventDelegate = delegate;
    mouseEventSelector = selector;
}

void hbImageView::delegateClear() {
    mouseEventDelegate = nullptr;
    mouseEventSelector = nullptr;
}

// Maps a preview block through image-file coordinates into view coordinates and tests it against
// the viewport; it needs m_pPM to be non-null.
bool hbImageView::blockVisible(const CRect& block, bool before) const {
    CRect file, image;
    if (before) {
        m_pPM->BeforeImageToImageFileRect(&block, file);
    } else {
        m_pPM->AfterImageToImageFileRect(&block, file);
    }
    ImageFileToImagePoint(file, image);
    return toQRect(image).intersects(visibleArea());
}

// Flags each block of the grid that overlaps area and leaves the flags of all other blocks as they
// were.
void hbImageView::markVisibleBlocks(CSplitRect& draft, bool before, const QRect& area) {
    for (size_t n = 0; n < draft.m_vBlockFlag.size(); ++n) {
        CRect block, file, image;
        draft.GetBlockRect(short(n), block);
        if (before) {
            m_pPM->BeforeImageToImageFileRect(&block, file);
        } else {
            m_pPM->AfterImageToImageFileRect(&block, file);
        }
        ImageFileToImagePoint(file, image);
        if (toQRect(image).intersects(area)) {
            draft.SetBlockFlag(short(n), true);
        }
    }
}

void hbImageView::UpdateDrawImage(bool before, bool after) {
    if (!m_pPM) {
        return;
    }
    const CRect p = qv::previewRect(GetVaildImageRect(), long(m_pPM->GetWidth()),
                                    long(m_pPM->GetHeight()));
    // A preview of no pixels is never asked for: nothing is shown yet.
    if (p.right <= 0 || p.bottom <= 0) {
        // The requests are kept and served by the next call that finds a preview of nonzero size.
        m_fUpdateBeforeImageReq |= before;
        m_fUpdateAfterImageReq |= after;
        return;
    }
    // Only the shown preview is laid out; a request for the other one waits in its pending flag
    // until that preview is shown.
    if (m_pPM->GetDispImage() == kDispBefore) {
        signed char made = 0;
        // A nonzero made lays both grids out again over p, just as an explicit or pending request
        // does.
        m_pPM->SetBeforeImageSize(&p, made);
        if (made || before || m_fUpdateBeforeImageReq) {
            m_fUpdateBeforeImageReq = false;
            m_BeforeSplitRectDraft.SetWholeRect(p);
            if (imageReady() && m_pPM->GetDispImage() == kDispBefore) {
                // Blocks visible now go straight to full resolution.
                markVisibleBlocks(m_BeforeSplitRectDraft, true, visibleArea());
            }
            m_BeforeSplitRectReal.SetWholeRect(p);
        }
        m_fUpdateAfterImageReq |= after;
    }
    if (m_pPM->GetDispImage() != kDispAfter) {
        return;
    }
    signed char made = 0;
    m_pPM->SetAfterImageSize(&p, made);
    // The after grids also take the block size the manager reports, and BuildParamEditDoc runs
    // only when they were laid out again.
    if (made || after || m_fUpdateAfterImageReq) {
        m_fUpdateAfterImageReq = false;
        long bw = 0, bh = 0;
        m_pPM->GetUpdateAfterImageBlockSize(bw, bh);
        m_AfterSplitRectDraft.SetWholeRect(p);
        m_AfterSplitRectDraft.SetBlockSize(int32_t(bw), int32_t(bh));
        if (imageReady() && m_pPM->GetDispImage() == kDispAfter) {
            markVisibleBlocks(m_AfterSplitRectDraft, false, visibleArea());
        }
        m_AfterSplitRectReal.SetWholeRect(p);
        m_AfterSplitRectReal.SetBlockSize(int32_t(bw), int32_t(bh));
        m_pPM->BuildParamEditDoc();
    }
    // While the after preview is shown, a request for the before preview waits in its flag.
    m_fUpdateBeforeImageReq |= before;
}

void hbImageView::SetRate(double rate) {
    qv::checkMainThread("hbImageView::SetRate");
    m_Rate = rate;
    // The resize comes first so that UpdateDrawImage sees the new display rect.
    UpdateImage();
    if (imageReady()) {
        UpdateDrawImage(false, false);
        Refresh();
    }
}

// After the grids are laid out, the requested previews are cleared, except that the after preview
// is kept while it is shown. Without a ready image, both previews are freed.
void hbImageView::UpdateImageFileBefore(bool before, bool after) {
    qv::runOnMain(
        [this, before, after] {
            UpdateImage();
            if (imageReady()) {
                UpdateDrawImage(before, after);
                if (before) {
                    m_pPM->ClearBeforeImage();
                }
                if (after && m_pPM->GetDispImage() != kDispAfter) {
                    m_pPM->ClearAfterImage();
                }
            } else if (m_pPM) {
                m_pPM->FreeBeforeAfterImage();
            }
            Refresh();
        },
        true);
}

void hbImageView::UpdateDispImage() {
    qv::runOnMain(
        [this] {
            UpdateImage();
            if (imageReady()) {
                UpdateDrawImage(false, false);
            }
        },
        true);
}

void hbImageView::Refresh() {
    // The repaint is done before the call returns, as with every runOnMain(..., true) here.
    qv::runOnMain([this] { repaint(); }, true);
}

void hbImageView::UpdateImageDoc() {
    qv::runOnMain(
        [this] {
            if (!m_pPM) {
                return;
            }
            // While the after preview is not shown, the change is only noted; UpdateDrawImage
            // serves it once that preview is shown.
            if (m_pPM->GetDispImage() != kDispAfter) {
                m_fUpdateAfterImageReq = true;
                return;
            }
            long bw = 0, bh = 0;
            m_pPM->GetUpdateAfterImageBlockSize(bw, bh);
            // Both after grids take the new block size and lose all flags, so every block is drawn
            // anew.
            for (CSplitRect* grid : {&m_AfterSplitRectDraft, &m_AfterSplitRectReal}) {
                grid->SetBlockSize(int32_t(bw), int32_t(bh));
                grid->SetAllBlockFlag(false);
            }
            // The area here is the whole view, not only the viewport, so blocks outside it are
            // flagged as well.
            if (imageReady()) {
                // The full pass re-renders these; a draft would only flicker.
                markVisibleBlocks(m_AfterSplitRectDraft, false, rect());
            }
            repaint();
        },
        true);
}

void hbImageView::UpdateDispMode() {
    qv::runOnMain(
        [this] {
            if (!m_pPM) {
                return;
            }
            const bool ready = imageReady();
            // All four grids lose their flags. Only the draft grid of the shown preview gets
            // blocks flagged, over the whole view. The preview not shown is then cleared.
            m_BeforeSplitRectDraft.SetAllBlockFlag(false);
            if (ready && m_pPM->GetDispImage() == kDispBefore) {
                markVisibleBlocks(m_BeforeSplitRectDraft, true, rect());
            }
            m_BeforeSplitRectReal.SetAllBlockFlag(false);
            long bw = 0, bh = 0;
            m_pPM->GetUpdateAfterImageBlockSize(bw, bh);
            for (CSplitRect* grid : {&m_AfterSplitRectDraft, &m_AfterSplitRectReal}) {
                grid->SetBlockSize(int32_t(bw), int32_t(bh));
                grid->SetAllBlockFlag(false);
            }
            if (ready && m_pPM->GetDispImage() == kDispAfter) {
                markVisibleBlocks(m_AfterSplitRectDraft, false, rect());
            }
            if (ready) {
                if (m_pPM->GetDispImage() == kDispBefore) {
                    m_pPM->ClearAfterImage();
                } else {
                    m_pPM->ClearBeforeImage();
                }
            }
            repaint();
        },
        true);
}

namespace {

// Connects the view and one preview to the block pass: rendering and mapping go to the manager's
// before or after methods, and repaints go to the view.
class ViewBlockHost final : public qv::PreviewBlockHost {
public:
    ViewBlockHost(hbImageView& view, CProjectManage& pm, bool before,
                  std::function<bool(const CRect&)> visible)
        : m_view(view), m_pm(pm), m_before(before), m_visible(std::move(visible)) {}
    bool isBlockVisible(const CRect& block) override { return m_visible(block); }
    bool renderBlock(const CRect& block, short step) override {
        return m_before ? m_pm.UpdateBeforeImage(&block, step)
                        : m_pm.UpdateAfterImage(&block, step);
    }
    bool stopDrawing() override { return m_pm.CheckStopDrawingImage() != 0; }
    bool windowVisible() override { return m_view.isVisible(); }
    // Repaints only the block's area in view coordinates; grow widens it by 2 pixels on each side,
    // so a 10 by 10 block repaints 14 by 14.
    void displayBlock(const CRect& block, bool grow) override {
        CRect file, image;
        if (m_before) {
            m_pm.BeforeImageToImageFileRect(&block, file);
        } else {
            m_pm.AfterImageToImageFileRect(&block, file);
        }
        m_view.ImageFileToImagePoint(file, image);
        QRect r = toQRect(image);
        if (grow) {
            r.adjust(-2, -2, 2, 2);
        }
        m_view.repaint(r);
    }
    void displayAll() override { m_view.repaint(); }

private:
    hbImageView& m_view;
    CProjectManage& m_pm;
    bool m_before;
    std::function<bool(const CRect&)> m_visible;
};

} // namespace

bool hbImageView::tick(bool before) {
    if (!m_pPM) {
        return false;
    }
    // The visibility test uses the viewport, so blocks scrolled out of sight count as not visible.
    ViewBlockHost host(*this, *m_pPM, before,
                       [this, before](const CRect& b) { return blockVisible(b, before); });
    return before ? qv::runPreviewTick(m_BeforeSplitRectDraft, m_BeforeSplitRectReal,
                                       m_Rate > 0.0, host)
                  : qv::runPreviewTick(m_AfterSplitRectDraft, m_AfterSplitRectReal,
                                       m_Rate > 0.0, host);
}

bool hbImageView::UpdateBeforeImage() {
    return tick(true);
}

bool hbImageView::UpdateAfterImage() {
    return tick(false);
}

// Draws nothing while the image is not ready, the view is hidden, a batch runs or the manager asks
// to stop; otherwise it ticks the shown preview, and only when its image is valid.
bool hbImageView::tickShown() {
    if (!m_pPM || !m_pPM->IsImageReady() || !isVisible() || m_pPM->NowBatch() ||
        m_pPM->CheckStopDrawingImage() != 0) {
        return false;
    }
    const CImageEx* beforeImage = m_pPM->GetBeforeImage();
    const CImageEx* afterImage = m_pPM->GetAfterImage();
    bool drew = false;
    if (m_pPM->GetDispImage() == kDispBefore && beforeImage && beforeImage->m_fValid) {
        drew = UpdateBeforeImage();
    } else if (m_pPM->GetDispImage() == kDispAfter && afterImage && afterImage->m_fValid) {
        drew = UpdateAfterImage();
    }
    return drew;
}

void hbImageView::pollOnce() {
    // A job may clear the stop-drawing flag while it still works; the interface lock says so.
    if (appCon && appCon->isInterfaceLocked()) {
        return;
    }
    // A paint skipped while the lock was held is made up here, on the first poll after it is
    // released.
    if (m_paintWhenFree) {
        m_paintWhenFree = false;
        update();
    }
    // While visible blocks remain the next tick follows as soon as the events queued meanwhile
    // (input, paints) are handled: the preview settles in one go, yet no single call on the
    // GUI thread grows beyond one tick's budget of blocks.
    if (tickShown()) {
        m_followUp.start();
    }
}

void hbImageView::SettlePreview() {
    // The opening job asks, holding the interface lock, and waits: the image cannot change
    // meanwhile. Each tick draws its budget; they follow one another until every visible block
    // is drawn (a fitted preview of a large window is a few tens of blocks).
    qv::runOnMain(
        [this] {
            // Lets paintEvent draw the live preview even though the job holds the interface lock.
            m_jobWaits = true;
            // Ends at the first tick that draws nothing, when visible blocks run out or drawing is
            // forbidden.
            while (tickShown()) {
            }
            // Drawn now, while the job waits: paints after this show this frame until it ends.
            repaint();
            m_jobWaits = false;
        },
        true);
}

void hbImageView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // While a job holds the interface the project is the job's: it frees and refills the images
    // the preview is drawn from. The preview then shows what it last drew and is drawn anew
    // once the job lets go, unless the job itself waits for this drawing.
    if (appCon && appCon->isInterfaceLocked() && !m_jobWaits) {
        painter.fillRect(event->rect(), kBackground);
        // When the cached frame's size no longer matches the view, only the grey shows.
        if (m_lastFrame.deviceIndependentSize().toSize() == size()) {
            painter.drawPixmap(event->rect(), m_lastFrame, physicalRect(event->rect()));
        }
        m_paintWhenFree = true;
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // The cache is in device pixels: a 400 by 300 view at ratio 2 gets an 800 by 600 pixmap,
    // rebuilt only when that size changes.
    const QSize physical = (QSizeF(size()) * ratio).toSize();
    if (m_lastFrame.size() != physical) {
        m_lastFrame = QPixmap(physical);
        m_lastFrame.setDevicePixelRatio(ratio);
    }
    {
        QPainter frame(&m_lastFrame);
        // The whole frame is redrawn on each paint; only the event rect is then copied to the
        // screen.
        frame.fillRect(rect(), kBackground);
        drawPreview(frame);
    }
    painter.drawPixmap(event->rect(), m_lastFrame, physicalRect(event->rect()));
}

QRect hbImageView::physicalRect(const QRect& r) const {
    const qreal ratio = m_lastFrame.devicePixelRatio();
    return QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio).toAlignedRect();
}

void hbImageView::drawPreview(QPainter& painter) {
    // During a batch, or before the image is ready, only the grey background is left.
    if (!m_pPM || !m_pPM->IsImageReady() || m_pPM->NowBatch()) {
        return;
    }
    CRect source, dest;
    qv::calcDrawImageRect(QRectF(0, 0, width(), height()), m_ImageDispRect,
                          long(m_pPM->GetWidth()), long(m_pPM->GetHeight()), source, dest);
    // The model's destination is bottom-up; the widget paints top-down.
    const CRect widgetDest = qv::imageToLocalRect(dest, height());
    const CRect bounds = toCRect(rect());
    QtPreviewPainter previewPainter(painter);
    m_pPM->Render(previewPainter, &bounds, &widgetDest, &source);
    // Drag handles are drawn only over the after preview, mapped like the image.
    if (m_pDragItem && m_pPM->GetDispImage() == kDispAfter) {
        QtDragCanvas canvas(painter);
        m_pDragItem->Render(&canvas, widgetDest, source, height());
    }
}

void hbImageView::onViewportResized() {
    if (m_pPM && !imageReady()) {
        // Without an image the view covers the viewport at once; left at its first size it
        // would show as a lighter patch in the corner.
        UpdateImage();
    }
    // The first resize of a burst lays the view out and repaints at once. Later ones only restart
    // the end timer, so the next full update waits until resizing settles.
    if (!m_liveResize) {
        m_liveResize = true;
        if (!m_pPM || imageReady()) {
            UpdateImage();
            repaint();
        }
    }
    m_resizeEnd.start();
}

void hbImageView::endLiveResize() {
    // The project is the job's while it holds the interface: the preview takes up the new size
    // once the job ends.
    if (appCon && appCon->isInterfaceLocked()) {
        // Retried every 150 ms until the lock is released.
        m_resizeEnd.start();
        return;
    }
    m_liveResize = false;
    if (!m_pPM) {
        UpdateImage();
        repaint();
        return;
    }
    if (!imageReady()) {
        return;
    }
    UpdateImage();
    repaint();
    // With a rate of 0 or less, the grids are laid out again for the new size; a positive rate
    // keeps them.
    if (m_Rate <= 0.0) {
        UpdateDrawImage(false, false);
    }
}

bool hbImageView::inLiveResize() {
    // Returns false at once, without waiting, when another holder has m_Lock.
    std::unique_lock lock(m_Lock, std::try_to_lock);
    if (!lock.owns_lock()) {
        return false;
    }
    if (!m_pPM) {
        return false;
    }
    if (imageReady()) {
        UpdateImage();
    }
    return true;
}
