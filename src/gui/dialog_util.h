// Small helpers the program's windows share.
#pragma once

#include <algorithm>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

// Places a window at the centre of the desktop it is on.
inline void CenterOnDesktop(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) window->move(screen->availableGeometry().center() - window->rect().center());
}

// A label at a design place, as the forms lay them out.
inline QLabel* PlacedLabel(QWidget* parent, const char* name, const QString& text, int left, int top, int width, int height) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Labels size themselves to their text, as auto-sized form labels do.
    label->setGeometry(left, top, std::max(width, label->sizeHint().width()), std::max(height, label->sizeHint().height()));
    return label;
}
