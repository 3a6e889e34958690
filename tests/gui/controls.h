// How a test reaches a control: by the design's name, its objectName, among the widgets of one
// window (the controls of a dialog the window owns are the dialog's, and the same design name
// can stand in both: the main window's Button1 is 終了, the save dialog's BANファイル).
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

template <class T>
T* Control(const QWidget* window, const char* name) {
    for (T* control : window->findChildren<T*>(QString::fromLatin1(name)))
        if (control->window() == window) return control;
    ADD_FAILURE() << "no control " << name << " in " << window->objectName().toStdString();
    return nullptr;
}
