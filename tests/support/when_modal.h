#pragma once

#include <chrono>
#include <functional>

class QWidget;

// Runs action on the next modal window once it is shown: a modal dialog runs its own event loop,
// so a test answers it from a timer. A test never hangs on it: when no modal window comes up within
// the timeout, or the window is still open that long after the action, the test fails and the
// window is closed.
void whenModal(std::function<void(QWidget *)> action,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
