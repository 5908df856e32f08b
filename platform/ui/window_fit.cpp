#include "platform/ui/window_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>

namespace {

class PageScrollArea final : public QScrollArea {
public:
    explicit PageScrollArea(QWidget *page) {
        setFrameShape(QFrame::NoFrame);
        // Tab goes from the tab bar straight to the page's first box: the area itself is no stop.
        setFocusPolicy(Qt::NoFocus);
        setWidgetResizable(true);
        setWidget(page);
    }
    // The page's whole size rather than QScrollArea's capped guess.
    QSize sizeHint() const override {
        const int frame = 2 * frameWidth();
        return widget()->sizeHint() + QSize(frame, frame);
    }
};

} // namespace

QMargins windowDecoration() {
    return {1, 32, 1, 1};
}

QSize screenRoom(const QWidget *window) {
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return screen->availableGeometry().size().shrunkBy(windowDecoration());
}

QSize fittedSize(const QWidget *window, QSize preferred) {
    const QSize room = screenRoom(window);
    if (preferred.height() > room.height())
        preferred.rwidth() += window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
    return preferred.boundedTo(room);
}

void resizeToFit(QWidget *window, QSize preferred) {
    // A window whose parts ask for more than preferred (a page in a scroll area asks for its whole
    // size) opens as large as they ask where the screen has room, so nothing in it opens scrolled
    // out of sight.
    preferred = preferred.expandedTo(window->sizeHint());
    window->resize(fittedSize(window, preferred).expandedTo(window->minimumSizeHint()));
}

QScrollArea *scrollable(QWidget *page) {
    return new PageScrollArea(page);
}
