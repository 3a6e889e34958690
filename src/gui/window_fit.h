// Fitting a window to its screen: the design size where the screen has room, and less (the
// window's content then scrolls) where it has not; the window stays on the screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>

class QWidget;

// Where a window of `design` size goes on a screen whose free area is `available`, with
// `frame` the size its frame adds: as large as the design where it fits, never larger than the
// free area, kept inside it (centred on the first placement).
QRect FitWindow(QSize design, QRect available, QSize frame, QPoint wanted, bool centre);

// Sizes and places `window` by FitWindow on its screen (the primary screen when it has none
// yet), with `design` its largest size. Returns whether the frame was the platform's own: a
// window just shown on X11 has none yet (the window manager frames it later), and room is kept
// for a title bar of the style's height above it; fit it again once it has one (FrameKnown).
bool FitToScreen(QWidget& window, QSize design, bool centre);

// Whether the platform knows the frame of `window` (a frameless window has none to wait for).
bool FrameKnown(const QWidget& window);

// For a few seconds after `window` is first shown, calls `fit` once the platform knows its frame,
// and again whenever its frame is not on the screen: the window manager's frame does not always
// come with an event the window sees, and a window manager answering a request made before the
// fit can size the window back to its design. Ends once the frame has stayed on the screen.
void KeepOnScreenAfterShow(QWidget& window, std::function<void()> fit);
