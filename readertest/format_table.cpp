/*
 * Reads the text column F of a dBase table and patches edited rows back by byte offset. Shapelib
 * only parses the header and finds the column; the records are then cut from, or written into, a
 * plain copy of the file in memory. Reading and writing each work out the layout anew, and the
 * record numbers kept in the table lead an edited row back to the record it came from.
 */
#include "readertest/format_table.h"

#include "platform/app_error.h"
#include "platform/files/codepage.h"
#include "platform/files/save_file.h"
#include "platform/system_errors.h"

#include <QFile>

#include <shapefil.h>

#include <algorithm>
#include <memory>

namespace {

// Where column F lies in the file.
struct Layout {
    qint64 headerLength = 0;
    qint64 recordLength = 0;
    qint64 fieldOffset = 0; // within a record, the deletion flag at 0 included
    qint64 fieldWidth = 0;
    qint64 records = 0; // records the file really holds
};

std::optional<Layout> layoutOf(const QString &path, const QByteArray &data) {
    const QByteArray name = QFile::encodeName(path);
    std::unique_ptr<DBFInfo, void (*)(DBFHandle)> dbf(DBFOpen(name.constData(), "rb"), &DBFClose);
    if (!dbf)
        return std::nullopt;
    const int field = DBFGetFieldIndex(dbf.get(), "F");
    if (field < 0)
        return std::nullopt;
    Layout l;
    l.headerLength = dbf->nHeaderLength;
    l.recordLength = dbf->nRecordLength;
    l.fieldOffset = dbf->panFieldOffset[field];
    l.fieldWidth = dbf->panFieldSize[field];
    // A record length of 0 must be turned away here, because the count below divides by it.
    if (l.recordLength <= 0 || l.fieldOffset < 0 || l.fieldWidth < 0 ||
        l.fieldOffset + l.fieldWidth > l.recordLength)
        return std::nullopt;
    // The count in the header (bytes 4 to 7, unsigned) is only a claim: a damaged or hostile file
    // may claim billions.
    if (data.size() < 8)
        return std::nullopt;
    // Through quint8 first, as a signed char of 0x80 or more would otherwise be extended with
    // ones.
    const auto byte = [&](int i) { return quint32(quint8(data.at(i))); };
    const qint64 claimed = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
    // Only complete records count: with a header of 65 bytes and records of 81, a file of 309
    // bytes gives (309 - 65) / 81 = 3, one byte being left over.
    const qint64 fit = data.size() > l.headerLength ? (data.size() - l.headerLength) / l.recordLength : 0;
    l.records = std::min(claimed, fit);
    return l;
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("不能打开文件“%1”：%2").arg(path, systemerrors::fileText(f)));
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("不能读取文件“%1”：%2").arg(path, systemerrors::fileText(f)));
    return bytes;
}

// Blanks and NULs may be mixed at the end, and trimmed() alone would stop at a NUL.
QByteArray withoutPadding(QByteArray b) {
    while (!b.isEmpty() && (b.back() == ' ' || b.back() == '\0'))
        b.chop(1);
    return b.trimmed();
}

} // namespace

QByteArray FormatTable::formatText() const {
    QByteArray text;
    for (const QByteArray &line : bytes)
        text += line + "\r\n";
    return text;
}

std::optional<FormatTable> readFormatTable(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    const auto layout = layoutOf(path, data);
    if (!layout)
        return std::nullopt;
    FormatTable table;
    for (qint64 r = 0; r < layout->records; ++r) {
        const qint64 start = layout->headerLength + r * layout->recordLength;
        if (start + layout->recordLength > data.size())
            break;
        if (data.at(start) == '*') // deleted
            continue;
        const QByteArray bytes = withoutPadding(data.mid(start + layout->fieldOffset, layout->fieldWidth));
        // With record 1 deleted, rows 0 and 1 get the record numbers 0 and 2.
        table.records << int(r);
        table.bytes << bytes;
        // Bytes that do not decode are shown as Latin-1, so the three lists stay equally long.
        table.lines << codepage936::decode(bytes).value_or(QString::fromLatin1(bytes));
    }
    return table;
}

void writeFormatTable(const QString &path, const FormatTable &table, const QStringList &lines) {
    QByteArray data = readAll(path);
    const auto layout = layoutOf(path, data);
    if (!layout)
        throw AppError(QStringLiteral("“%1”不是格式表").arg(path));
    // Changes go into the copy in memory only, so a throw at a later row leaves the file
    // untouched.
    for (qsizetype i = 0; i < table.records.size() && i < lines.size(); ++i) {
        if (lines[i] == table.lines[i])
            continue;
        const auto bytes = codepage936::encode(lines[i]);
        if (!bytes)
            throw AppError(QStringLiteral("第%1行含有不能按代码页936保存的字符").arg(i + 1));
        if (bytes->size() > layout->fieldWidth)
            throw AppError(
                QStringLiteral("第%1行超过%2字节，格式表的F列放不下").arg(i + 1).arg(layout->fieldWidth));
        // With a header of 65, records of 81 and F at offset 1, record 2 has its column at 65 +
        // 162 + 1 = 228.
        const qint64 at =
            layout->headerLength + qint64(table.records[i]) * layout->recordLength + layout->fieldOffset;
        if (table.records[i] >= layout->records || at + layout->fieldWidth > data.size())
            throw AppError(QStringLiteral("格式表“%1”在读入后被改动过").arg(path));
        // Padded to the full width, so the replacement keeps the length and no later offset moves.
        data.replace(at, layout->fieldWidth, bytes->leftJustified(layout->fieldWidth, ' '));
    }
    QString error;
    if (!savefile::writeWhole(path, data, &error))
        throw AppError(QStringLiteral("不能保存格式表“%1”：%2").arg(path, error));
}
