/*
 * Lays out and paints the list table's file-name and folder cells. IconedCellLayout::compute is a
 * pure function of the cell frame, the measured text and the thumbnail size, so paint only gathers
 * those from the model and the style, asks for the layout and draws what it says. IconTableView
 * installs the delegate in both columns.
 */
#include "shell/IconedCell.h"

#include <QPainter>

#include <algorithm>

IconedCellLayout IconedCellLayout::compute(const QRectF& frame, bool hasText,
                                           const QSizeF& textSize, bool error,
                                           const QSize& image) {
    IconedCellLayout out;
    const double x = frame.x();
    const double y = frame.y();
    const double w = frame.width();
    const double h = frame.height();
    double tw = w;
    double th = h;
    double textTop = y;
    if (hasText) {
        tw = textSize.width();
        th = textSize.height();
        // The text is centred in the 20-pixel line: a 14-pixel-high text starts 3 pixels below the
        // frame's top.
        textTop = y + (kTextLineHeight - th) / 2;
    }
    out.textRect = QRectF(x, textTop, tw, th);
    if (error) {
        out.strike = true;
        // A failed entry gets a 1-pixel line through the middle of its text and returns before any
        // picture is placed.
        out.strikeRect = QRectF(x, textTop + (th - 1) / 2, tw, 1);
        return out;
    }
    if (image.isEmpty()) {
        return out;
    }
    // The square box sits under the text line inside a 3-pixel margin: a 100 by 80 cell gives
    // min(94, 54) = 54, and a 200 by 100 thumbnail (ratio 2) is drawn 54 by 27, centred vertically
    // in it.
    const double box = std::min(w - 2 * MARGIN_X, h - kTextLineHeight - 2 * MARGIN_X);
    if (box <= 0) {
        return out;
    }
    // The image is not empty here, so its height is above zero.
    const double r = double(image.width()) / image.height();
    const double dw = r > 1.0 ? box : box * r;
    const double dh = r > 1.0 ? box / r : box;
    out.drawImage = true;
    out.imageRect = QRectF(x + MARGIN_X + (box - dw) / 2,
                           y + kTextLineHeight + MARGIN_X + (box - dh) / 2, dw, dh);
    return out;
}

QString IconedCell::shownLine(const QStyleOptionViewItem& option, const QString& text) {
    return QFontMetricsF(option.font).elidedText(text, Qt::ElideMiddle, option.rect.width());
}

void IconedCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QImage image = index.data(qv::kThumbnailRole).value<QImage>();
    const bool error = index.data(qv::kOpenErrorRole).toBool();

    painter->save();
    if (opt.state & QStyle::State_Selected) {
        painter->fillRect(opt.rect, opt.palette.highlight());
        painter->setPen(opt.palette.color(QPalette::HighlightedText));
    } else {
        painter->setPen(opt.palette.color(QPalette::Text));
    }
    const QFontMetricsF fm(opt.font);
    const QSizeF textSize = text.isEmpty() ? QSizeF()
                                           : fm.boundingRect(QRectF(opt.rect), Qt::TextSingleLine,
                                                             text).size();
    const IconedCellLayout layout = IconedCellLayout::compute(
        QRectF(opt.rect), !text.isEmpty(), textSize, error, image.size());
    painter->setFont(opt.font);
    // The text spans the whole cell width, cut in the middle by shownLine; textRect supplies only
    // its vertical place.
    painter->drawText(QRectF(opt.rect.x(), layout.textRect.y(), opt.rect.width(),
                             layout.textRect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownLine(opt, text));
    if (layout.strike) {
        // Clipped to the cell so a name wider than the cell is not struck past it; the pen colour
        // keeps the line matching the text when selected.
        painter->fillRect(layout.strikeRect.intersected(QRectF(opt.rect)), painter->pen().color());
    } else if (layout.drawImage) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(layout.imageRect, image);
    }
    painter->restore();
}

IconTableView::IconTableView(QWidget* parent) : QTableView(parent) {
    // Both delegates are parented to the view, which deletes them with itself.
    setItemDelegateForColumn(kIconColumn, new IconedCell(this));
    setItemDelegateForColumn(kFolderColumn, new IconedCell(this));
}
