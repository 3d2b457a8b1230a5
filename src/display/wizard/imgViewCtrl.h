#pragma once

#include "display/wizard/PictureViewModel.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class CImageEx;

// The wizard's picture view: a rendered preview (a CImageEx the page owns), a named picture of
// the application, or a manual-page picture of a model. It reports a mouse-down to its
// mouse-event delegate and a mouse-up to its target's action (the picture grid of the picture
// page is nine of these).
class imgViewCtrl : public QWidget {
    Q_OBJECT

public:
    // The action sent on mouse-up, with the view.
    using Action = std::function<void(imgViewCtrl*)>;
    // The delegate's handler of a mouse-down, with the event.
    using MouseEventHandler = std::function<void(QMouseEvent*)>;

    explicit imgViewCtrl(QWidget* parent = nullptr);
    ~imgViewCtrl() override;

    // 1 big chart, 2 mid chart, 3 small chart, 0 and -1 "001.tif"; other values are ignored.
    void setImgView(int n);
    // Manual page k of the model with productCode ("%03d.jpg" of k + 1 from its data folder);
    // k = -10 shows nothing.
    void setImgViewManu(int k, unsigned productCode);
    // Drops the picture.
    void releaseView();
    // The chart backdrop "CIExyCtrl.bmp".
    void setImgCIEGraph();
    // The preview shown in place of the picture; not owned (null: none). Its pixels are copied
    // now, so the view never reads a preview its page has since deleted.
    void setImageEx(CImageEx* image);
    CImageEx* imageEx() const { return m_pImageEx; }

    void setbNeedUpDate(bool needUpDate);
    // Answers whether the page must give the view a new preview, and clears it.
    bool IsNeedUpDate();

    // The receiver and the action of mouse-up. The action is sent only while the target lives.
    QObject* target() const { return m_target.data(); }
    void setTarget(QObject* target);
    const Action& action() const { return m_action; }
    void setAction(Action action);
    // Mouse-down goes to handler while delegate lives; the view takes the keyboard focus and
    // follows the pointer.
    void setMouseEventDelegate(QObject* delegate, MouseEventHandler handler);

    const qv::PictureViewModel& model() const { return m_model; }
    // What is drawn when no preview is set: the loaded picture (null when none or unreadable).
    const QImage& picture() const { return m_picture; }
    // The preview's pixels (null when none).
    const QImage& preview() const { return m_preview; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void loadPicture();

    qv::PictureViewModel m_model;
    QImage m_picture;
    CImageEx* m_pImageEx = nullptr;
    QImage m_preview;
    QPointer<QObject> m_target;
    Action m_action;
    QPointer<QObject> m_mouseEventDelegate;
    MouseEventHandler m_mouseEventHandler;
};
