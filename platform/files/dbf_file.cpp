#include "platform/files/dbf_file.h"

#include "platform/app_error.h"
#include "platform/files/codepage.h"
#include "platform/numbers.h"
#include "platform/system_errors.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>
#include <QtEndian>

#include <shapefil.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace dbf {

namespace {

constexpr int maxCharacterWidth = 254;
constexpr int maxNumericWidth = 19;
constexpr int nameBytes = 10;

// shapelib does its file input and output through hooks. Ours remember every failed write, flush,
// sync or close of a file in a flag of the operation that opened it, because the library itself
// reports such failures only through a text hook, or not at all (closing returns nothing).
// shapelib also seeks before every record it reads or writes, almost always to where the file
// already stands; a real seek would throw the stream's buffer away each time and cost a system call
// per record, so the hooks keep the position and seek only when it changes.
struct HookFile {
    FILE *fp;
    bool *failed;
    bool writing;
    long position = 0; // where fp stands; -1 when not known
    enum class Last { None, Read, Write } last = Last::None;
};
thread_local bool *t_failedFlag = nullptr;
thread_local QString t_lastError;

constexpr std::size_t streamBuffer = 1 << 16;

HookFile *hookFile(SAFile f) {
    return reinterpret_cast<HookFile *>(f);
}
// The first failure of a file names its reason (the system's, in Chinese).
void noteReason(int errorNumber) {
    if (t_lastError.isEmpty())
        t_lastError = systemerrors::errnoText(errorNumber);
}
void markFailed(HookFile *h) {
    noteReason(errno);
    if (h->failed)
        *h->failed = true;
}

SAFile hookOpen(const char *name, const char *access) {
    FILE *fp = std::fopen(name, access);
    if (!fp) {
        noteReason(errno);
        return nullptr;
    }
    std::setvbuf(fp, nullptr, _IOFBF, streamBuffer);
    const bool writing = std::strpbrk(access, "wa+") != nullptr;
    return reinterpret_cast<SAFile>(new HookFile{fp, t_failedFlag, writing});
}
// A stream opened for update must be positioned between a write and a read (either way round); a
// skipped seek must not skip that.
void turnTo(HookFile *h, HookFile::Last next) {
    if (h->last != next && h->last != HookFile::Last::None)
        std::fseek(h->fp, 0, SEEK_CUR);
    h->last = next;
}
void advance(HookFile *h, SAOffset size, SAOffset done) {
    if (h->position >= 0)
        h->position += static_cast<long>(size * done);
}
SAOffset hookRead(void *p, SAOffset size, SAOffset count, SAFile f) {
    HookFile *h = hookFile(f);
    turnTo(h, HookFile::Last::Read);
    const SAOffset done = std::fread(p, size, count, h->fp);
    if (done != count)
        h->position = -1; // a partial item moved the stream by an unknown amount
    else
        advance(h, size, done);
    return done;
}
SAOffset hookWrite(void *p, SAOffset size, SAOffset count, SAFile f) {
    HookFile *h = hookFile(f);
    turnTo(h, HookFile::Last::Write);
    const SAOffset written = std::fwrite(p, size, count, h->fp);
    if (written != count) {
        markFailed(h);
        h->position = -1;
    } else {
        advance(h, size, written);
    }
    return written;
}
SAOffset hookSeek(SAFile f, SAOffset offset, int whence) {
    HookFile *h = hookFile(f);
    const auto target = static_cast<long>(offset);
    if (whence == SEEK_SET && target == h->position)
        return 0;
    const int rc = std::fseek(h->fp, target, whence);
    h->last = HookFile::Last::None;
    h->position = rc == 0 ? std::ftell(h->fp) : -1;
    return SAOffset(rc);
}
SAOffset hookTell(SAFile f) {
    HookFile *h = hookFile(f);
    if (h->position < 0)
        h->position = std::ftell(h->fp);
    return SAOffset(h->position);
}
int hookFlush(SAFile f) {
    HookFile *h = hookFile(f);
    const int rc = std::fflush(h->fp);
    h->last = HookFile::Last::None;
    if (rc != 0)
        markFailed(h);
    return rc;
}
int hookClose(SAFile f) {
    std::unique_ptr<HookFile> h(hookFile(f));
    bool ok = true;
    if (h->writing) {
        // A device that defers allocation reports a full disk only when the data reach it.
        ok = std::fflush(h->fp) == 0;
        ok = (::fsync(::fileno(h->fp)) == 0 || errno == EINVAL) && ok;
    }
    ok = std::fclose(h->fp) == 0 && ok;
    if (!ok)
        markFailed(h.get());
    return ok ? 0 : -1;
}
int hookRemove(const char *name) {
    return std::remove(name);
}
// The library's own messages are English and name its functions: a failure without a reason of the
// system's gets a general one.
void hookError(const char * /*message*/) {
    if (t_lastError.isEmpty())
        t_lastError = u"文件操作失败"_s;
}
double hookAtof(const char *text) {
    // Numbers in a table always use ".", whatever the user's locale says.
    return QByteArray(text).trimmed().toDouble();
}

SAHooks hooks() {
    SAHooks h;
    SASetupDefaultHooks(&h);
    h.FOpen = hookOpen;
    h.FRead = hookRead;
    h.FWrite = hookWrite;
    h.FSeek = hookSeek;
    h.FTell = hookTell;
    h.FFlush = hookFlush;
    h.FClose = hookClose;
    h.Remove = hookRemove;
    h.Error = hookError;
    h.Atof = hookAtof;
    return h;
}

// Opens and creates tables with the hooks, failures of the files landing in failed.
class HookScope {
public:
    explicit HookScope(bool *failed) : m_previous(std::exchange(t_failedFlag, failed)) {
        t_lastError.clear();
    }
    ~HookScope() { t_failedFlag = m_previous; }
    HookScope(const HookScope &) = delete;
    HookScope &operator=(const HookScope &) = delete;

private:
    bool *m_previous;
};

struct DbfCloser {
    void operator()(DBFInfo *h) const { DBFClose(h); }
};
using DbfPtr = std::unique_ptr<DBFInfo, DbfCloser>;

QString fileLabel(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// "85.50" -> "85.5", "90.00" -> "90", blanks -> "".
QString numericText(QByteArray raw) {
    raw = raw.trimmed();
    if (raw.contains('.') && !raw.contains('e') && !raw.contains('E')) {
        while (raw.endsWith('0'))
            raw.chop(1);
        if (raw.endsWith('.'))
            raw.chop(1);
        if (raw.isEmpty() || raw == "-")
            raw = "0";
    }
    return QString::fromLatin1(raw);
}

// Bytes one character takes in code page 936 (GBK); 0 when it has no code there.
int byteLength(QStringView character) {
    const auto bytes = codepage936::encodeGbk(character.toString());
    return bytes ? int(bytes->size()) : 0;
}

// The longest start of name that fits in limit bytes, cut between characters.
QString cutToBytes(const QString &name, int limit) {
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < name.size();) {
        const qsizetype length = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const QStringView character = QStringView(name).mid(i, length);
        const int bytes = byteLength(character);
        if (used + bytes > limit)
            break;
        out += character;
        used += bytes;
        i += length;
    }
    return out;
}

bool isAscii(const QByteArray &bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isNumber(const QVariant &v) {
    return numbers::isNumberType(v) && std::isfinite(v.toDouble());
}

bool isInteger(const QVariant &v) {
    return isNumber(v) && v.metaType().id() != QMetaType::Double && v.metaType().id() != QMetaType::Float;
}

bool isNull(const QVariant &v) {
    return !v.isValid() || v.isNull();
}

// A number with the given decimals; integers are written from their own digits, never through a
// double, so 18-digit values stay exact.
QString numberWith(const QVariant &v, int decimals) {
    if (isInteger(v)) {
        QString text = v.metaType().id() == QMetaType::ULongLong ? QString::number(v.toULongLong())
                                                                 : QString::number(v.toLongLong());
        if (decimals > 0)
            text += u'.' + QString(decimals, u'0');
        return text;
    }
    return QString::number(v.toDouble(), 'f', decimals);
}

// Digits after the point of the shortest exact text of a number.
int decimalsOf(const QVariant &v) {
    if (isInteger(v))
        return 0;
    const QString text = QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    const qsizetype point = text.indexOf(u'.');
    return point < 0 ? 0 : int(text.size() - point - 1);
}

// How a field's bytes are read. dBase III has character, numeric, date, logical and memo fields;
// Visual FoxPro adds binary integers, currency, doubles and date-times, and keeps its memos in an
// .fpt file.
enum class Kind {
    Text,     // C, L and any other kind written as text
    Number,   // N, F
    Date,     // D: "yyyyMMdd"
    Memo,     // M: a block number in the memo file
    Integer,  // I: 4 bytes, little-endian
    Currency, // Y: 8 bytes, ten-thousandths
    Double,   // B in Visual FoxPro: 8 bytes
    DateTime, // T: Julian day and milliseconds, 4 bytes each
    Binary,   // G, P, W, Q, dBase's binary memo, FoxPro's null flags: nothing a user reads as text;
              // read as empty
};

Kind kindOf(char type, int width, bool visualFoxPro) {
    switch (type) {
    case 'N':
    case 'F':
        return Kind::Number;
    case 'D':
        return Kind::Date;
    case 'M':
        return Kind::Memo;
    case 'I':
        return width == 4 ? Kind::Integer : Kind::Binary;
    case 'Y':
        return width == 8 ? Kind::Currency : Kind::Binary;
    case 'T':
        return width == 8 ? Kind::DateTime : Kind::Binary;
    case 'B':
        return visualFoxPro && width == 8 ? Kind::Double : Kind::Binary;
    case 'G':
    case 'P':
    case 'W':
    case 'Q':
    case '0': // Visual FoxPro's _NullFlags
        return Kind::Binary;
    default:
        return Kind::Text;
    }
}

// Visual FoxPro tables mark themselves in the first byte of the file.
bool isVisualFoxPro(const QString &path) {
    QFile f(path);
    char version = 0;
    return f.open(QIODevice::ReadOnly) && f.getChar(&version) &&
           (version == 0x30 || version == 0x31 || version == 0x32);
}

template <typename T> T littleEndian(const QByteArray &bytes) {
    T value{};
    if (bytes.size() >= qsizetype(sizeof value))
        std::memcpy(&value, bytes.constData(), sizeof value);
    return qFromLittleEndian(value);
}

// A date as workbook dates are read: "2008-05-01"; blank or zero dates are empty, anything else is
// kept as written.
QString dateText(const QByteArray &raw) {
    const QByteArray text = raw.trimmed();
    const QDate date = QDate::fromString(QString::fromLatin1(text), u"yyyyMMdd"_s);
    if (date.isValid())
        return date.toString(u"yyyy-MM-dd"_s);
    if (text.isEmpty() || text.count('0') == text.size())
        return {};
    return QString::fromLatin1(text);
}

QString binaryFieldText(Kind kind, const QByteArray &raw) {
    switch (kind) {
    case Kind::Date:
        return dateText(raw);
    case Kind::Integer:
        return QString::number(littleEndian<qint32>(raw));
    case Kind::Currency:
        return numericText(QByteArray::number(double(littleEndian<qint64>(raw)) / 10000.0, 'f', 4));
    case Kind::Double: {
        const auto bits = littleEndian<quint64>(raw);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return std::isfinite(value) ? QString::number(value, 'g', QLocale::FloatingPointShortest) : QString();
    }
    case Kind::DateTime: {
        const auto day = littleEndian<qint32>(raw);
        const auto milliseconds = littleEndian<qint32>(raw.mid(4));
        const QDate date = QDate::fromJulianDay(day);
        if (day <= 0 || !date.isValid() || milliseconds < 0 || milliseconds >= 86400000)
            return {};
        return date.toString(u"yyyy-MM-dd"_s) + u' ' +
               QTime(0, 0).addMSecs(milliseconds).toString(u"HH:mm:ss"_s);
    }
    default:
        return {};
    }
}

// The memo file beside a table: "name.fpt" (Visual FoxPro and FoxPro: blocks of the size its header
// gives, each a big-endian type and length before the text) or "name.dbt" (dBase: 512-byte blocks;
// dBase IV blocks start with FF FF 08 00 and a length, dBase III texts end at 0x1A, written twice).
// Every block is read within the file's size, and a memo no further than its stated length or its
// end mark.
class MemoFile {
public:
    explicit MemoFile(const QString &table) {
        const QFileInfo info(table);
        const QString base = info.absolutePath() + u'/' + info.completeBaseName();
        m_expected = base + u".fpt"_s;
        for (const QString &suffix : {u".fpt"_s, u".FPT"_s, u".Fpt"_s, u".dbt"_s, u".DBT"_s, u".Dbt"_s}) {
            m_file.setFileName(base + suffix);
            if (QFileInfo(m_file.fileName()).isFile() && m_file.open(QIODevice::ReadOnly)) {
                m_foxPro = suffix.compare(u".fpt"_s, Qt::CaseInsensitive) == 0;
                break;
            }
        }
        if (!m_file.isOpen())
            return;
        const QByteArray header = m_file.read(512);
        if (m_foxPro) {
            m_blockSize = header.size() >= 8 ? qFromBigEndian<quint16>(header.constData() + 6) : 0;
        } else {
            const quint16 dbase4 =
                header.size() >= 22 ? qFromLittleEndian<quint16>(header.constData() + 20) : 0;
            m_blockSize = dbase4 >= 512 && dbase4 % 512 == 0 ? dbase4 : 512;
        }
    }
    bool isOpen() const { return m_file.isOpen(); }
    QString fileName() const { return m_file.fileName(); }
    QString expectedName() const { return m_expected; }
    // Why the last text() gave nullopt.
    const QString &problem() const { return m_problem; }
    // A dBase III text has no length: the blocks where the table's memos start bound each other's.
    bool needsStarts() const { return !m_foxPro; }

    // The block a memo field's bytes point at: 0 for no memo, nullopt for bytes that are no block
    // number.
    static std::optional<qint64> blockOf(const QByteArray &field) {
        if (field.size() == 4)
            return littleEndian<quint32>(field);
        const QByteArray digits = field.trimmed();
        if (digits.isEmpty())
            return 0;
        bool ok = false;
        const qint64 block = digits.toLongLong(&ok);
        if (!ok || block < 0)
            return std::nullopt;
        return block;
    }
    // Notes the block where a memo of the table starts.
    void noteStart(qint64 block) {
        if (block > 0)
            m_starts.push_back(block);
    }
    void sortStarts() {
        std::sort(m_starts.begin(), m_starts.end());
        m_starts.erase(std::unique(m_starts.begin(), m_starts.end()), m_starts.end());
    }

    // The text of the memo the field's bytes point at: empty for no memo, nullopt when the pointer
    // or the block lies outside the file, or the text runs on without its end (problem() says which).
    std::optional<QByteArray> text(const QByteArray &field) {
        m_problem = u"备注文件已损坏"_s;
        const std::optional<qint64> block = blockOf(field);
        if (!block)
            return std::nullopt;
        if (*block == 0)
            return QByteArray();
        if (m_blockSize == 0)
            return std::nullopt;
        const qint64 size = m_file.size();
        if (*block > size / m_blockSize)
            return std::nullopt;
        const qint64 offset = *block * m_blockSize;
        if (offset >= size || !m_file.seek(offset))
            return std::nullopt;
        if (m_foxPro) {
            const QByteArray head = m_file.read(8);
            if (head.size() != 8)
                return std::nullopt;
            const quint32 type = qFromBigEndian<quint32>(head.constData());
            const quint32 length = qFromBigEndian<quint32>(head.constData() + 4);
            if (type != 1 || length > size - offset - 8)
                return std::nullopt; // 1 is text; 0 a picture, other values damage
            return m_file.read(length);
        }
        const QByteArray head = m_file.read(8);
        if (head.startsWith(QByteArrayLiteral("\xFF\xFF\x08\x00"))) {
            const quint32 length = qFromLittleEndian<quint32>(head.constData() + 4);
            if (length < 8 || length - 8 > size - offset - 8)
                return std::nullopt;
            return m_file.read(length - 8);
        }
        // dBase III: the text runs to its end mark, within the blocks before the next memo's first
        // block (or the file's end). One that runs on without it would take the padding of its last
        // block and the text of the memo after it.
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), *block);
        const qint64 end =
            next == m_starts.end() || *next > size / m_blockSize ? size : std::min(size, *next * m_blockSize);
        QByteArray text = head.left(end - offset);
        qsizetype mark = text.indexOf('\x1A');
        while (mark < 0 && offset + text.size() < end) {
            const QByteArray more = m_file.read(std::min<qint64>(512, end - offset - text.size()));
            if (more.isEmpty())
                break;
            const qsizetype from = text.size();
            text += more;
            mark = text.indexOf('\x1A', from);
        }
        if (mark < 0) {
            m_problem = u"备注没有结束标记"_s;
            return std::nullopt;
        }
        return text.left(mark);
    }

private:
    QFile m_file;
    QString m_expected;
    QString m_problem;
    std::vector<qint64> m_starts;
    bool m_foxPro = false;
    qint64 m_blockSize = 0;
};

} // namespace

Table read(const QString &path) {
    if (!QFileInfo(path).isFile())
        throw AppError(u"DBF文件“%1”不存在"_s.arg(fileLabel(path)));
    bool failed = false;
    SAHooks h = hooks();
    DbfPtr table;
    {
        const HookScope scope(&failed);
        table.reset(DBFOpenLL(QFile::encodeName(path).constData(), "rb", &h));
    }
    // shapelib's own texts are English: the user reads ours.
    if (!table)
        throw AppError(u"不能打开DBF文件“%1”：不是DBF表，或文件已损坏"_s.arg(fileLabel(path)));
    const char *codePage = DBFGetCodePage(table.get());
    const bool utf8 = codePage && QByteArray(codePage).toUpper().replace('-', "").contains("UTF8");
    auto decode = [&](const QByteArray &bytes, int record, const QString &field) {
        if (utf8)
            return QString::fromUtf8(bytes);
        const auto text = codepage936::decode(bytes);
        if (!text)
            throw AppError(u"DBF文件“%1”第%2条记录的字段“%3”不是中文编码（GBK）文本"_s.arg(fileLabel(path))
                               .arg(record + 1)
                               .arg(field));
        return *text;
    };

    Table out;
    const int fieldCount = DBFGetFieldCount(table.get());
    const bool visualFoxPro = isVisualFoxPro(path);
    QList<Kind> kinds;
    for (int i = 0; i < fieldCount; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0, decimals = 0;
        DBFGetFieldInfo(table.get(), i, name, &width, &decimals);
        const Kind kind = kindOf(DBFGetNativeFieldType(table.get(), i), width, visualFoxPro);
        kinds.append(kind);
        const QByteArray nameBytes(name);
        const std::optional<QString> fieldName =
            utf8 ? std::optional(QString::fromUtf8(nameBytes)) : codepage936::decode(nameBytes);
        if (!fieldName)
            throw AppError(
                u"DBF文件“%1”第%2个字段的字段名不是中文编码（GBK）文本（字节 %3）"_s.arg(fileLabel(path))
                    .arg(i + 1)
                    .arg(QString::fromLatin1(nameBytes.toHex(' ').toUpper())));
        out.fields.append({fieldName->trimmed(),
                           kind == Kind::Number ? FieldType::Numeric : FieldType::Character, width,
                           decimals});
    }
    // Every field is found by adding up the widths before it: widths that do not fill the record
    // (one of width 0, a width byte changed) would read each later field from the wrong bytes.
    int recordLength = 1; // the deletion mark
    for (int i = 0; i < fieldCount; ++i)
        recordLength += table->panFieldSize[i];
    if (recordLength != table->nRecordLength) {
        QString detail;
        for (int i = 0; i < fieldCount; ++i) {
            if (table->panFieldSize[i] <= 0) {
                detail = u"，字段“%1”的宽度为%2"_s.arg(out.fields.at(i).name).arg(table->panFieldSize[i]);
                break;
            }
        }
        throw AppError(u"DBF文件“%1”已损坏：文件头中的记录长度为%2字节，各字段的宽度加删除标记却共%3字节%4"_s
                           .arg(fileLabel(path))
                           .arg(table->nRecordLength)
                           .arg(recordLength)
                           .arg(detail));
    }
    std::optional<MemoFile> memo;
    if (kinds.contains(Kind::Memo)) {
        memo.emplace(path);
        if (!memo->isOpen())
            throw AppError(
                u"DBF文件“%1”的备注字段“%2”的内容在备注文件（.fpt 或 .dbt）中，但找不到备注文件“%3”"_s.arg(
                    fileLabel(path), out.fields.at(kinds.indexOf(Kind::Memo)).name,
                    fileLabel(memo->expectedName())));
    }
    const int records = DBFGetRecordCount(table.get());
    // The header's count is not trusted further than the file's size reaches.
    const qint64 fileRecords =
        (QFileInfo(path).size() - table->nHeaderLength) / std::max(1, table->nRecordLength);
    if (memo && memo->needsStarts()) {
        // Where every memo of the table starts, deleted records' included (they keep their blocks).
        // A record that cannot be read ends this; the reading below names it.
        for (int r = 0; r < records; ++r) {
            const char *record = DBFReadTuple(table.get(), r);
            if (!record)
                break;
            for (int i = 0; i < fieldCount; ++i) {
                if (kinds.at(i) != Kind::Memo)
                    continue;
                const QByteArray field =
                    QByteArray::fromRawData(record + table->panFieldOffset[i], table->panFieldSize[i]);
                memo->noteStart(MemoFile::blockOf(field).value_or(0));
            }
        }
        memo->sortStarts();
    }
    out.rows.reserve(qsizetype(std::clamp<qint64>(fileRecords, 0, records)));
    QList<QByteArray> texts(fieldCount);
    for (int r = 0; r < records; ++r) {
        if (DBFIsRecordDeleted(table.get(), r))
            continue;
        const char *record = DBFReadTuple(table.get(), r);
        if (!record)
            throw AppError(
                u"不能读取DBF文件“%1”的第%2条记录：文件不完整或已损坏"_s.arg(fileLabel(path)).arg(r + 1));
        auto rawField = [&](int i) {
            return QByteArray::fromRawData(record + table->panFieldOffset[i], table->panFieldSize[i]);
        };
        // The character fields' bytes, each up to a NUL and without the blanks that pad it.
        bool ascii = true;
        for (int i = 0; i < fieldCount; ++i) {
            if (kinds.at(i) != Kind::Text)
                continue;
            const char *field = record + table->panFieldOffset[i];
            const auto size = static_cast<qsizetype>(::strnlen(field, std::size_t(table->panFieldSize[i])));
            texts[i] = QByteArray::fromRawData(field, size).trimmed();
            ascii = ascii && isAscii(texts[i]);
        }
        QStringList row;
        row.reserve(fieldCount);
        if (!ascii && !utf8) {
            // One conversion for the whole record: its texts joined by NUL, which no code page 936
            // character holds, so a field's bytes never join the next field's.
            QByteArray joined;
            for (int i = 0; i < fieldCount; ++i) {
                if (i > 0)
                    joined += '\0';
                if (kinds.at(i) == Kind::Text)
                    joined += texts.at(i);
            }
            if (const auto text = codepage936::decode(joined)) {
                const QStringList parts = text->split(QChar(0));
                if (parts.size() == fieldCount)
                    row = parts;
            }
            // A field that is no code page 936 text: decoded alone below, which names it.
        }
        for (int i = 0; i < fieldCount; ++i) {
            QString value;
            switch (kinds.at(i)) {
            case Kind::Text:
                if (row.size() > i)
                    value = row.at(i).trimmed();
                else
                    value = ascii ? QString::fromLatin1(texts.at(i)).trimmed()
                                  : decode(texts.at(i), r, out.fields.at(i).name).trimmed();
                break;
            case Kind::Number: {
                const char *raw = DBFReadStringAttribute(table.get(), r, i);
                value = !raw || DBFIsAttributeNULL(table.get(), r, i) ? QString() : numericText(raw);
                break;
            }
            case Kind::Memo: {
                const std::optional<QByteArray> bytes = memo->text(rawField(i));
                if (!bytes)
                    throw AppError(
                        u"DBF文件“%1”第%2条记录的备注字段“%3”不能从备注文件“%4”读取（%5）"_s
                            .arg(fileLabel(path))
                            .arg(r + 1)
                            .arg(out.fields.at(i).name, fileLabel(memo->fileName()), memo->problem()));
                value = decode(*bytes, r, out.fields.at(i).name).trimmed();
                break;
            }
            default:
                value = binaryFieldText(kinds.at(i), rawField(i));
                break;
            }
            if (row.size() > i)
                row[i] = value;
            else
                row.append(value);
        }
        out.rows.append(row);
    }
    if (failed)
        throw AppError(u"不能读取DBF文件“%1”"_s.arg(fileLabel(path)));
    return out;
}

QStringList fieldNames(const QStringList &wanted) {
    QStringList out;
    QSet<QString> used;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        QString clean;
        const QString trimmed = wanted.at(i).trimmed();
        for (qsizetype k = 0; k < trimmed.size(); ++k) {
            const QChar c = trimmed.at(k);
            if (c.isHighSurrogate() && k + 1 < trimmed.size() && trimmed.at(k + 1).isLowSurrogate())
                ++k; // a character beyond the Basic Multilingual Plane: no GBK code
            // Blanks, control characters and characters without a GBK code have no place in a field
            // name.
            const bool unwritable = c.isSpace() || c.category() == QChar::Other_Control || c.isSurrogate() ||
                                    !codepage936::encodeGbk(QString(c));
            clean += unwritable ? u'_' : c;
        }
        QString base = cutToBytes(clean, nameBytes);
        if (base.isEmpty())
            base = u"FIELD%1"_s.arg(i + 1);
        QString name = base;
        for (int n = 1; used.contains(name.toUpper()); ++n) {
            const QString suffix = QString::number(n);
            name = cutToBytes(base, nameBytes - int(suffix.size())) + suffix;
        }
        used.insert(name.toUpper());
        out.append(name);
    }
    return out;
}

QList<Field> describe(const QStringList &columns, const QList<QVariantList> &rows) {
    const QStringList names = fieldNames(columns);
    QList<Field> fields;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        bool numeric = true, any = false;
        int decimals = 0;
        for (const QVariantList &row : rows) {
            const QVariant v = row.value(c);
            if (isNull(v))
                continue;
            any = true;
            if (!isNumber(v)) {
                numeric = false;
                break;
            }
            decimals = std::max(decimals, decimalsOf(v));
        }
        Field f{names.at(c), numeric && any ? FieldType::Numeric : FieldType::Character, 1, 0};
        if (f.type == FieldType::Numeric) {
            f.decimals = decimals;
            for (const QVariantList &row : rows)
                if (const QVariant v = row.value(c); !isNull(v))
                    f.width = std::max(f.width, int(numberWith(v, decimals).size()));
            if (f.width > maxNumericWidth) // too wide for a number field: keep the digits as text
                f = Field{names.at(c), FieldType::Character, 1, 0};
        }
        if (f.type == FieldType::Character) {
            for (const QVariantList &row : rows) {
                const QVariant v = row.value(c);
                if (isNull(v))
                    continue;
                const QByteArray bytes = codepage936::encodeGbkReplacing(
                    isNumber(v) ? numberWith(v, decimalsOf(v)) : v.toString());
                f.width = std::max(f.width, int(bytes.size()));
            }
            f.width = std::min(f.width, maxCharacterWidth);
        }
        fields.append(f);
    }
    return fields;
}

int write(const QString &path, const QList<Field> &fieldList, const QList<QVariantList> &rows) {
    QList<Field> fields = fieldList;
    QStringList wanted;
    for (const Field &f : std::as_const(fields))
        wanted.append(f.name);
    const QStringList names = fieldNames(wanted);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        Field &f = fields[i];
        f.name = names.at(i);
        const int limit = f.type == FieldType::Numeric ? maxNumericWidth : maxCharacterWidth;
        if (f.width < 1 || f.width > limit || f.decimals < 0 ||
            (f.type == FieldType::Numeric && f.decimals > 0 && f.decimals > f.width - 2))
            throw AppError(u"字段“%1”的宽度%2不能用于DBF文件"_s.arg(f.name).arg(f.width));
    }

    // Every record as the bytes shapelib stores (a blank for "not deleted", then each field padded
    // to its width), checked before anything is written.
    int recordLength = 1;
    for (const Field &f : std::as_const(fields))
        recordLength += f.width;
    QList<QByteArray> records;
    records.reserve(rows.size());
    int replacedRows = 0;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        int replaced = 0;
        QByteArray record(recordLength, ' ');
        char *at = record.data() + 1;
        const QVariantList &row = rows.at(r);
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const Field &f = fields.at(i);
            const QVariant v = row.value(i);
            QByteArray bytes;
            if (isNull(v)) {
                // blanks
            } else if (f.type == FieldType::Numeric) {
                bool ok = isNumber(v);
                if (!ok) {
                    v.toString().trimmed().toDouble(&ok);
                    if (!ok)
                        throw AppError(
                            u"第%1行字段“%2”的内容“%3”不是数字"_s.arg(r + 1).arg(f.name, v.toString()));
                }
                const QVariant number = isNumber(v) ? v : QVariant(v.toString().trimmed().toDouble());
                bytes = numberWith(number, f.decimals).toLatin1();
                if (bytes.size() > f.width)
                    throw AppError(u"第%1行字段“%2”的数字%3超出字段宽度%4"_s.arg(r + 1)
                                       .arg(f.name, QString::fromLatin1(bytes))
                                       .arg(f.width));
                std::memcpy(at + (f.width - bytes.size()), bytes.constData(), std::size_t(bytes.size()));
            } else {
                const QString text = isNumber(v) ? numberWith(v, decimalsOf(v)) : v.toString();
                bytes = codepage936::encodeGbkReplacing(text, &replaced);
                if (bytes.size() > f.width)
                    throw AppError(u"第%1行字段“%2”的内容“%3”超出字段宽度%4字节"_s.arg(r + 1)
                                       .arg(f.name, text)
                                       .arg(f.width));
                std::memcpy(at, bytes.constData(), std::size_t(bytes.size()));
            }
            at += f.width;
        }
        records.append(record);
        if (replaced > 0)
            ++replacedRows;
    }

    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    QTemporaryFile temporary(folder + u"/.tess-XXXXXX.dbf"_s);
    if (!temporary.open())
        throw AppError(
            u"不能在文件夹“%1”中写入：%2"_s.arg(fileLabel(folder), systemerrors::fileText(temporary)));
    temporary.close();
    const QByteArray temporaryName = QFile::encodeName(temporary.fileName());

    bool failed = false;
    SAHooks h = hooks();
    {
        const HookScope scope(&failed);
        DbfPtr table(DBFCreateLL(temporaryName.constData(), "LDID/122", &h)); // 122: Chinese GBK
        if (!table)
            throw AppError(u"不能创建DBF文件“%1”：%2"_s.arg(fileLabel(path), t_lastError));
        const QDate today = QDate::currentDate();
        DBFSetLastModifiedDate(table.get(), today.year() - 1900, today.month(), today.day());
        for (const Field &f : std::as_const(fields)) {
            const QByteArray name = *codepage936::encodeGbk(f.name); // fieldNames() kept only GBK text
            if (DBFAddNativeFieldType(table.get(), name.constData(), f.type == FieldType::Numeric ? 'N' : 'C',
                                      f.width, f.decimals) < 0)
                throw AppError(u"不能创建DBF文件“%1”的字段“%2”"_s.arg(fileLabel(path), f.name));
        }
        for (qsizetype r = 0; r < records.size() && !failed; ++r) {
            if (!DBFWriteTuple(table.get(), int(r), records[r].data()))
                failed = true;
        }
        // Closing writes the last record and the header; its failures land in `failed`.
    }
    if (failed)
        throw AppError(u"不能写入DBF文件“%1”%2"_s.arg(
            fileLabel(path), t_lastError.isEmpty() ? QString() : u"："_s + t_lastError));
    QFile::setPermissions(temporary.fileName(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(temporaryName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw AppError(u"不能保存DBF文件“%1”：%2"_s.arg(fileLabel(path), systemerrors::errnoText(errno)));
    temporary.setAutoRemove(false);
    return replacedRows;
}

int write(const QString &path, const QStringList &columns, const QList<QVariantList> &rows) {
    return write(path, describe(columns, rows), rows);
}

} // namespace dbf
