// Prompts with answers given in advance, for tests that drive the real widgets offscreen.
#pragma once

#include <QStringList>
#include <algorithm>
#include <deque>
#include <vector>

#include "prompts.h"

class ScriptedPrompts : public Prompts {
public:
    std::deque<QMessageBox::StandardButton> answers;  // for Question
    std::deque<QString> files;  // for Open/SaveFileName; "" cancels
    // For SaveFileName: the filter chosen with each file; the one the dialog starts with (the
    // first unless told) when none is left.
    std::deque<int> filters;
    std::vector<int> startFilters;  // the filter each SaveFileName started with (-1: not told)
    std::deque<std::pair<QString, QString>> printers;  // for ChoosePrinter; empty cancels
    QStringList questions, informations, warnings, fileTitles, fileFilters, fileFolders;

    QMessageBox::StandardButton Question(const QString& text, QMessageBox::StandardButtons) override {
        questions << text;
        if (answers.empty()) return QMessageBox::Cancel;
        const auto a = answers.front();
        answers.pop_front();
        return a;
    }
    void Information(const QString& text) override { informations << text; }
    void Warning(const QString& text) override { warnings << text; }
    QString OpenFileName(const QString& title, const QString& filter) override { return NextFile(title, filter); }
    QString SaveFileName(const QString& title, const QString& filter, int* chosenFilter = nullptr) override {
        startFilters.push_back(chosenFilter ? *chosenFilter : -1);
        int chosen = chosenFilter ? std::max(*chosenFilter, 0) : 0;
        if (!filters.empty()) {
            chosen = filters.front();
            filters.pop_front();
        }
        if (chosenFilter) *chosenFilter = chosen;
        return NextFile(title, filter);
    }
    bool ChoosePrinter(QString& name, QString& port) override {
        if (printers.empty()) return false;
        std::tie(name, port) = printers.front();
        printers.pop_front();
        return true;
    }
    std::deque<QString> devices;  // for ChooseSerialDevice; "" cancels
    QStringList devicesOffered;
    QString ChooseSerialDevice(const QString&, const QStringList& present, const QString&) override {
        devicesOffered = present;
        if (devices.empty()) return {};
        const QString d = devices.front();
        devices.pop_front();
        return d;
    }
    void Clear() {
        questions.clear();
        informations.clear();
        warnings.clear();
        fileTitles.clear();
        fileFilters.clear();
    }

private:
    QString NextFile(const QString& title, const QString& filter) {
        fileTitles << title;
        fileFilters << filter;
        // Noted before the update below, so "/tmp/a.kif" is listed under the earlier folder and
        // "/tmp" appears with the next dialog.
        fileFolders << startFolder;
        if (files.empty()) return {};
        const QString f = files.front();
        files.pop_front();
        if (!f.isEmpty()) startFolder = f.left(f.lastIndexOf(u'/'));  // as the real dialog does
        return f;
    }
};
