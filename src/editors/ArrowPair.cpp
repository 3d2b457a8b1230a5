/*
 * Builds a stepper's arrow pair in host with a zero-margin, zero-spacing vertical layout. Both
 * buttons auto-repeat, so holding one calls step repeatedly: +1 for up, -1 for down.
 */
#include "editors/ArrowPair.h"

#include <QToolButton>
#include <QVBoxLayout>

void qv::buildArrowPair(QWidget* host, QSize buttonSize, QToolButton*& up, QToolButton*& down,
                        std::function<void(int)> step) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up = new QToolButton(host);
    down = new QToolButton(host);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up, down}) {
        b->setAutoRepeat(true);
        b->setFixedSize(buttonSize);
        b->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(b);
    }
    // host is the connection context, so the connections end when host is destroyed; each lambda
    // holds its own copy of step.
    QObject::connect(up, &QToolButton::clicked, host, [step] { step(1); });
    QObject::connect(down, &QToolButton::clicked, host, [step] { step(-1); });
}
