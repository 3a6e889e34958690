#include "window_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <memory>

QRect FitWindow(QSize design, QRect available, QSize frame, QPoint wanted, bool centre) {
    const QSize room = available.size() - frame;
    const QSize size(std::min(design.width(), std::max(room.width(), 1)), std::min(design.height(), std::max(room.height(), 1)));
    QPoint at = centre ? available.center() - QPoint(size.width() / 2, size.height() / 2) : wanted;
    // Inside the free area, the frame included.
    at.setX(
        std::clamp(at.x(), available.left(), std::max(available.left(), available.right() + 1 - size.width() - frame.width())));
    at.setY(
        std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() + 1 - size.height() - frame.height())));
    return QRect(at, size);
}

bool FrameKnown(const QWidget& window) {
    return window.frameGeometry() != window.geometry() || window.windowFlags().testFlag(Qt::FramelessWindowHint);
}

bool FitToScreen(QWidget& window, QSize design, bool centre) {
    window.setMaximumSize(design);
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window.resize(design);
        return true;
    }
    const bool known = FrameKnown(window);
    const QSize frame = known ? window.frameGeometry().size() - window.geometry().size()
                              : QSize(0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window));
    const QRect place = FitWindow(design, screen->availableGeometry(), frame, window.pos(), centre);
    window.resize(place.size());
    // A move places the frame, or the window itself while there is no frame yet: then the room
    // kept for the title bar is above it.
    window.move(place.topLeft() + (known ? QPoint() : QPoint(0, frame.height())));
    return known;
}

void KeepOnScreenAfterShow(QWidget& window, std::function<void()> fit) {
    auto* poll = new QTimer(&window);
    poll->setInterval(50);
    struct Watch {
        int ticks = 200;  // 10 s at most
        int fits = 5;  // on a screen too small for any frame, not for ever
        int steady = 0;
        bool framed = false;
    };
    auto watch = std::make_shared<Watch>();
    QObject::connect(poll, &QTimer::timeout, &window, [poll, watch, &window, fit = std::move(fit)] {
        if (FrameKnown(window)) {
            QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
            const bool onScreen = !screen || screen->availableGeometry().contains(window.frameGeometry());
            if ((!watch->framed || !onScreen) && watch->fits > 0) {
                watch->framed = true;
                watch->steady = 0;
                --watch->fits;
                fit();
            } else {
                ++watch->steady;
            }
        }
        if (--watch->ticks <= 0 || watch->steady >= 20) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start();
}
