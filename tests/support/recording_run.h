#pragma once

#include "platform/long_run.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// A LongRun for tests: records what the work reported, and asks it to stop once a given value has
// been reported (cancelAfterValue) or from a moment on (cancelNow).
class RecordingRun final : public LongRun {
public:
    void setRange(int minimum, int maximum) override { ranges.append({minimum, maximum}); }
    void setValue(int value) override {
        values.append(value);
        if (m_cancelAt && value >= *m_cancelAt)
            m_cancelled = true;
    }
    void setText(const QString &text) override { texts.append(text); }
    void show(const RunMessage &message) override { messages.append(message); }
    bool cancelRequested() override {
        ++cancelChecks;
        return m_cancelled;
    }

    // Answers every later cancelRequested() with true once a value of at least `value` came.
    void cancelAfterValue(int value) { m_cancelAt = value; }
    // Answers every cancelRequested() with true from now on.
    void cancelNow() { m_cancelled = true; }

    QList<std::pair<int, int>> ranges;
    QList<int> values;
    QStringList texts;
    QList<RunMessage> messages;
    int cancelChecks = 0;

private:
    std::optional<int> m_cancelAt;
    bool m_cancelled = false;
};
