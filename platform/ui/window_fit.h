#pragma once

#include <QMargins>
#include <QScrollArea>
#include <QSize>

class QWidget;

// Windows that still fit a small screen, such as a 1366 x 768 laptop at 150 % scaling (about
// 910 x 512 device-independent pixels): a window opens at its preferred size where the screen
// allows, and otherwise at what fits, with its tall pages scrolling.

// Room for the title bar and borders that the desktop draws around a window.
QMargins windowDecoration();

// The largest size a window may take on the screen it opens on, its decoration left out.
QSize screenRoom(const QWidget *window);

// `preferred` bounded by screenRoom. Where the height is cut, the width grows by a scroll bar's
// width (still within the room), so a page that scrolls down need not scroll sideways as well.
QSize fittedSize(const QWidget *window, QSize preferred);

// Resizes the window to fittedSize of preferred grown to the window's size hint (and never below the
// window's own minimum size).
void resizeToFit(QWidget *window, QSize preferred);

// A frameless scroll area around a page. It asks for the page's whole size, so nothing scrolls
// where the screen has room, while the window can be smaller than the page where it has not. It
// takes no keyboard focus: Tab reaches the page's boxes directly (the area still scrolls to show
// the box that has the focus).
QScrollArea *scrollable(QWidget *page);
