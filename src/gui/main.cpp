// VORN: shogi positions as tactile graphics.
#include <QApplication>

#include "main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SetUpApplication();
    TForm1 form;
    form.show();
    return app.exec();
}
