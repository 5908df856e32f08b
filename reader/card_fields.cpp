/*
 * Divides an exam number into its named elements and cuts it out of a card record.
 * CreateElementArray supplies the element list, whose order matters to getyzcbf because it finds a
 * segment by adding up the lengths before it. The alignment that examNumberInRecord takes as a
 * parameter is kept in an ini file, read by examNumberLeftAligned and written by
 * writePositionLeft.
 */
#include "reader/card_fields.h"

#include "platform/app_error.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

#include "data/sql.h"

QVector<TElement> CreateElementArray(const QSqlDatabase &sysdb) {
    QSqlQuery q =
        sql::exec(sysdb, QStringLiteral("select ysmc, KHLength from KHDY where KHPosition is not null "
                                        "order by KHPosition"));
    QVector<TElement> elements;
    while (q.next()) {
        bool whole = false;
        // An empty or null KHLength fails toInt as well, so it raises instead of counting as 0.
        const int length = q.value(1).toString().trimmed().toInt(&whole);
        if (!whole)
            throw ElementListError();
        elements.append({q.value(0).toString().trimmed(), length});
    }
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
        // With lengths 2, 2 and 3 the third element starts at 4, so "0102035" gives "035".
        if (e.ysmc == name)
            return kh.mid(start, std::max(0, e.khLength));
        start += std::max(0, e.khLength);
    }
    return {};
}

QString examNumberInRecord(const QString &record, int length, bool leftAligned) {
    if (length < 1 || length > ExamNumberFieldLength)
        return {};
    if (leftAligned)
        return record.mid(ExamNumberFieldStart, length);
    // The field ends at index 18: length 8 starts at 1 + 18 - 8 = 11 and takes 11 to 18.
    return record.mid(ExamNumberFieldStart + ExamNumberFieldLength - length, length);
}

QString positionIniPath() {
    return paths::programFolder() + QStringLiteral("Position.ini");
}

bool examNumberLeftAligned() {
    return IniFile::read(positionIniPath(), QStringLiteral("Location"), QStringLiteral("key")).trimmed() ==
           QLatin1String("LEFT");
}

void writePositionLeft(bool left) {
    IniFile ini(positionIniPath());
    if (!ini.load())
        throw AppError(ini.path() + QStringLiteral(": ") + ini.errorString());
    ini.setValue(QStringLiteral("Location"), QStringLiteral("key"),
                 left ? QStringLiteral("LEFT") : QStringLiteral("RIGHT"));
    if (!ini.save())
        throw AppError(ini.path() + QStringLiteral(": ") + ini.errorString());
}
