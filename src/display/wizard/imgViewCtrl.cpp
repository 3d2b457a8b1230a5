#include "display/wizard/imgViewCtrl.h"

imgViewCtrl::imgViewCtrl(QWidget* parent) : QWidget(parent) {}
imgViewCtrl::~imgViewCtrl() = default;

void imgViewCtrl::setImgView(int n) {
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
    m_mouseEventDelegate = delegate;
    m_mouseEventHandler = std::move(handler);
}
void imgViewCtrl::paintEvent(QPaintEvent*) {}
void imgViewCtrl::mousePressEvent(QMouseEvent*) {}
void imgViewCtrl::mouseReleaseEvent(QMouseEvent*) {}
void imgViewCtrl::loadPicture() {
    update();
}
