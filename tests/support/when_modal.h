#pragma once

#include <functional>

class QWidget;

// Runs action on the next modal window once it is shown: a modal dialog runs its own event loop,
// so a test answers it from a timer.
void whenModal(std::function<void(QWidget *)> action);
