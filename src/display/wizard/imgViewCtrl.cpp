/*
 * Draws one wizard picture. A PictureViewModel decides which picture is wanted and where it sits;
 * loadPicture turns that into an image, either from the application's named pictures or from a
 * file, and paintEvent draws it. A preview set through setImageEx takes precedence: its pixels are
 * converted once and stretched over the whole view, hiding the picture. Mouse presses go to the
 * delegate's handler and mouse releases go to the target's action, each only while its QPointer
 * still holds an object and a callable is set.
 */
#include "display/wizard/imgViewCtrl.h"

#include "display/wizard/YUp.h"
#include "imagefiles/CImageEx.h"
#include "platform/ui/NamedImage.h"

#include <QMouseEvent>
#include <QPainter>

imgViewCtrl::imgViewCtrl(QWidget* parent) : QWidget(parent) {}

imgViewCtrl::~imgViewCtrl() = default;

void imgViewCtrl::setImgView(int n) {
    // Reloads only when the model answers true; otherwise the current picture stays and nothing is
    // repainted.
    if (m_model.setImgView(n)) {
        loadPicture();
    }
}

void imgViewCtrl::setImgViewManu(int k, unsigned productCode) {
    m_model.setImgViewManu(k, productCode);
    loadPicture();
}

void imgViewCtrl::releaseView() {
    m_model.releaseView();
    loadPicture();
}

void imgViewCtrl::setImgCIEGraph() {
    m_model.setImgCIEGraph();
    loadPicture();
}

void imgViewCtrl::setImageEx(CImageEx* image) {
    m_pImageEx = image;
    // Cleared first, so a null image or one without an image rep leaves no stale preview from an
    // earlier call.
    m_preview = QImage();
    if (image != nullptr && image->m_pImageRep) {
        m_preview = qv::imageFromBitmap(*image->m_pImageRep);
    }
    update();
}

void imgViewCtrl::setbNeedUpDate(bool needUpDate) {
    m_model.setbNeedUpDate(needUpDate);
}

bool imgViewCtrl::IsNeedUpDate() {
    return m_model.IsNeedUpDate();
}

void imgViewCtrl::setTarget(QObject* target) {
    m_target = target;
}

void imgViewCtrl::setAction(Action action) {
    m_action = std::move(action);
}

void imgViewCtrl::setMouseEventDelegate(QObject* delegate, MouseEventHandler handler) {
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setFocus(Qt::OtherFocusReason);
    m_mouseEventDelegate = delegate;
    m_mouseEventHandler = std::move(handler);
}

void imgViewCtrl::loadPicture() {
    const std::string& name = m_model.picture();
    switch (m_model.source()) {
    case qv::PictureViewModel::Source::Named:
        m_picture = qv::namedImage(QString::fromStdString(name));
        break;
    case qv::PictureViewModel::Source::File:
        m_picture = qv::readImageFile(QString::fromStdString(name));
        break;
    case qv::PictureViewModel::Source::None:
        m_picture = QImage();
        break;
    }
    update();
}

void imgViewCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Any set preview wins, even when its conversion gave a null image: the view then stays blank
    // instead of falling back to the picture.
    if (m_pImageEx != nullptr) {
        if (!m_preview.isNull()) {
            p.drawImage(QRectF(rect()), m_preview);
        }
        return;
    }
    if (m_picture.isNull()) {
        return;
    }
    // drawRect works in bounds with its origin at 0,0, and the result goes through yUpToQt with
    // the view height before Qt draws it.
    const qv::RectD bounds{0.0, 0.0, double(width()), double(height())};
    const qv::RectD r = qv::PictureViewModel::drawRect(m_model.isManual(), m_picture.width(),
                                                       m_picture.height(), bounds);
    p.drawImage(qv::yUpToQt(r, bounds.height), m_picture);
}

void imgViewCtrl::mousePressEvent(QMouseEvent* event) {
    // m_mouseEventDelegate is a QPointer, so once the delegate is destroyed it reads null and
    // presses are dropped even though the handler remains.
    if (m_mouseEventDelegate && m_mouseEventHandler) {
        m_mouseEventHandler(event);
    }
}

void imgViewCtrl::mouseReleaseEvent(QMouseEvent*) {
    if (m_target && m_action) {
        m_action(this);
    }
}
