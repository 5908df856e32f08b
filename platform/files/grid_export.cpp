#include "platform/files/grid_export.h"

#include "platform/app_error.h"
#include "platform/column_groups.h"
#include "platform/files/save_file.h"
#include "platform/paths.h"
#include "platform/sql_grid_model.h"
#include "platform/system_errors.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <typeinfo>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace gridexport {

namespace {

// A cell's value as the writers need it: its text, and whether it is a number.
enum class Kind { Empty, Text, Number, BigInteger };

Kind kindOf(const QVariant &v) {
    if (!v.isValid() || v.isNull())
        return Kind::Empty;
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return Kind::Number;
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Past 2^53 a double no longer holds every integer: such a number stays text in a workbook.
        return std::fabs(v.toDouble()) <= 9007199254740992.0 ? Kind::Number : Kind::BigInteger;
    case QMetaType::Double:
    case QMetaType::Float:
        return std::isfinite(v.toDouble()) ? Kind::Number : Kind::Text;
    default:
        return Kind::Text;
    }
}

QString textOf(const QVariant &v) {
    return !v.isValid() || v.isNull() ? QString() : v.toString();
}

// The rows of the model, every one fetched, read one cell at a time: a large table is never copied
// whole before it is written.
class Rows {
public:
    Rows(QAbstractItemModel &model, const QList<int> &columns, bool groupedTitles)
        : m_model(model), m_columns(columns) {
        fetchAll(model);
        for (const int c : m_columns) {
            const QString text = m_model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            const columngroups::Title title =
                groupedTitles ? columngroups::split(text) : columngroups::Title{QString(), text};
            m_groups.append(title.group);
            m_titles.append(title.title);
        }
        m_count = model.rowCount();
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
        // A plain SQL query model answers data() with its query's value after a check that copies
        // the column's field description, which costs more than the value itself. Its values are
        // read from the query directly; a subclass, which may show other values, goes through data().
        // A subclass without Q_OBJECT shares the meta-object; the grid model only aligns its cells.
        if (typeid(model) == typeid(QSqlQueryModel) || typeid(model) == typeid(SqlGridModel)) {
            auto &sql = static_cast<QSqlQueryModel &>(model);
            m_query.emplace(sql.query());
            if (!m_query->isActive() || !m_query->isSelect() ||
                m_query->record().count() != sql.columnCount())
                m_query.reset();
        }
#endif
    }
    int count() const {
        return m_count;
    }
    qsizetype columnCount() const {
        return m_columns.size();
    }
    QStringList titles() const {
        return m_titles;
    }
    // The columns' upper titles (empty where a column has none); all empty for a one-row header.
    QStringList groups() const {
        return m_groups;
    }
    bool twoHeaderRows() const {
        return !columngroups::spans(m_groups).isEmpty();
    }
    QVariant value(int row, qsizetype column) const {
        if (m_query && (m_query->at() == row || m_query->seek(row)))
            return m_query->value(m_columns.at(column));
        return m_model.data(m_model.index(row, m_columns.at(column)), Qt::DisplayRole);
    }
    // A number the grid shows as text of its own (1 shown as "1.0000"): the number, and the
    // decimals the text shows. Nothing for any other cell.
    std::optional<std::pair<double, int>> formattedNumber(int row, qsizetype column,
                                                          const QVariant &shown) const {
        if (m_query || shown.metaType().id() != QMetaType::QString)
            return std::nullopt;
        const QVariant stored = m_model.data(m_model.index(row, m_columns.at(column)), Qt::EditRole);
        if (stored.metaType().id() == QMetaType::QString || kindOf(stored) != Kind::Number)
            return std::nullopt;
        const QString text = shown.toString();
        bool ok = false;
        if (text.toDouble(&ok) != stored.toDouble() || !ok)
            return std::nullopt;
        const qsizetype point = text.indexOf(u'.');
        return std::pair{stored.toDouble(), point < 0 ? 0 : int(text.size() - point - 1)};
    }

private:
    QAbstractItemModel &m_model;
    QList<int> m_columns;
    QStringList m_titles;
    QStringList m_groups;
    int m_count = 0;
    mutable std::optional<QSqlQuery> m_query;
};

// Columns a text takes on screen: CJK characters are two wide.
int displayWidth(const QString &text) {
    int width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x2E80 ? 2 : 1;
    return width;
}

// Widths for the layout of a workbook or document, from the titles and the first rows: enough to
// size the columns without a second pass over a large table.
QList<int> columnWidths(const Rows &rows) {
    const QStringList titles = rows.titles();
    QList<int> widths;
    for (qsizetype c = 0; c < rows.columnCount(); ++c) {
        int w = displayWidth(titles.at(c));
        for (int r = 0; r < std::min(rows.count(), 1000); ++r)
            w = std::max(w, displayWidth(textOf(rows.value(r, c))));
        widths.append(w);
    }
    return widths;
}

void saveWhole(const QString &path, const QByteArray &content) {
    QString error;
    if (!savefile::writeWhole(path, content, &error))
        throw AppError(u"不能保存文件“%1”：%2"_s.arg(QDir::toNativeSeparators(path), error));
}

// ---- text formats ----

// The header lines of the flat formats: the titles, under a line of upper titles when there are any.
QList<QStringList> headerLines(const Rows &rows) {
    if (!rows.twoHeaderRows())
        return {rows.titles()};
    return {rows.groups(), rows.titles()};
}

// Room for a table of short values, so a large one is not copied over and over as it grows.
QString outputBuffer(const Rows &rows) {
    QString out;
    out.reserve(qsizetype(rows.count() + 1) * rows.columnCount() * 10);
    return out;
}

QByteArray csv(const Rows &rows) {
    QString out = outputBuffer(rows);
    auto field = [&out](const QString &text) {
        // One pass over the text: it is quoted only when it holds a separator, a quote or a line end.
        if (std::none_of(text.cbegin(), text.cend(),
                         [](QChar c) { return c == u',' || c == u'"' || c == u'\r' || c == u'\n'; })) {
            out += text;
            return;
        }
        QString quoted = text;
        quoted.replace(u"\""_s, u"\"\""_s);
        out += u'"' + quoted + u'"';
    };
    // A two-level header is two lines: the upper titles over their columns, then the titles.
    for (const QStringList &titles : headerLines(rows)) {
        for (qsizetype i = 0; i < titles.size(); ++i) {
            if (i)
                out += u',';
            field(titles.at(i));
        }
        out += u"\r\n"_s;
    }
    for (int r = 0; r < rows.count(); ++r) {
        for (qsizetype i = 0; i < rows.columnCount(); ++i) {
            if (i)
                out += u',';
            field(textOf(rows.value(r, i)));
        }
        out += u"\r\n"_s;
    }
    return savefile::utf8WithBom(out);
}

QByteArray text(const Rows &rows) {
    // Tab-separated lines: a tab or line end inside a value would break the layout.
    QString out = outputBuffer(rows);
    auto field = [&out](const QString &s) {
        for (const QChar c : s)
            out += c == u'\t' || c == u'\r' || c == u'\n' ? u' ' : c;
    };
    for (const QStringList &titles : headerLines(rows)) {
        for (qsizetype i = 0; i < titles.size(); ++i) {
            if (i)
                out += u'\t';
            field(titles.at(i));
        }
        out += u"\r\n"_s;
    }
    for (int r = 0; r < rows.count(); ++r) {
        for (qsizetype i = 0; i < rows.columnCount(); ++i) {
            if (i)
                out += u'\t';
            field(textOf(rows.value(r, i)));
        }
        out += u"\r\n"_s;
    }
    return savefile::utf8WithBom(out);
}

QByteArray html(const Rows &rows, const QString &title) {
    auto escaped = [](const QString &s) { return s.toHtmlEscaped().replace(u"\n"_s, u"<br>"_s); };
    QString out =
        u"<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>"_s + escaped(title) +
        u"</title>\r\n</head>\r\n<body>\r\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\r\n<tr>"_s;
    const QStringList titles = rows.titles();
    if (rows.twoHeaderRows()) {
        // Upper titles span their runs of columns; a column without one spans both rows.
        const QList<columngroups::Span> spans = columngroups::spans(rows.groups());
        QString lower;
        for (qsizetype i = 0; i < titles.size(); ++i) {
            const auto span = std::find_if(spans.begin(), spans.end(), [i](const columngroups::Span &s) {
                return i >= s.first && i < s.first + s.count;
            });
            if (span == spans.end()) {
                out += u"<th rowspan=\"2\">"_s + escaped(titles.at(i)) + u"</th>"_s;
                continue;
            }
            if (span->first == i)
                out += u"<th colspan=\"%1\">"_s.arg(span->count) + escaped(span->group) + u"</th>"_s;
            lower += u"<th>"_s + escaped(titles.at(i)) + u"</th>"_s;
        }
        out += u"</tr>\r\n<tr>"_s + lower;
    } else {
        for (const QString &t : titles)
            out += u"<th>"_s + escaped(t) + u"</th>"_s;
    }
    out += u"</tr>\r\n"_s;
    for (int r = 0; r < rows.count(); ++r) {
        out += u"<tr>"_s;
        for (qsizetype i = 0; i < rows.columnCount(); ++i) {
            const QVariant v = rows.value(r, i);
            const bool number = kindOf(v) == Kind::Number || rows.formattedNumber(r, i, v);
            out += (number ? u"<td align=\"right\">"_s : u"<td>"_s) + escaped(textOf(v)) + u"</td>"_s;
        }
        out += u"</tr>\r\n"_s;
    }
    out += u"</table>\r\n</body>\r\n</html>\r\n"_s;
    return out.toUtf8();
}

// RTF is 7-bit: every other character goes as \uN? (N the signed 16-bit code unit, "?" the
// fallback for readers that do not know \u).
void appendRtf(QByteArray &out, const QString &text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u == u'\n') {
            out += "\\line ";
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u == u'\r') {
            // part of a line end
        } else if (u < 0x20) {
            out += ' ';
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u";
            out += QByteArray::number(static_cast<qint16>(u));
            out += '?';
        }
    }
}

QByteArray rtf(const Rows &rows) {
    QByteArray out =
        "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\\uc1\\f0\\fs20\r\n";
    QList<int> rights;
    int right = 0;
    for (const int w : columnWidths(rows)) {
        // About 110 twips a character column, within sensible bounds.
        right += std::clamp(w * 110 + 240, 600, 6000);
        rights.append(right);
    }
    // A row's cell definitions, each cell with its merge control word (none: an empty one).
    auto rowDefinition = [&rights](const QList<QByteArray> &merges) {
        QByteArray row = "\\trowd\\trgaph60";
        for (qsizetype i = 0; i < rights.size(); ++i)
            row += (merges.isEmpty() ? QByteArray() : merges.at(i)) +
                   "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" +
                   QByteArray::number(rights.at(i));
        return row + "\r\n";
    };
    auto headerRow = [&out](const QByteArray &definition, const QStringList &texts) {
        out += definition;
        for (const QString &t : texts) {
            out += "\\pard\\intbl\\qc\\b ";
            appendRtf(out, t);
            out += "\\b0\\cell ";
        }
        out += "\\row\r\n";
    };
    const QByteArray rowStart = rowDefinition({});
    if (rows.twoHeaderRows()) {
        // Upper titles merged across their runs; a column without one merged over both rows.
        const QStringList groups = rows.groups();
        const QStringList titles = rows.titles();
        QList<QByteArray> upperMerges, lowerMerges;
        QStringList upper, lower;
        for (qsizetype i = 0; i < groups.size(); ++i) {
            const bool continued = i > 0 && !groups.at(i).isEmpty() && groups.at(i) == groups.at(i - 1);
            if (groups.at(i).isEmpty()) {
                upperMerges.append("\\clvmgf");
                lowerMerges.append("\\clvmrg");
                upper.append(titles.at(i));
                lower.append(QString());
            } else {
                upperMerges.append(continued ? "\\clmrg" : "\\clmgf");
                lowerMerges.append(QByteArray());
                upper.append(continued ? QString() : groups.at(i));
                lower.append(titles.at(i));
            }
        }
        headerRow(rowDefinition(upperMerges), upper);
        headerRow(rowDefinition(lowerMerges), lower);
    } else {
        headerRow(rowStart, rows.titles());
    }
    for (int r = 0; r < rows.count(); ++r) {
        out += rowStart;
        for (qsizetype i = 0; i < rows.columnCount(); ++i) {
            const QVariant v = rows.value(r, i);
            out += kindOf(v) == Kind::Number || rows.formattedNumber(r, i, v) ? "\\pard\\intbl\\qr "
                                                                              : "\\pard\\intbl ";
            appendRtf(out, textOf(v));
            out += "\\cell ";
        }
        out += "\\row\r\n";
    }
    out += "\\pard\r\n}\r\n";
    return out;
}

// ---- workbook ----

// Why the workbook library failed, in words the user understands (its own texts are English).
QString workbookErrorText(lxw_error error) {
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return u"内存不足"_s;
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
        return u"不能创建文件，可能没有写入权限"_s;
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return u"写入文件时出错，磁盘可能已满"_s;
    default:
        return u"写入Excel工作簿时出错（错误代码 %1）"_s.arg(int(error));
    }
}

// libxlsxwriter writes the workbook under a name of its own: a temporary one beside the target,
// renamed into place once written and synced.
void xlsx(const Rows &rows, const QString &path) {
    const QFileInfo target(path);
    QTemporaryFile temporary(target.absolutePath() + u"/.tess-XXXXXX.xlsx"_s);
    if (!temporary.open())
        throw AppError(u"不能在文件夹“%1”中写入：%2"_s.arg(QDir::toNativeSeparators(target.absolutePath()),
                                                           systemerrors::fileText(temporary)));
    temporary.close();
    const QByteArray name = QFile::encodeName(temporary.fileName());
    auto fail = [&](const QString &why) {
        throw AppError(u"不能保存文件“%1”：%2"_s.arg(QDir::toNativeSeparators(path), why));
    };

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as written
    lxw_workbook *book = workbook_new_opt(name.constData(), &options);
    if (!book)
        fail(u"不能创建工作簿"_s);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet1");
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_error error = LXW_NO_ERROR;
    auto check = [&](lxw_error e) {
        if (e != LXW_NO_ERROR && error == LXW_NO_ERROR)
            error = e;
    };
    const QList<int> widths = columnWidths(rows);
    for (qsizetype c = 0; c < widths.size(); ++c)
        check(worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::clamp(widths.at(c) + 2, 6, 60),
                                   nullptr));
    // Rows go out in order (constant memory), so a two-level header is two rows without merged cells.
    const QList<QStringList> header = headerLines(rows);
    for (qsizetype line = 0; line < header.size(); ++line) {
        for (qsizetype c = 0; c < header.at(line).size(); ++c) {
            if (const QString &t = header.at(line).at(c); !t.isEmpty())
                check(worksheet_write_string(sheet, lxw_row_t(line), lxw_col_t(c), t.toUtf8().constData(),
                                             bold));
        }
    }
    // A number shown with a fixed count of decimals keeps them: one format a count.
    std::map<int, lxw_format *> decimalFormats;
    auto decimalFormat = [&](int decimals) {
        lxw_format *&format = decimalFormats[decimals];
        if (!format) {
            format = workbook_add_format(book);
            const QByteArray pattern =
                decimals > 0 ? "0." + QByteArray(std::min(decimals, 15), '0') : QByteArray("0");
            format_set_num_format(format, pattern.constData());
        }
        return format;
    };
    for (int r = 0; r < rows.count() && error == LXW_NO_ERROR; ++r) {
        const auto row = lxw_row_t(r + header.size());
        for (qsizetype c = 0; c < rows.columnCount(); ++c) {
            const QVariant v = rows.value(r, c);
            switch (kindOf(v)) {
            case Kind::Empty:
                break;
            case Kind::Number:
                check(worksheet_write_number(sheet, row, lxw_col_t(c), v.toDouble(), nullptr));
                break;
            case Kind::Text:
                if (const auto number = rows.formattedNumber(r, c, v)) {
                    check(worksheet_write_number(sheet, row, lxw_col_t(c), number->first,
                                                 decimalFormat(number->second)));
                    break;
                }
                [[fallthrough]];
            case Kind::BigInteger:
                if (const QString text = v.toString(); !text.isEmpty())
                    check(
                        worksheet_write_string(sheet, row, lxw_col_t(c), text.toUtf8().constData(), nullptr));
                break;
            }
        }
    }
    const lxw_error closed = workbook_close(book);
    if (error != LXW_NO_ERROR)
        fail(workbookErrorText(error));
    if (closed != LXW_NO_ERROR)
        fail(workbookErrorText(closed));

    // A device that defers allocation reports a full disk only when the data reach it.
    const int fd = ::open(name.constData(), O_RDONLY);
    if (fd < 0 || (::fsync(fd) != 0 && errno != EINVAL)) {
        const QString why = systemerrors::errnoText(errno);
        if (fd >= 0)
            ::close(fd);
        fail(why);
    }
    ::close(fd);
    QFile::setPermissions(temporary.fileName(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(name.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        fail(systemerrors::errnoText(errno));
    temporary.setAutoRemove(false);
}

} // namespace

QString dialogFilter() {
    return u"EXECL文件(*.xlsx);;文本文件(*.txt);;Web文件(*.htm);;Word文件(*.rtf);;CSV文件(*.csv);;所有文件(*.*)"_s;
}

std::optional<Format> formatOfEntry(int entry) {
    switch (entry) {
    case 0:
        return Format::Xlsx;
    case 1:
        return Format::Text;
    case 2:
        return Format::Html;
    case 3:
        return Format::Rtf;
    case 4:
    case 5:
        return Format::Csv;
    default:
        return std::nullopt;
    }
}

QString extension(Format format) {
    switch (format) {
    case Format::Xlsx:
        return u"xlsx"_s;
    case Format::Text:
        return u"txt"_s;
    case Format::Html:
        return u"htm"_s;
    case Format::Rtf:
        return u"rtf"_s;
    case Format::Csv:
        break;
    }
    return u"csv"_s;
}

QString exportFolder() {
    const QString folder = paths::programFolder() + u"Export/"_s;
    QDir().mkpath(folder);
    return folder;
}

QString safeFileName(const QString &name) {
    QString out = name;
    for (QChar &c : out)
        if (c == u'/' || c == u'"' || c.category() == QChar::Other_Control)
            c = u'_';
    return out;
}

QString withExtension(const QString &chosen, Format format) {
    const QString ext = extension(format);
    if (chosen.right(ext.size()).compare(ext, Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + u'.' + ext;
}

void fetchAll(QAbstractItemModel &model) {
    // A model that claims more rows but hands out none would otherwise keep us here for good.
    for (int before = -1; model.canFetchMore(QModelIndex()) && model.rowCount() != before;) {
        before = model.rowCount();
        model.fetchMore(QModelIndex());
    }
}

void write(QAbstractItemModel &model, const QList<int> &columns, Format format, const QString &path,
           bool groupedTitles) {
    const Rows rows(model, columns, groupedTitles);
    switch (format) {
    case Format::Xlsx:
        xlsx(rows, path);
        return;
    case Format::Text:
        saveWhole(path, text(rows));
        return;
    case Format::Html:
        saveWhole(path, html(rows, QFileInfo(path).completeBaseName()));
        return;
    case Format::Rtf:
        saveWhole(path, rtf(rows));
        return;
    case Format::Csv:
        saveWhole(path, csv(rows));
        return;
    }
}

} // namespace gridexport
