// VORN: shogi positions as tactile graphics.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "file_names.h"
#include "io/error.h"
#include "input_opener.h"
#include "main_window.h"
#include "start_arguments.h"

namespace {

// An exception that escapes an event handler is shown, and the program carries on.
class VornApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            QMessageBox::critical(activeWindow(), QStringLiteral("VORN"), QString::fromStdString(vorn::ExceptionText(e)));
        } catch (...) {
            QMessageBox::critical(activeWindow(), QStringLiteral("VORN"), QString());
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    // --version and --help: on the terminal, before anything needs a display.
    if (const auto answer = TerminalAnswer(argc, argv)) {
        std::fputs(answer->c_str(), stdout);
        return 0;
    }
#if defined(__unix__) && !defined(__APPLE__)
    // No display to open the window on: said in Japanese with the ways on, not as Qt's abort.
    const auto unset = [](const char* name) { const char* v = std::getenv(name); return !v || !*v; };
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM")) {
        std::fputs("vorn: 画面（ディスプレイ）がないので、ウィンドウを開けません（DISPLAY も WAYLAND_DISPLAY もありません）。\n"
                   "デスクトップの中で起動してください。画面のない所では、同じ仕事を vorn-cli（vorn-cli --help）か、"
                   "ブラウザで開くウェブ版（./run web）でできます。\n",
                   stderr);
        return 1;
    }
#endif
    UseJapaneseDates();
    VornApplication app(argc, argv);
    // What Qt has left of the arguments: a file to open ("Open with"), said before any window.
    const StartArguments start = ParseStartArguments(StartArgumentList(argc, argv));
    if (!start.error.isEmpty()) {
        std::fprintf(stderr, "%s\n%s", FileNameBytes(start.error).c_str(), kVornUsage);  // the option as it was typed
        return 2;
    }
    SetUpApplication();
    MainWindow form;
    form.show();
    if (!start.file.isEmpty()) form.opener()->OpenPath(start.file);
    app.exec();
    return 0;
}
