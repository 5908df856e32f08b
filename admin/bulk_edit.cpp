/*
 * Applies one text edit to one column of a dataset's rows, with positions counted in code page 936
 * bytes instead of characters. measure maps byte offsets to text indexes, and transformValue uses
 * that map to work out a single new value. Both the dry check in refuseBulkEdit and the real pass
 * in runBulkEdit go through transformValue, so they agree on which cuts are refused. The pass
 * writes through the dataset inside one transaction, and a refused row ends it with the dataset
 * reopened and an AppError.
 */
#include "admin/bulk_edit.h"

#include "admin/registration_processing.h"
#include "data/dataset.h"
#include "data/sql.h"
#include "platform/app_error.h"
#include "platform/files/codepage.h"
#include "platform/long_run.h"

#include <QList>
#include <QSignalBlocker>

using namespace Qt::StringLiterals;

namespace {

// A value with the byte offset and the text index at which each of its characters begins, and the
// total at the end: the only places where an edit may cut it.
struct Bytes {
    QString text;
    QList<int> byteAt; // byte offset of each character start, then the byte length
    QList<int> charAt; // index into text of the same places

    // Needs a non-empty byteAt; measure appends the total even for an empty text, which then holds
    // the single entry 0.
    int length() const { return byteAt.last(); }
    // Index into text of byte offset b; -1 when b falls inside a character.
    int textIndex(int b) const {
        // byteAt rises strictly, so a binary search finds b. For "A汉" byteAt is 0, 1, 3 and charAt
        // is 0, 1, 2: b = 3 gives index 2, while b = 2 lands on the entry 3, differs from it and
        // gives -1.
        const auto it = std::lower_bound(byteAt.begin(), byteAt.end(), b);
        if (it == byteAt.end() || *it != b)
            return -1;
        return charAt[int(it - byteAt.begin())];
    }
};

// Walks the encoded bytes and the text side by side, one character per turn, so that offset and
// index stay at the same character.
std::optional<Bytes> measure(const QString &text) {
    const std::optional<QByteArray> encoded = codepage936::encode(text);
    if (!encoded)
        return std::nullopt;
    Bytes out;
    out.text = text;
    const QByteArray &b = *encoded;
    int offset = 0;
    int index = 0;
    while (offset < b.size()) {
        out.byteAt << offset;
        out.charAt << index;
        // Plain char may be signed, and a lead byte would then compare as negative, hence the
        // cast.
        const auto lead = static_cast<unsigned char>(b[offset]);
        int width = 1;
        if (lead >= 0x80) {
            // GB18030: a lead byte and a digit make a four-byte character, otherwise two bytes.
            const bool four = offset + 1 < b.size() && b[offset + 1] >= '0' && b[offset + 1] <= '9';
            width = four ? 4 : 2;
        }
        offset += width;
        // A character outside the basic plane is one code in the bytes but a surrogate pair in the
        // QString, so the index moves by two.
        index += text.at(index).isHighSurrogate() ? 2 : 1;
    }
    out.byteAt << int(b.size());
    out.charAt << int(text.size());
    return out;
}

QString replaceIgnoringCase(QString text, const QString &from, const QString &to) {
    // QString::replace with an empty search text would insert the new text around every character.
    if (from.isEmpty())
        return text;
    return text.replace(from, to, Qt::CaseInsensitive);
}

} // namespace

QString XGzdm(int index) {
    static const QStringList fields = {u"kh"_s,   u"ksname"_s, u"xb"_s,   u"mz"_s,
                                       u"zzmm"_s, u"kslb"_s,   u"csny"_s, u"lxdh"_s};
    // QList::value gives an empty string for an index outside the list, such as the -1 of a combo
    // box with no choice.
    return fields.value(index);
}

QString outOfRangeMessage() {
    return u"范围超界，请查证！"_s;
}

std::optional<QString> transformValue(const BulkEdit &edit, const QString &value) {
    // Needs no byte positions and so skips measure: a value that code page 936 cannot write is
    // still edited here, while the other modes return nullopt for it.
    if (edit.mode == BulkEdit::Mode::Replace)
        return replaceIgnoringCase(value, edit.from, edit.to);

    const std::optional<Bytes> v = measure(value);
    if (!v)
        return std::nullopt;
    const int length = v->length();
    switch (edit.mode) {
    case BulkEdit::Mode::ReplaceRange: {
        // start and end are 1-based and inclusive, so the cuts lie at start - 1 and end: for
        // "ABCDEF" with 2..4 they are 1 and 4, and only "BCD" is searched. Clamping lets a shorter
        // value through: "ABC" is cut at 1 and 3, and "A" has an empty middle.
        const int headEnd = qBound(0, edit.start - 1, length);
        const int middleEnd = qBound(headEnd, edit.end, length);
        const int h = v->textIndex(headEnd);
        const int m = v->textIndex(middleEnd);
        if (h < 0 || m < 0)
            return std::nullopt;
        return value.left(h) + replaceIgnoringCase(value.mid(h, m - h), edit.from, edit.to) + value.mid(m);
    }
    case BulkEdit::Mode::Insert: {
        // A position below 1 inserts at the front and one past the end appends: in a 4-byte value
        // position 9 becomes offset 4.
        const int at = edit.position < 1 ? 0 : qMin(edit.position - 1, length);
        const int i = v->textIndex(at);
        if (i < 0)
            return std::nullopt;
        return value.left(i) + edit.text + value.mid(i);
    }
    case BulkEdit::Mode::Delete: {
        // A position outside the value, or nothing to delete, leaves the value as it is and does
        // not count as a refusal, so short rows pass through.
        if (edit.position < 1 || edit.position > length || edit.count <= 0)
            return value;
        const int from = edit.position - 1;
        // Summed in 64 bits because position and count may both be near INT_MAX. In a 6-byte value
        // position 3 with count 10 gives from 2 and to 6, which removes the last four bytes.
        const int to = int(qMin<qint64>(qint64(from) + edit.count, length));
        const int a = v->textIndex(from);
        const int z = v->textIndex(to);
        if (a < 0 || z < 0)
            return std::nullopt;
        return value.left(a) + value.mid(z);
    }
    case BulkEdit::Mode::Replace:
        break;
    }
    return value;
}

std::optional<QString> refuseRangeOnCurrentRow(const BulkEdit &edit, const Dataset &rows) {
    const int column = rows.fieldIndex(edit.field);
    // Checked ahead of the mode, so refuseBulkEdit can rely on the column once this method has
    // returned.
    if (column < 0)
        throw AppError(u"找不到字段：%1"_s.arg(edit.field));
    if (edit.mode != BulkEdit::Mode::ReplaceRange)
        return std::nullopt;
    if (edit.start < 1 || edit.start > edit.end)
        return outOfRangeMessage();
    const std::optional<Bytes> current = measure(rows.cell(rows.currentRow(), column).toString());
    // A current value without code page 936 text counts as length 0, so every range is refused on
    // it, start being at least 1 by now.
    const int length = current ? current->length() : 0;
    if (edit.start > length || edit.end > length)
        return outOfRangeMessage();
    return std::nullopt;
}

std::optional<QString> refuseBulkEdit(const BulkEdit &edit, const Dataset &rows) {
    if (std::optional<QString> refusal = refuseRangeOnCurrentRow(edit, rows))
        return refusal;
    const int column = rows.fieldIndex(edit.field);
    // A dry run that throws the new values away. It finds bad cuts only; refuseNameValue and the
    // database's own constraints come into play during the real pass.
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (!transformValue(edit, rows.cell(r, column).toString()))
            return outOfRangeMessage();
    }
    return std::nullopt;
}

void runBulkEdit(const BulkEdit &edit, Dataset &rows, const QSqlDatabase &db, LongRun &run) {
    const int column = rows.fieldIndex(edit.field);
    if (column < 0)
        throw AppError(u"找不到字段：%1"_s.arg(edit.field));
    const int khColumn = rows.fieldIndex(u"kh"_s);
    const int current = rows.currentRow();
    run.setRange(0, rows.rowCount());
    run.setValue(0);
    // Carries the message out of the inner block, where the transaction and the signal blocker
    // end. The reopening below therefore comes after the rollback and can send its signals.
    std::optional<QString> failure;
    {
        // The grids over these rows are told once at the end, not at every row.
        const QSignalBlocker quiet(&rows);
        sql::Transaction transaction(db);
        // Declared outside the try so that the handler can still name the row that failed.
        int r = 0;
        try {
            for (; r < rows.rowCount(); ++r) {
                const QVariant old = rows.cell(r, column);
                const std::optional<QString> value = transformValue(edit, old.toString());
                if (!value)
                    throw AppError(outOfRangeMessage());
                // Rows the edit does not alter are neither checked nor written, so an old value
                // that would fail the column check does not stop the pass.
                if (*value != old.toString()) {
                    if (const std::optional<QString> refusal = refuseNameValue(edit.field, *value))
                        throw AppError(*refusal);
                    // setValue takes no row number, so the cursor has to stand on r first.
                    rows.setCurrentRow(r);
                    rows.setValue(edit.field, *value);
                    rows.post();
                    // A dataset still outside Browse after post is taken as a row that was not
                    // stored, and the pass fails here instead of moving on with a pending edit.
                    if (rows.state() != Dataset::State::Browse)
                        throw AppError(u"此行未能保存"_s);
                }
                run.setValue(r + 1);
            }
            transaction.commit();
        } catch (const AppError &e) {
            rows.cancel();
            const QString kh = khColumn >= 0 ? rows.cell(r, khColumn).toString() : QString();
            // kh and the reason go in through one two-argument call, so a "%3" inside the data is
            // not mistaken for a place marker.
            failure = u"第%1行（考号%2）不能更新，所有记录保持原样：%3"_s.arg(r + 1).arg(kh, e.message());
        }
    }
    if (failure) {
        // The rows already passed hold values that were rolled back: read them again as stored.
        rows.open();
        rows.setCurrentRow(current);
        throw AppError(*failure);
    }
    rows.setCurrentRow(current);
    // Signals emitted while the blocker was alive are lost, not queued, so the views need this
    // one, sent once the cursor is back in place.
    Q_EMIT rows.rowsChanged();
}
