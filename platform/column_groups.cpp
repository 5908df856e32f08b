/*
 * Cuts header texts into group and title, and folds neighbouring equal groups into spans.
 */
#include "platform/column_groups.h"

namespace columngroups {

Title split(const QString &text) {
    const qsizetype bar = text.indexOf(u'|');
    if (bar < 0)
        return {QString(), text};
    return {text.left(bar), text.mid(bar + 1)};
}

QList<Span> spans(const QStringList &groups) {
    QList<Span> out;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (groups[i].isEmpty())
            continue;
        // Empty groups leave gaps: in A, "", A the first run ends at 1, not 2, so a second starts.
        if (!out.isEmpty() && out.last().group == groups[i] && out.last().first + out.last().count == i)
            ++out.last().count;
        else
            out.append({groups[i], i, 1});
    }
    return out;
}

} // namespace columngroups
