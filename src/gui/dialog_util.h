// Small helpers the program's windows share.
#pragma once

#include <algorithm>
#include <string_view>

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

// UTF-8 text of the core as a QString.
inline QString ToQString(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// Gives a control its own character height in pixels.
inline void SetPixelFont(QWidget* w, int pixels) {
    QFont font = w->font();
    font.setPixelSize(pixels);
    w->setFont(font);
}

// Places a window at the centre of the desktop it is on.
inline void CenterOnDesktop(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen) window->move(screen->availableGeometry().center() - window->rect().center());
}

// A button at a design place, as the forms lay them out; it never becomes the dialog's default
// button by taking the focus (autoDefault off).
inline QPushButton* PlacedButton(QWidget* parent, const QString& name, const QString& text, int left, int top, int width,
                                 int height) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(left, top, width, height);
    button->setAutoDefault(false);
    return button;
}

// A label at a design place, as the forms lay them out.
inline QLabel* PlacedLabel(QWidget* parent, const char* name, const QString& text, int left, int top, int width, int height) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Labels size themselves to their text, as auto-sized form labels do.
    label->setGeometry(left, top, std::max(width, label->sizeHint().width()), std::max(height, label->sizeHint().height()));
    return label;
}
