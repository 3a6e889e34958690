// VORN: shogi positions as tactile graphics.
#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "main_window.h"

namespace {

// An exception that escapes an event handler is shown, and the program carries on.
class VornApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            QMessageBox::critical(activeWindow(), QStringLiteral("VORN"), QString::fromUtf8(e.what()));
        } catch (...) {
            QMessageBox::critical(activeWindow(), QStringLiteral("VORN"), QString());
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    UseJapaneseDates();
    VornApplication app(argc, argv);
    SetUpApplication();
    TForm1 form;
    form.show();
    // "Open with": a file named on the command line opens at start-up.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) form.OpenPath(arguments.at(1));
    app.exec();
    return 0;
}
