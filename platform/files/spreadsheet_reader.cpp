#include "platform/files/spreadsheet_reader.h"

#include "platform/app_error.h"
#include "platform/files/cell_stream.h"
#include "platform/limited_run.h"
#include "platform/long_run.h"
#include "platform/paths.h"
#include "platform/system_errors.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTime>
#include <QXmlStreamReader>

#include <zip.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <new>
#include <optional>

using namespace Qt::StringLiterals;

namespace spreadsheet {

namespace {

// The largest sheet the formats allow; a cell reference beyond it marks a damaged or crafted file,
// which must not make the reader allocate without bound.
constexpr int maxRows = 1048576;
constexpr int maxColumns = 16384;
// The deepest nesting of the elements of an .xlsx part: a part that nests deeper is damaged or
// crafted.
constexpr int maxDepth = 64;
// The limits of the child process that reads an .xls workbook.
constexpr qint64 xlsMemoryBytes = 1024LL * 1024 * 1024;
constexpr int xlsSeconds = 30;

[[noreturn]] void fail(const QString &path, const QString &why) {
    throw AppError(u"不能读取工作簿“%1”：%2"_s.arg(QFileInfo(path).fileName(), why));
}

// Collects cells by position. Rows are kept as long as their own last cell and the rectangle is
// filled only when the table is handed out, so the memory follows the cells the sheet holds; a cell
// that would make the rectangle larger than maxCells is refused at once, before anything is
// allocated for it.
class TableBuilder {
public:
    explicit TableBuilder(const QString &path) : m_path(path) {}

    void set(qint64 row, qint64 column, const QString &text) {
        if (text.isEmpty())
            return;
        if (row < 0 || row >= maxRows || column < 0 || column >= maxColumns)
            fail(m_path, u"单元格位置（第%1行第%2列）超出工作表的范围"_s.arg(row + 1).arg(column + 1));
        const int height = std::max(m_height, int(row) + 1);
        const int width = std::max(m_width, int(column) + 1);
        if (qint64(height) * width > maxCells)
            fail(m_path, u"工作表的使用范围 A1:%1%2 超过 %3 个单元格的上限，不能导入（请删除多余的单元格，"
                         u"或把数据分到几个工作簿）"_s.arg(columnName(width - 1))
                             .arg(height)
                             .arg(maxCells));
        m_height = height;
        m_width = width;
        if (m_rows.size() <= row)
            m_rows.resize(row + 1);
        QStringList &r = m_rows[row];
        if (r.size() <= column)
            r.resize(column + 1);
        r[column] = text;
    }
    Table take() {
        for (QStringList &r : m_rows)
            r.resize(m_width);
        return std::move(m_rows);
    }

private:
    QString m_path;
    Table m_rows;
    int m_height = 0;
    int m_width = 0;
};

int sheetIndex(const QStringList &names, const QString &sheet, const QString &path) {
    if (names.isEmpty())
        fail(path, u"没有工作表"_s);
    const int index = cellstream::findSheet(names, sheet);
    if (index < 0)
        fail(path, u"没有名为“%1”的工作表"_s.arg(sheet));
    return index;
}

// A whole number shown by a format of zeros ("0000000"): padded with zeros to that many digits, as
// the sheet shows it (0201001). Other numbers are shown in full, never rounded to the format.
QString numberText(double value, int digits) {
    if (digits <= 1 || value != std::floor(value) || std::fabs(value) >= 9007199254740992.0)
        return spreadsheet::numberText(value);
    const auto whole = static_cast<qint64>(value);
    const QString text = QString::number(whole < 0 ? -whole : whole).rightJustified(digits, u'0');
    return whole < 0 ? u'-' + text : text;
}

// ---- .xlsx: a zip package of XML parts ----

struct ZipCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

ZipPtr openZip(const QString &path) {
    if (!QFileInfo(path).isFile())
        fail(path, u"文件不存在"_s);
    // libzip reports a file it cannot open in its own words around the system's reason: the file
    // is opened once here, so that the reason reaches the user in Chinese.
    if (QFile probe(path); !probe.open(QIODevice::ReadOnly))
        fail(path, systemerrors::fileText(probe));
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!z) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString why = code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS
                                ? u"不是 Excel 工作簿（.xlsx）文件"_s
                                : systemerrors::fromSystemText(
                                      QString::fromLocal8Bit(zip_error_strerror(&error)), u"无法读取文件"_s);
        zip_error_fini(&error);
        fail(path, why);
    }
    return ZipPtr(z);
}

// An .xlsx package being read: what has been unpacked from it so far counts against
// maxPackageBytes, and a stop asked for ends the read at its next chunk.
struct Package {
    ZipPtr zip;
    QString path;
    std::stop_token stop;
    qint64 unpacked = 0;
};

constexpr qint64 megabyte = 1024 * 1024;

// Refuses, before anything of them is unpacked, parts whose sizes as the package's directory states
// them exceed maxPartBytes each or, with what was unpacked already, maxPackageBytes together. Parts
// the package lacks count nothing. The directory may understate: the bytes are counted again as
// they are read.
void reserve(Package &p, const QStringList &parts) {
    qint64 total = p.unpacked;
    for (const QString &part : parts) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat(p.zip.get(), part.toUtf8().constData(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            continue;
        if (stat.size > zip_uint64_t(maxPartBytes))
            fail(p.path, u"%1 解压后超过 %2 MB，不能读取"_s.arg(part).arg(maxPartBytes / megabyte));
        total += qint64(stat.size);
    }
    if (total > maxPackageBytes)
        fail(p.path, u"工作簿解压后超过 %1 MB，不能读取"_s.arg(maxPackageBytes / megabyte));
}

// Unpacks one part chunk by chunk. The part is always read to its end, where libzip compares what
// was unpacked with the checksum and the length the package states, so a part damaged on the way
// (a changed digit in a stored part reads as well-formed XML) is refused instead of read.
class PartReader {
public:
    PartReader(Package &p, QString part, zip_file_t *file) : m_p(p), m_part(std::move(part)), m_file(file) {}
    ~PartReader() { zip_fclose(m_file); }
    Q_DISABLE_COPY_MOVE(PartReader)

    // The next chunk; empty at the part's end, once the checksum has been found right.
    QByteArrayView next() {
        if (m_p.stop.stop_requested())
            throw RunStopped();
        const zip_int64_t n = zip_fread(m_file, m_chunk.data(), zip_uint64_t(m_chunk.size()));
        if (n < 0) {
            m_damaged = true;
            if (zip_error_code_zip(zip_file_get_error(m_file)) == ZIP_ER_CRC)
                fail(m_p.path, u"文件已损坏，其中 %1 的数据与校验和不符"_s.arg(m_part));
            fail(m_p.path, u"%1 已损坏（压缩数据不能读出）"_s.arg(m_part));
        }
        m_bytes += n;
        m_p.unpacked += n;
        if (m_bytes > maxPartBytes)
            fail(m_p.path, u"%1 解压后超过 %2 MB，不能读取"_s.arg(m_part).arg(maxPartBytes / megabyte));
        if (m_p.unpacked > maxPackageBytes)
            fail(m_p.path, u"工作簿解压后超过 %1 MB，不能读取"_s.arg(maxPackageBytes / megabyte));
        return QByteArrayView(m_chunk.constData(), qsizetype(n));
    }
    // Reads what is left of the part, which checks its checksum.
    void finish() {
        while (!next().isEmpty()) {
        }
    }
    // Whether the package's data of the part was found damaged (a checksum or unpacking error).
    bool damaged() const { return m_damaged; }

private:
    Package &m_p;
    QString m_part;
    zip_file_t *m_file;
    QByteArray m_chunk{1 << 16, Qt::Uninitialized};
    qint64 m_bytes = 0;
    bool m_damaged = false;
};

// Streams one part of the package through a QXmlStreamReader, calling onToken for every token, so a
// large sheet is never held in memory as a whole. Returns false when the part does not exist.
bool parsePart(Package &p, const QString &part, const std::function<void(QXmlStreamReader &)> &onToken) {
    reserve(p, {part});
    zip_file_t *f = zip_fopen(p.zip.get(), part.toUtf8().constData(), 0);
    if (!f)
        return false;
    PartReader reader(p, part, f);
    try {
        QXmlStreamReader xml;
        int depth = 0;
        bool rootClosed = false;
        while (true) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::EndDocument)
                break;
            if (token != QXmlStreamReader::Invalid) {
                if (token == QXmlStreamReader::StartElement && ++depth > maxDepth)
                    fail(p.path, u"%1 已损坏（元素嵌套过深）"_s.arg(part));
                else if (token == QXmlStreamReader::EndElement && --depth == 0)
                    rootClosed = true;
                onToken(xml);
                continue;
            }
            if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                fail(p.path, u"%1 已损坏（内容不是正确的XML格式）"_s.arg(part));
            const QByteArrayView chunk = reader.next();
            if (chunk.isEmpty()) {
                // The whole part was read: a document that stops inside its root element is damaged.
                if (!rootClosed)
                    fail(p.path, u"%1 不完整"_s.arg(part));
                break;
            }
            xml.addData(chunk.toByteArray());
        }
        reader.finish();
    } catch (const AppError &) {
        // Damage in the package often shows first as broken XML or a wrong cell: the rest of the
        // part is read so that its checksum, when it fails, names the true cause.
        if (!reader.damaged()) {
            try {
                reader.finish();
            } catch (const AppError &) {
                if (reader.damaged())
                    throw;
            }
        }
        throw;
    }
    return true;
}

QString attribute(const QXmlStreamReader &xml, QStringView localName) {
    const auto attributes = xml.attributes();
    for (const QXmlStreamAttribute &a : attributes)
        if (a.name() == localName)
            return a.value().toString();
    return {};
}

// Excel writes characters XML cannot hold as _xHHHH_.
QString unescapeOoxml(QString text) {
    if (!text.contains("_x"_L1))
        return text;
    static const QRegularExpression escape(u"_x([0-9A-Fa-f]{4})_"_s);
    QString out;
    qsizetype last = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// Collects the text of a string item (<si> or <is>): plain <t> or the <t> of rich-text runs, but
// not the phonetic guide (<rPh>).
class StringItem {
public:
    // Feeds one token inside the item.
    void feed(QXmlStreamReader &xml) {
        if (xml.isStartElement()) {
            if (xml.name() == "rPh"_L1)
                ++m_phonetic;
            else if (xml.name() == "t"_L1 && m_phonetic == 0)
                m_inText = true;
        } else if (xml.isEndElement()) {
            if (xml.name() == "rPh"_L1)
                --m_phonetic;
            else if (xml.name() == "t"_L1)
                m_inText = false;
        } else if (xml.isCharacters() && m_inText) {
            m_text += xml.text();
        }
    }
    QString take() {
        m_inText = false;
        m_phonetic = 0;
        return unescapeOoxml(std::exchange(m_text, QString()));
    }

private:
    QString m_text;
    bool m_inText = false;
    int m_phonetic = 0;
};

struct SheetRef {
    QString name;
    QString part; // path inside the package
};

// What the workbook part says: its sheets, and whether its serial dates count from 1904.
struct Workbook {
    QList<SheetRef> sheets;
    bool date1904 = false;
};

const QString workbookPart = u"xl/workbook.xml"_s;
const QString relationshipsPart = u"xl/_rels/workbook.xml.rels"_s;
const QString sharedStringsPart = u"xl/sharedStrings.xml"_s;
const QString stylesPart = u"xl/styles.xml"_s;

Workbook xlsxWorkbook(Package &p) {
    const QString &path = p.path;
    Workbook out;
    QList<std::pair<QString, QString>> sheets; // name, relationship id
    const bool found = parsePart(p, workbookPart, [&](QXmlStreamReader &xml) {
        if (!xml.isStartElement())
            return;
        if (xml.name() == "sheet"_L1) {
            sheets.append({attribute(xml, u"name"), attribute(xml, u"id")});
        } else if (xml.name() == "workbookPr"_L1) {
            const QString v = attribute(xml, u"date1904");
            out.date1904 = v == "1"_L1 || v.compare("true"_L1, Qt::CaseInsensitive) == 0;
        }
    });
    if (!found)
        fail(path, u"不是 Excel 工作簿（.xlsx）文件"_s);
    QHash<QString, QString> targets;
    parsePart(p, relationshipsPart, [&](QXmlStreamReader &xml) {
        if (xml.isStartElement() && xml.name() == "Relationship"_L1)
            targets.insert(attribute(xml, u"Id"), attribute(xml, u"Target"));
    });
    for (const auto &[name, id] : sheets) {
        QString target = targets.value(id);
        if (target.isEmpty())
            fail(path, u"工作表“%1”的位置缺失"_s.arg(name));
        // Targets are relative to the workbook part's folder unless they start at the package root.
        target = target.startsWith(u'/') ? target.mid(1) : u"xl/"_s + target;
        out.sheets.append({name, target});
    }
    return out;
}

QStringList sharedStrings(Package &p) {
    const QString &path = p.path;
    QStringList strings;
    StringItem item;
    bool inItem = false;
    parsePart(p, sharedStringsPart, [&](QXmlStreamReader &xml) {
        if (xml.isStartElement() && xml.name() == "si"_L1) {
            inItem = true;
        } else if (xml.isEndElement() && xml.name() == "si"_L1) {
            inItem = false;
            if (strings.size() >= maxCells)
                fail(path, u"共享字符串超过 %1 个，不能读取"_s.arg(maxCells));
            strings.append(item.take());
        } else if (inItem) {
            item.feed(xml);
        }
    });
    return strings;
}

using cellstream::Shown;
using Style = cellstream::NumberStyle;
using cellstream::styleByFormat;

// What each cell style index shows its numbers as.
QList<Style> cellStyles(Package &p) {
    QHash<int, QString> codes;
    QList<int> formats;
    bool inCellXfs = false;
    parsePart(p, stylesPart, [&](QXmlStreamReader &xml) {
        if (xml.isStartElement()) {
            if (xml.name() == "numFmt"_L1)
                codes.insert(attribute(xml, u"numFmtId").toInt(), attribute(xml, u"formatCode"));
            else if (xml.name() == "cellXfs"_L1)
                inCellXfs = true;
            else if (inCellXfs && xml.name() == "xf"_L1 && formats.size() < maxCells)
                formats.append(attribute(xml, u"numFmtId").toInt());
        } else if (xml.isEndElement() && xml.name() == "cellXfs"_L1) {
            inCellXfs = false;
        }
    });
    QList<Style> styles;
    for (const int id : formats)
        styles.append(styleByFormat(id, codes.value(id)));
    return styles;
}

// A number in a date or time format as the sheet shows it, any other as a number.
QString datedText(double serial, Shown shown, bool date1904) {
    return cellstream::dateText(serial, shown, date1904).value_or(spreadsheet::numberText(serial));
}

// "BC12" -> column 54 (from 0); -1 when the reference holds no column letters.
int columnOf(QStringView reference) {
    int column = 0;
    qsizetype i = 0;
    for (; i < reference.size() && reference.at(i).isLetter(); ++i) {
        const char16_t c = reference.at(i).toUpper().unicode();
        if (c < u'A' || c > u'Z')
            return -1;
        column = column * 26 + (c - u'A' + 1);
        if (column > maxColumns)
            return -1;
    }
    return i == 0 ? -1 : column - 1;
}

Table xlsxTable(Package &p, const QString &part, bool date1904, const QStringList &strings) {
    const QString &path = p.path;
    const QList<Style> styles = cellStyles(p);
    Style style;
    TableBuilder table(path);
    int row = -1, column = -1;
    QString type, value;
    bool inValue = false, inInline = false;
    StringItem inlineItem;
    auto cellText = [&]() -> QString {
        if (type == "s"_L1) {
            bool ok = false;
            const int index = value.trimmed().toInt(&ok);
            if (!ok || index < 0 || index >= strings.size())
                fail(path, u"单元格引用了不存在的字符串"_s);
            return strings.at(index);
        }
        if (type == "inlineStr"_L1)
            return inlineItem.take();
        if (type == "b"_L1)
            return value.trimmed() == "1"_L1 ? u"TRUE"_s : u"FALSE"_s;
        if (type == "str"_L1 || type == "e"_L1)
            return unescapeOoxml(value);
        if (value.trimmed().isEmpty())
            return {};
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        if (!ok)
            return value;
        return style.shown == Shown::Number ? numberText(number, style.digits)
                                            : datedText(number, style.shown, date1904);
    };
    const bool found = parsePart(p, part, [&](QXmlStreamReader &xml) {
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == "row"_L1) {
                bool ok = false;
                const int r = attribute(xml, u"r").toInt(&ok);
                row = ok ? r - 1 : row + 1;
                column = -1;
                if (row < 0 || row >= maxRows)
                    fail(path, u"行号超出范围"_s);
            } else if (name == "c"_L1) {
                const QString reference = attribute(xml, u"r");
                column = reference.isEmpty() ? column + 1 : columnOf(reference);
                if (column < 0 || column >= maxColumns)
                    fail(path, u"单元格位置“%1”无效"_s.arg(reference));
                type = attribute(xml, u"t");
                style = styles.value(attribute(xml, u"s").toInt());
                value.clear();
            } else if (name == "v"_L1) {
                inValue = true;
            } else if (name == "is"_L1) {
                inInline = true;
            } else if (inInline) {
                inlineItem.feed(xml);
            }
        } else if (xml.isEndElement()) {
            const auto name = xml.name();
            if (name == "v"_L1) {
                inValue = false;
            } else if (name == "is"_L1) {
                inInline = false;
            } else if (name == "c"_L1) {
                table.set(std::max(row, 0), column, cellText());
            } else if (inInline) {
                inlineItem.feed(xml);
            }
        } else if (xml.isCharacters()) {
            if (inValue)
                value += xml.text();
            else if (inInline)
                inlineItem.feed(xml);
        }
    });
    if (!found)
        fail(path, u"工作表数据“%1”缺失"_s.arg(part));
    return table.take();
}

// ---- .xls: BIFF through FreeXL, in the child process xlsread ----

QString xlsFailure(cellstream::Failure why, int detail, const QStringList &names, const QString &sheet) {
    using cellstream::Failure;
    switch (why) {
    case Failure::NotFound:
        return u"文件不能打开"_s;
    case Failure::NotAWorkbook:
        return u"不是 Excel 97-2003 工作簿（.xls）文件（代码 %1）"_s.arg(detail);
    case Failure::Password:
        return u"工作簿有密码保护"_s;
    case Failure::SheetDirectory:
        return u"工作表目录已损坏"_s;
    case Failure::NoSheet:
        return names.isEmpty() ? u"没有工作表"_s : u"没有名为“%1”的工作表"_s.arg(sheet);
    case Failure::SheetUnreadable:
        return u"工作表不能打开"_s;
    case Failure::CellUnreadable:
        return u"单元格不能读取"_s;
    case Failure::OutOfMemory:
        break;
    case Failure::Usage:
        return u"读取程序的调用有误"_s;
    case Failure::ResultUnreadable: {
        // The sheet asked for, as the workbook names it; the cell as row << 16 | column.
        const int index = cellstream::findSheet(names, sheet);
        const auto cell = std::uint32_t(detail);
        return u"工作表“%1”的单元格 %2%3 的值不能读取"_s
            .arg(index >= 0 ? names.at(index) : sheet, columnName(int(cell & 0xFFFF)))
            .arg((cell >> 16) + 1);
    }
    case Failure::Unreadable:
        return u"其中的内容不能全部读出。请在 Excel 或 LibreOffice 中打开它，另存为 Excel 工作簿（.xlsx）后再导入"_s;
    }
    return u"读取所需的内存超过 %1 MB 的上限，文件已损坏"_s.arg(xlsMemoryBytes / (1024 * 1024));
}

// Reads the sheet names of an .xls workbook and, when table is given, the cells of the sheet named
// sheet, through xlsread under limits: whatever the library does with a damaged or crafted file, it
// ends here as an AppError naming the file. A stop asked for kills the child and raises RunStopped.
QStringList readXlsInChild(const QString &path, const QString &sheet, TableBuilder *table,
                           FormulaCells *formulas, std::stop_token stop = {}) {
    if (!QFileInfo(path).isFile())
        fail(path, u"文件不存在"_s);
    const QString program = paths::helperProgram(u"xlsread"_s);
    QStringList names;
    std::optional<std::pair<cellstream::Failure, int>> failure;
    cellstream::Decoder decoder;
    decoder.onSheetName = [&](const QString &name) {
        if (names.size() > 0xFFFF)
            fail(path, u"工作表目录已损坏"_s);
        names.append(name);
    };
    decoder.onCell = [&](std::uint32_t row, std::uint32_t column, const QString &text) {
        if (table)
            table->set(row, column, text);
    };
    decoder.onNumber = [&](std::uint32_t row, std::uint32_t column, double value, std::uint32_t digits) {
        if (table)
            table->set(row, column, numberText(value, int(std::min<std::uint32_t>(digits, 64))));
    };
    decoder.onFormula = [&](std::uint32_t row, std::uint32_t column, cellstream::Formula result) {
        if (formulas && row < maxRows && column < maxColumns)
            (result == cellstream::Formula::Error ? formulas->errors : formulas->numbers)
                .insert({int(row), int(column)});
    };
    decoder.onFailure = [&](cellstream::Failure why, std::int32_t detail) { failure = {why, detail}; };
    bool broken = false;
    const QStringList arguments =
        table ? QStringList{u"cells"_s, path, sheet} : QStringList{u"names"_s, path};
    const limited::Outcome outcome = limited::run(
        program, arguments, {xlsMemoryBytes, xlsSeconds, xlsSeconds * 1000},
        [&](const char *data, qsizetype size) {
            broken = !decoder.feed(data, size);
            return !broken;
        },
        stop);
    if (stop.stop_requested())
        throw RunStopped();
    if (decoder.finished() && !broken) {
        if (failure)
            fail(path, xlsFailure(failure->first, failure->second, names, sheet));
        return names;
    }
    switch (outcome.end) {
    case limited::End::NotStarted:
        throw AppError(u"不能读取工作簿“%1”：读取 Excel 97-2003 工作簿的程序“%2”不能启动"_s.arg(
            QFileInfo(path).fileName(), program));
    case limited::End::TimedOut:
        fail(path, u"读取超过 %1 秒仍未结束，文件已损坏"_s.arg(xlsSeconds));
    case limited::End::Signalled:
        if (outcome.code == SIGXCPU)
            fail(path, u"读取超过 %1 秒仍未结束，文件已损坏"_s.arg(xlsSeconds));
        if (outcome.code == SIGKILL)
            fail(path, xlsFailure(cellstream::Failure::OutOfMemory, 0, names, sheet));
        fail(path, u"文件已损坏，读取时出错（信号 %1）"_s.arg(outcome.code));
    case limited::End::Stopped:
    case limited::End::Exited:
        break;
    }
    fail(path, u"文件已损坏，读取时出错"_s);
}

// Runs a read; running out of memory on the way is reported like any other failure, naming the file.
template <typename F> auto guardedRead(const QString &path, F read) -> decltype(read()) {
    try {
        return read();
    } catch (const std::bad_alloc &) {
        fail(path, u"内存不足"_s);
    }
}

bool isXls(const QString &path) {
    return QFileInfo(path).suffix().compare("xls"_L1, Qt::CaseInsensitive) == 0;
}

} // namespace

QString columnName(int column) {
    QString name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(char16_t(u'A' + (n - 1) % 26)));
    return name;
}

QString numberText(double value) {
    if (!std::isfinite(value))
        return QString::number(value);
    // Whole numbers a double holds exactly are written out, so a ten-digit exam number stays one.
    if (value == std::floor(value) && std::fabs(value) < 9007199254740992.0)
        return QString::number(static_cast<qint64>(value));
    // Excel shows 15 significant digits: 0.30000000000000004 is 0.3 to a user.
    return QString::number(value, 'g', 15);
}

QStringList sheetNames(const QString &path) {
    return guardedRead(path, [&] {
        if (isXls(path))
            return readXlsInChild(path, {}, nullptr, nullptr);
        Package p{openZip(path), path, {}};
        reserve(p, {workbookPart, relationshipsPart});
        QStringList names;
        for (const SheetRef &s : xlsxWorkbook(p).sheets)
            names.append(s.name);
        return names;
    });
}

Table readXlsx(const QString &path, const QString &sheet, std::stop_token stop) {
    return guardedRead(path, [&] {
        Package p{openZip(path), path, std::move(stop)};
        // The parts read, by the sizes the package states, before any of them is unpacked; the
        // sheet's own part is known once the workbook part is read.
        reserve(p, {workbookPart, relationshipsPart, sharedStringsPart, stylesPart});
        const Workbook workbook = xlsxWorkbook(p);
        QStringList names;
        for (const SheetRef &s : workbook.sheets)
            names.append(s.name);
        const SheetRef &chosen = workbook.sheets.at(sheetIndex(names, sheet, path));
        reserve(p, {sharedStringsPart, stylesPart, chosen.part});
        const QStringList strings = sharedStrings(p);
        return xlsxTable(p, chosen.part, workbook.date1904, strings);
    });
}

Table readXls(const QString &path, const QString &sheet, std::stop_token stop, FormulaCells *formulas) {
    return guardedRead(path, [&] {
        TableBuilder table(path);
        FormulaCells found;
        const QStringList names = readXlsInChild(path, sheet, &table, &found, std::move(stop));
        sheetIndex(names, sheet, path);
        if (formulas)
            *formulas = std::move(found);
        return table.take();
    });
}

Table readSheet(const QString &path, const QString &sheet, std::stop_token stop, FormulaCells *formulas) {
    if (isXls(path))
        return readXls(path, sheet, std::move(stop), formulas);
    if (formulas)
        *formulas = {};
    return readXlsx(path, sheet, std::move(stop));
}

} // namespace spreadsheet
