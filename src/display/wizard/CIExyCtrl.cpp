#include "display/wizard/CIExyCtrl.h"

#include <QFont>
#include <QPainter>

CIExyCtrl::CIExyCtrl(QWidget* parent) : QWidget(parent) {}
CIExyCtrl::~CIExyCtrl() = default;

void CIExyCtrl::setMouseActionDelegate(qv::CIExyPickCallback callback) {
    m_callback = std::move(callback);
}
void CIExyCtrl::SetOrgValue(const _CIExy* value) {
    m_chart.SetOrgValue(value);
    update();
}
void CIExyCtrl::SetResultPoint(const _CIExy* value) {
    SetOrgValue(value);
}
void CIExyCtrl::SetCurValue(const _CIExy* value) {
    m_chart.SetCurValue(value);
    update();
}
void CIExyCtrl::ResetCurValue() {
    m_chart.ResetCurValue();
    update();
}
_CIExy CIExyCtrl::GetCurValue() const {
    return m_chart.GetCurValue();
}
void CIExyCtrl::ResetView() {
    m_chart.ResetView();
    update();
}
void CIExyCtrl::SetIsEnableGraph(bool measureWndActive) {
    m_chart.SetIsEnableGraph(measureWndActive);
}
bool CIExyCtrl::GetDaylightCIExy(int temperature, _CIExy* xy) {
    return qv::CIExyChart::GetDaylightCIExy(temperature, xy);
}
bool CIExyCtrl::ValueToPoint(const _CIExy& value, CPointD& point, const qv::RectD& rect) const {
    return qv::CIExyChart::ValueToPoint(value, point, rect);
}
bool CIExyCtrl::PointToValue(const CPointD& point, _CIExy& value, const qv::RectD& rect) const {
    return qv::CIExyChart::PointToValue(point, value, rect);
}
int CIExyCtrl::PtInBlackbodyArea(const CPointD* point) const {
    return m_chart.PtInBlackbodyArea(point);
}
int CIExyCtrl::PtInDaylightArea(const CPointD* point) const {
    return m_chart.PtInDaylightArea(point);
}
void CIExyCtrl::MakeBlackbodyArea(const qv::RectD& rect) {
    m_chart.MakeBlackbodyArea(rect);
}
void CIExyCtrl::MakeDaylightArea(const qv::RectD& rect) {
    m_chart.MakeDaylightArea(rect);
}
bool CIExyCtrl::checkMinMaxValue(_CIExy* maxValue, _CIExy* minValue) const {
    return m_chart.checkMinMaxValue(maxValue, minValue, bounds());
}
bool CIExyCtrl::GetTextRect(int temperature, CRect* textRect, const qv::RectD& rect,
                            CPointD* point) const {
    return m_chart.GetTextRect(temperature, textRect, rect, point);
}
qv::RectD CIExyCtrl::bounds() const {
    return {0.0, 0.0, double(width()), double(height())};
}
void CIExyCtrl::DrawAxis(QPainter&, const qv::RectD&) const {}
void CIExyCtrl::DrawDaylightLine(QPainter&, const qv::RectD&) const {}
void CIExyCtrl::DrawKelvinPoint(QPainter&, const qv::RectD&) const {}
void CIExyCtrl::DrawDaylightPoint(QPainter&, const qv::RectD&) const {}
void CIExyCtrl::DrawPoint(QPainter&, const qv::RectD&, const _CIExy&, const QColor&) const {}
QFont CIExyCtrl::labelFont() {
    return QFont();
}
void CIExyCtrl::paintEvent(QPaintEvent*) {}
void CIExyCtrl::mousePressEvent(QMouseEvent*) {}
void CIExyCtrl::keyPressEvent(QKeyEvent*) {}
void CIExyCtrl::focusOutEvent(QFocusEvent*) {}
void CIExyCtrl::report(const _CIExy& xy, int temperature, bool isTemperature) {
    if (m_callback) {
        m_callback(xy, temperature, isTemperature);
    }
}
