/*
 * Presents the image list as a five-column Qt table over a snapshot of entry pointers that reload
 * takes on the GUI thread; each cell reads its entry's fields when the view asks. Column 0 shows
 * the stored number plus one, column 1 a check box whose clicks go to a handler instead of the
 * entry, column 2 the file name with thumbnail and open-error roles, column 3 the folder and
 * column 4 the LUT name. Rows outside the snapshot answer empty values until the next reload.
 */
#include "shell/ImageListModel.h"

#include "engine/ImageFileInfo.h"
#include "platform/codec/Bitmap.h"
#include "platform/ui/RunOnMain.h"
#include "platform/ui/PathText.h"
#include "shell/IconedCell.h"

#include <QImage>

namespace {

QString lastComponent(const std::string& path) {
    // A path without a slash is returned whole; "/a/b.tif" gives "b.tif".
    const size_t slash = path.find_last_of('/');
    return qv::qStringFromPath(slash == std::string::npos ? path : path.substr(slash + 1));
}

QString folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // "/a/b.tif" gives "/a", but "/b.tif" gives an empty folder, since the slash at index 0 leaves
    // substr(0, 0).
    return qv::qStringFromPath(slash == std::string::npos ? std::string()
                                                             : path.substr(0, slash));
}

// The thumbnail's pixels without a copy; the image keeps the shared bitmap alive.
QImage wrap(ImageFileInfo::Thumbnail thumbnail) {
    if (!thumbnail || thumbnail->empty()) {
        return {};
    }
    // A heap copy of the shared pointer rides along as the cleanup argument; Qt calls the lambda
    // when the last QImage sharing these pixels goes, which releases the bitmap.
    auto* keep = new ImageFileInfo::Thumbnail(thumbnail);
    return QImage(
        thumbnail->data(), thumbnail->width(), thumbnail->height(),
        int(thumbnail->bytesPerRow()), QImage::Format_RGB888,
        [](void* p) { delete static_cast<ImageFileInfo::Thumbnail*>(p); }, keep);
}

} // namespace

ImageListModel::ImageListModel(qv::ImageList& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list) {}

void ImageListModel::reload() {
    qv::checkMainThread("ImageListModel::reload");
    beginResetModel();
    // Taken between the reset calls so that attached views query every row and column afresh.
    m_rows = m_list.snapshot();
    endResetModel();
}

qv::ImageEntry ImageListModel::entryAt(int row) const {
    if (row < 0 || size_t(row) >= m_rows.size()) {
        return nullptr;
    }
    return m_rows[size_t(row)];
}

int ImageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ImageListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant ImageListModel::data(const QModelIndex& index, int role) const {
    const qv::ImageEntry e = entryAt(index.row());
    if (!e) {
        return {};
    }
    switch (index.column()) {
    case 0:
        if (role == Qt::DisplayRole) {
            // Stored numbers start at 0, so an entry numbered 0 shows as "1".
            return qlonglong(e->GetParamA()) + 1;
        }
        if (role == Qt::TextAlignmentRole) {
            return int(Qt::AlignRight | Qt::AlignTop);
        }
        break;
    case 1:
        if (role == Qt::CheckStateRole) {
            return e->GetParamB() ? Qt::Checked : Qt::Unchecked;
        }
        break;
    case 2:
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            return role == Qt::DisplayRole ? lastComponent(e->GetFileName())
                                           : qv::qStringFromPath(e->GetFileName());
        }
        if (role == qv::kThumbnailRole) {
            // Any tag other than 1 or 2 gives a null image, so the delegate draws no picture.
            return m_thumbnailTag == 1 || m_thumbnailTag == 2 ? wrap(e->GetThumbnail()) : QImage();
        }
        if (role == qv::kOpenErrorRole) {
            return e->GetOpenError() != 0;
        }
        break;
    case 3:
        // The cell shows one line, cut in the middle when it is long: the tip has it whole.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            return folderOf(e->GetFileName());
        }
        break;
    case 4:
        if (role == Qt::DisplayRole) {
            return QString::fromStdString(e->GetLutName());
        }
        break;
    default:
        break;
    }
    // Column 0 answers alignment itself and returns early; every other column falls through to
    // left and top here.
    if (role == Qt::TextAlignmentRole) {
        return int(Qt::AlignLeft | Qt::AlignTop);
    }
    return {};
}

bool ImageListModel::setData(const QModelIndex& index, const QVariant&, int role) {
    // The value is ignored: the handler decides the new marks, and true is returned even when no
    // handler is set.
    if (role != Qt::CheckStateRole || index.column() != 1 || !entryAt(index.row())) {
        return false;
    }
    if (m_onCheck) {
        m_onCheck(index.row());
    }
    return true;
}

QVariant ImageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    static const char* const kTitles[kColumns] = {"No.", "", "File", "Folder", "Display LUT"};
    // A section outside the five titles gives an empty variant.
    return section >= 0 && section < kColumns ? QString::fromLatin1(kTitles[section]) : QVariant();
}

Qt::ItemFlags ImageListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == 1) {
        f |= Qt::ItemIsUserCheckable;
    }
    return f;
}
