#include "reader/card_fields.h"

#include "platform/ini_file.h"
#include "platform/paths.h"

#include "data/sql.h"

QVector<TElement> CreateElementArray(const QSqlDatabase &sysdb) {
    QSqlQuery q =
        sql::exec(sysdb, QStringLiteral("select ysmc, KHLength from KHDY where KHPosition is not null "
                                        "order by KHPosition"));
    QVector<TElement> elements;
    while (q.next())
        elements.append({q.value(0).toString().trimmed(), q.value(1).toInt()});
    return elements;
}

int examNumberLength(const QVector<TElement> &elements) {
    int length = 0;
    for (const TElement &e : elements)
        length += e.khLength;
    return length;
}

QString getyzcbf(const QVector<TElement> &elements, const QString &kh, const QString &name) {
    int start = 0;
    for (const TElement &e : elements) {
        if (e.ysmc == name)
            return kh.mid(start, std::max(0, e.khLength));
        start += std::max(0, e.khLength);
    }
    return {};
}

QString positionIniPath() {
    return paths::programFolder() + QStringLiteral("Position.ini");
}

bool examNumberLeftAligned() {
    return IniFile::read(positionIniPath(), QStringLiteral("Location"), QStringLiteral("key")).trimmed() ==
           QLatin1String("LEFT");
}
