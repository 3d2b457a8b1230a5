#pragma once

#include "shell/ImageList.h"

#include <QAbstractTableModel>

#include <functional>

// The list table's model: a snapshot of the entry pointers taken on the GUI thread at each
// reload; every cell reads its entry, so the table keeps no copy of the data.
class ImageListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 5;

    explicit ImageListModel(qv::ImageList& list, QObject* parent = nullptr);

    void reload();
    // 0: no pictures; 1 and 2: the entries' thumbnails.
    void setThumbnailTag(int tag) { m_thumbnailTag = tag; }
    qv::ImageEntry entryAt(int row) const;
    // Called for a click on a check box, with the row.
    void setCheckHandler(std::function<void(int)> handler) { m_onCheck = std::move(handler); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    qv::ImageList& m_list;
    std::vector<qv::ImageEntry> m_rows;
    int m_thumbnailTag = 0;
    std::function<void(int)> m_onCheck;
};
