#include "query_rows.h"

#include <QSqlRecord>
#include <QVariant>

QStringList queryRows(QSqlQuery &query) {
    QStringList out;
    while (query.next()) {
        QStringList cols;
        for (int i = 0; i < query.record().count(); ++i) {
            const QVariant v = query.value(i);
            if (v.isNull())
                cols << QStringLiteral("~");
            else if (v.typeId() == QMetaType::Double)
                cols << QString::number(v.toDouble(), 'g', 10);
            else
                cols << v.toString();
        }
        out << cols.join(QLatin1Char('|'));
    }
    return out;
}
