#pragma once

#include <QKeySequence>
#include <QList>
#include <QMainWindow>

#include <memory>

class QAction;
class QKeyEvent;
class QComboBox;
class QLabel;
class QScrollArea;
class QWidget;

namespace Ui {
class HuebrimWindow;
}

// The main window: the menus and toolbar of the .ui file, the readout fields in the toolbar,
// the pane container beside the preview, and local-file drops. What the window is asked (may it
// close, what a drop means) goes to its delegate.
class QMimeData;

class HuebrimWindow : public QMainWindow {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual bool windowShouldClose() = 0;
        virtual void windowWillClose() = 0;
        virtual void OnDropFiles(const QStringList& paths) = 0;
        // Dropped names that no file can have (see Drop::refused).
        virtual void OnDropRefused(const QStringList& names) = 0;
        virtual void windowDidResize() = 0;
    };

    explicit HuebrimWindow(QWidget* parent = nullptr);
    ~HuebrimWindow() override;

    void setDelegate(Delegate* delegate) { m_delegate = delegate; }

    struct Drop {
        // The local files a drop names, each carried with its own bytes (see PathText.h).
        QStringList files;
        // The addresses, as dropped, of local names no file can have (a NUL byte): refused
        // with a word rather than cut short into the name of another file.
        QStringList refused;
    };
    // What a drop holds; remote addresses and text are left out.
    static Drop readDrop(const QMimeData* mime);

    QWidget* oneView() const;
    QScrollArea* previewArea() const;
    QComboBox* rgbValue() const { return m_rgbValue; }
    QLabel* xyValue() const { return m_xyValue; }
    QLabel* xValue() const { return m_xValue; }
    QLabel* yValue() const { return m_yValue; }
    QComboBox* imageMagni() const { return m_imageMagni; }
    QAction* action(const char* objectName) const;
    // The menu and toolbar actions that carry a tag.
    QList<QAction*> taggedActions() const;

    // The keys of Undo and Redo: the platform's own, and Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y
    // whatever the platform's habit, since users come with either.
    static QList<QKeySequence> undoKeys();
    static QList<QKeySequence> redoKeys();
    static bool isUndoOrRedoKey(const QKeyEvent* event);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<Ui::HuebrimWindow> ui;
    Delegate* m_delegate = nullptr;
    QComboBox* m_rgbValue = nullptr;
    QLabel* m_xyValue = nullptr;
    QLabel* m_xValue = nullptr;
    QLabel* m_yValue = nullptr;
    QComboBox* m_imageMagni = nullptr;
};
