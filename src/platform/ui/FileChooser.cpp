/*
 * Provides the standard open panels through QFileDialog behind a swappable global chooser;
 * fileChooser hands out the current one and setFileChooser replaces it, with null meaning the
 * dialog default.
 */
#include "platform/ui/FileChooser.h"

#include "platform/ui/RunOnMain.h"

#include <QFileDialog>

namespace qv {
namespace {

class DialogChooser final : public FileChooser {
public:
    std::optional<QString> chooseFile(const QString& title, const QStringList& extensions,
                                      const QString& startFolder, QWidget* parent) override {
        checkMainThread("chooseFile");
        // Extensions become one space-separated glob list, e.g. {"png", "tif"} gives "*.png
        // *.tif"; with no extensions the filter stays empty and any file is offered.
        QString filter;
        if (!extensions.isEmpty()) {
            QStringList globs;
            for (const QString& e : extensions) {
                globs << QStringLiteral("*.") + e;
            }
            filter = globs.join(QLatin1Char(' '));
        }
        const QString path = QFileDialog::getOpenFileName(parent, title, startFolder, filter);
        // QFileDialog answers an empty path on cancel, which becomes nullopt.
        if (path.isEmpty()) {
            return std::nullopt;
        }
        return path;
    }
    std::optional<QString> chooseFolder(const QString& title, const QString& startFolder,
                                        QWidget* parent) override {
        checkMainThread("chooseFolder");
        const QString path = QFileDialog::getExistingDirectory(parent, title, startFolder);
        if (path.isEmpty()) {
            return std::nullopt;
        }
        return path;
    }
};

DialogChooser g_standard;
FileChooser* g_chooser = &g_standard;

} // namespace

FileChooser& fileChooser() {
    return *g_chooser;
}

FileChooser* setFileChooser(FileChooser* chooser) {
    FileChooser* old = g_chooser;
    g_chooser = chooser ? chooser : &g_standard;
    // The standard chooser is reported as null, so handing the answer back to setFileChooser
    // restores the previous state exactly.
    return old == &g_standard ? nullptr : old;
}

} // namespace qv
