#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

// Runs work in a forked child process and answers what it returned, or nothing when the child could
// not be started or did not end normally. For what must not touch the test program itself: a
// process-wide peak measured for one piece of work alone, or a user the child switches to.
std::optional<QByteArray> outputOfChild(const std::function<QByteArray()> &work);
