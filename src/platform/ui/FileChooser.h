#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace qv {

// The open panels of the program. The standard chooser is a QFileDialog; tests install their own.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // One existing file whose name ends in one of the extensions (no dot; empty means any);
    // nothing when the user cancelled.
    virtual std::optional<QString> chooseFile(const QString& title, const QStringList& extensions,
                                              const QString& startFolder, QWidget* parent) = 0;
    // One existing folder.
    virtual std::optional<QString> chooseFolder(const QString& title, const QString& startFolder,
                                                QWidget* parent) = 0;
};

// The chooser in use; setFileChooser(null) restores the standard one. Answers the previous one.
FileChooser& fileChooser();
FileChooser* setFileChooser(FileChooser* chooser);

} // namespace qv
