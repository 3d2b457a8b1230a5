#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QStyledItemDelegate>
#include <QTableView>

// Where the parts of a file-name cell go, in the table's top-down coordinates: the text line
// on top, the picture centred in a square box under it.
struct IconedCellLayout {
    static constexpr int MARGIN_X = 3;
    static constexpr int kTextLineHeight = 20;

    QRectF textRect;
    bool strike = false;  // the entry failed to open: a line through the text, no picture
    QRectF strikeRect;
    bool drawImage = false;
    QRectF imageRect;

    // frame: the cell; textSize: the measured text (ignored without text); image: the
    // thumbnail's pixel size (an empty size for none).
    static IconedCellLayout compute(const QRectF& frame, bool hasText, const QSizeF& textSize,
                                    bool error, const QSize& image);
};

// Item data roles the list model answers for the file-name column.
namespace qv {
inline constexpr int kThumbnailRole = Qt::UserRole + 1; // QImage, null when none
inline constexpr int kOpenErrorRole = Qt::UserRole + 2; // bool
} // namespace qv

// Draws the file-name column: the name, then the entry's thumbnail, or the name struck through
// when the entry failed to open. A cell without those roles gets the text line alone.
class IconedCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The cell's text line for a text: whole, or cut in the middle to the cell's width, so that
    // both ends of a name or a path stay in view.
    static QString shownLine(const QStyleOptionViewItem& option, const QString& text);
};

// The list table: installs an IconedCell in the file-name column, and in the folder column,
// where it draws the path as one line cut in the middle (wrapped, the row's height would cut it
// off).
class IconTableView : public QTableView {
    Q_OBJECT
public:
    static constexpr int kIconColumn = 2;
    static constexpr int kFolderColumn = 3;
    explicit IconTableView(QWidget* parent = nullptr);
};
