#include "shell/HuebrimWindow.h"

#include "platform/ui/PathText.h"
#include "ui_HuebrimWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMimeData>
#include <QUrl>


// Only local files can be opened; anything else dropped (text, remote addresses) is refused at
// the door so the delegate never sees it.
HuebrimWindow::Drop HuebrimWindow::readDrop(const QMimeData* mime) {
    Drop drop;
    if (!mime || !mime->hasUrls()) {
        return drop;
    }
    for (const QUrl& url : mime->urls()) {
        // The path's own bytes, from the URL's percent-encoding, not its decoded text.
        const qv::UrlPath named = qv::urlPath(url);
        switch (named.kind) {
        case qv::UrlPath::Kind::File: drop.files << qv::qStringFromPath(named.path); break;
        case qv::UrlPath::Kind::NulByte: drop.refused << QString::fromLatin1(url.toEncoded()); break;
        case qv::UrlPath::Kind::NotLocal: break;
        }
    }
    return drop;
}

namespace {

QList<QKeySequence> withPlatformKeys(QList<QKeySequence> keys, QKeySequence::StandardKey standard) {
    for (const QKeySequence& k : QKeySequence::keyBindings(standard)) {
        if (!keys.contains(k)) {
            keys << k;
        }
    }
    return keys;
}

} // namespace

QList<QKeySequence> HuebrimWindow::undoKeys() {
    return withPlatformKeys({QKeySequence(Qt::CTRL | Qt::Key_Z)}, QKeySequence::Undo);
}

QList<QKeySequence> HuebrimWindow::redoKeys() {
    return withPlatformKeys(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)},
        QKeySequence::Redo);
}

bool HuebrimWindow::isUndoOrRedoKey(const QKeyEvent* event) {
    const QKeySequence pressed(
        QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
    return undoKeys().contains(pressed) || redoKeys().contains(pressed);
}

HuebrimWindow::HuebrimWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui::HuebrimWindow) {
    ui->setupUi(this);
    ui->splitter->setStretchFactor(0, 0);
    ui->splitter->setStretchFactor(1, 1);
    // The list pane's button row and its four columns need about 660 pixels before anything is cut.
    ui->splitter->setSizes({660, 520});
    // A pane's typed fields hand these keys on to the window (see StageView).
    ui->actUndo->setShortcuts(undoKeys());
    ui->actRedo->setShortcuts(redoKeys());

    // The readout lives in the toolbar; a pop-up whose item 0 shows the value.
    ui->toolBar->addSeparator();
    m_rgbValue = new QComboBox(this);
    m_rgbValue->setObjectName("rgb_value");
    m_rgbValue->setFocusPolicy(Qt::NoFocus);
    // Wide enough for the longest value text, so the readout does not jump while it follows
    // the pointer.
    m_rgbValue->setMinimumContentsLength(28);
    m_rgbValue->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_rgbValue->addItems({QString(), "Working RGB", "Display RGB", "XYZ", "Yxy", "L*a*b*", "LCh"});
    ui->toolBar->addWidget(m_rgbValue);
    m_xyValue = new QLabel(this);
    m_xyValue->setObjectName("xy_value");
    m_xyValue->setMinimumWidth(110);
    ui->toolBar->addWidget(m_xyValue);
    m_xValue = new QLabel(this);
    m_xValue->setObjectName("x_value");
    m_xValue->hide();
    m_yValue = new QLabel(this);
    m_yValue->setObjectName("y_value");
    m_yValue->hide();
    // The magnification choice is read, never shown: nothing offers magnification yet.
    m_imageMagni = new QComboBox(this);
    m_imageMagni->setObjectName("imageMagni");
    m_imageMagni->addItems({"Fit", "Actual pixels"});
    m_imageMagni->hide();
}

HuebrimWindow::~HuebrimWindow() = default;

QWidget* HuebrimWindow::oneView() const { return ui->oneView; }
QScrollArea* HuebrimWindow::previewArea() const { return ui->previewArea; }

QAction* HuebrimWindow::action(const char* objectName) const {
    return findChild<QAction*>(QString::fromLatin1(objectName));
}

QList<QAction*> HuebrimWindow::taggedActions() const {
    QList<QAction*> tagged;
    for (QAction* a : findChildren<QAction*>()) {
        if (a->property("tag").isValid()) {
            tagged << a;
        }
    }
    return tagged;
}

void HuebrimWindow::closeEvent(QCloseEvent* event) {
    if (m_delegate && !m_delegate->windowShouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_delegate) {
        m_delegate->windowWillClose();
    }
}

void HuebrimWindow::dragEnterEvent(QDragEnterEvent* event) {
    const Drop drop = readDrop(event->mimeData());
    if (!drop.files.isEmpty() || !drop.refused.isEmpty()) {
        event->acceptProposedAction();
    }
}

void HuebrimWindow::dropEvent(QDropEvent* event) {
    const Drop drop = readDrop(event->mimeData());
    if (drop.files.isEmpty() && drop.refused.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    raise();
    activateWindow();
    if (!m_delegate) {
        return;
    }
    if (!drop.refused.isEmpty()) {
        m_delegate->OnDropRefused(drop.refused);
    }
    if (!drop.files.isEmpty()) {
        m_delegate->OnDropFiles(drop.files);
    }
}

void HuebrimWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (m_delegate) {
        m_delegate->windowDidResize();
    }
}
