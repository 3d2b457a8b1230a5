#pragma once

#include "foundation/RGBColor.h"

#include <QWidget>

class ColorChangeView;

// An entry's From or To colour swatch. A click on an enabled swatch makes its entry current and
// then sends the editor the swatch's code (3 From, 4 To) with the entry index. It can carry an
// alert cross (a variation entry that is not valid).
class ColorPatchCtrl : public QWidget {
    Q_OBJECT
public:
    explicit ColorPatchCtrl(QWidget* parent = nullptr);

    void setCCV(ColorChangeView* view) { ccvCon = view; }
    void setAdjustment(unsigned code, int index);
    // Redraws only when a byte of the colour changes.
    void SetRGB(const RGBColor* rgb);
    void SetAlert(bool alert, bool draw);

    const RGBColor& rgb() const { return m_RGB; }
    bool alert() const { return m_Alert != 0; }
    unsigned adjustment() const { return m_Adjustment; }
    int tag() const { return m_index; }
    int redrawCount() const { return m_redraws; }

    QSize sizeHint() const override { return {56, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void redraw();

    ColorChangeView* ccvCon = nullptr;
    RGBColor m_RGB{0, 0, 0};
    char m_Alert = 0;
    unsigned m_Adjustment = 0;
    int m_index = 0;
    int m_redraws = 0;
};

// The list entry behind one entry's controls: a rounded frame marks the current entry, and a
// click on an entry that is not current makes it current.
class ColorChangeListView : public QWidget {
    Q_OBJECT
public:
    explicit ColorChangeListView(QWidget* parent = nullptr);

    void setParam(ColorChangeView* view, int index);
    void SetActive(bool active);
    bool isActive() const { return m_isActive != 0; }
    int index() const { return m_index; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    char m_isActive = 0;
    int m_index = 0;
    ColorChangeView* ccvCon = nullptr;
};
