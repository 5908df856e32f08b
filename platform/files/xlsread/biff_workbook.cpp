#include "platform/files/xlsread/biff_workbook.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QtEndian>

#include <cstring>
#include <optional>

namespace biff {

namespace {

std::uint32_t u32(QByteArrayView b, qsizetype at) {
    return at >= 0 && at + 4 <= b.size() ? qFromLittleEndian<quint32>(b.constData() + at) : 0;
}
std::uint8_t u8(QByteArrayView b, qsizetype at) {
    return at >= 0 && at < b.size() ? std::uint8_t(b.at(at)) : 0;
}
std::uint16_t u16(QByteArrayView b, qsizetype at) {
    return at >= 0 && at + 2 <= b.size() ? qFromLittleEndian<quint16>(b.constData() + at) : 0;
}

constexpr std::uint32_t endOfChain = 0xFFFFFFFE;

// A compound file (OLE2): its sectors, the allocation table and the directory, each read only
// within the file.
class CompoundFile {
public:
    explicit CompoundFile(const QByteArray &file) : m_file(file) {
        if (file.size() < 512 || !file.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")))
            return;
        const int shift = u16(file, 0x1E);
        const int miniShift = u16(file, 0x20);
        if (shift != 9 && shift != 12)
            return;
        if (miniShift < 1 || miniShift > 12)
            return;
        m_sectorSize = qsizetype(1) << shift;
        m_miniSectorSize = qsizetype(1) << miniShift;
        m_miniCutoff = u32(file, 0x38);
        const qsizetype sectors = (file.size() - 512) / m_sectorSize + 1;
        // The allocation table's sectors: 109 in the header, the rest in a chain of DIFAT sectors.
        QList<std::uint32_t> fatSectors;
        for (int i = 0; i < 109; ++i)
            fatSectors << u32(file, 0x4C + i * 4);
        std::uint32_t difat = u32(file, 0x44);
        for (qsizetype guard = 0; difat < endOfChain && guard < sectors; ++guard) {
            const qsizetype at = offset(difat);
            if (at < 0)
                break;
            for (qsizetype i = 0; i + 1 < m_sectorSize / 4; ++i)
                fatSectors << u32(file, at + i * 4);
            difat = u32(file, at + m_sectorSize - 4);
        }
        for (const std::uint32_t s : std::as_const(fatSectors)) {
            const qsizetype at = offset(s);
            if (s >= endOfChain - 1 || at < 0)
                continue;
            for (qsizetype i = 0; i < m_sectorSize / 4 && m_fat.size() < sectors; ++i)
                m_fat << u32(file, at + i * 4);
            if (m_fat.size() >= sectors)
                break;
        }
        m_directory = chain(
            u32(file, 0x30), m_fat, m_sectorSize, [&](std::uint32_t s) { return offset(s); }, -1);
        m_miniFat = chain(
            u32(file, 0x3C), m_fat, m_sectorSize, [&](std::uint32_t s) { return offset(s); }, -1);
        if (m_directory.size() >= 128) {
            const QByteArray root = m_directory.left(128);
            m_miniStream = chain(
                u32(root, 0x74), m_fat, m_sectorSize, [&](std::uint32_t s) { return offset(s); },
                u32(root, 0x78));
        }
    }

    // The stream of the given name in the directory; nullopt when there is none.
    std::optional<QByteArray> stream(const QString &name) const {
        for (qsizetype at = 0; at + 128 <= m_directory.size(); at += 128) {
            const QByteArray entry = m_directory.mid(at, 128);
            const int bytes = u16(entry, 0x40);
            if (entry.at(0x42) != 2 || bytes < 2 || bytes > 64)
                continue;
            const QString entryName =
                QString::fromUtf16(reinterpret_cast<const char16_t *>(entry.constData()), bytes / 2 - 1);
            if (entryName.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const std::uint32_t start = u32(entry, 0x74);
            const std::uint32_t size = u32(entry, 0x78);
            QList<std::uint32_t> miniFat;
            for (qsizetype i = 0; i + 4 <= m_miniFat.size(); i += 4)
                miniFat << u32(m_miniFat, i);
            if (size < m_miniCutoff)
                return chain(
                    start, miniFat, m_miniSectorSize,
                    [&](std::uint32_t s) {
                        const qsizetype o = qsizetype(s) * m_miniSectorSize;
                        return o + m_miniSectorSize <= m_miniStream.size() ? o : -1;
                    },
                    size, &m_miniStream);
            return chain(
                start, m_fat, m_sectorSize, [&](std::uint32_t s) { return offset(s); }, size);
        }
        return std::nullopt;
    }

private:
    qsizetype offset(std::uint32_t sector) const {
        if (m_sectorSize == 0)
            return -1;
        const qint64 at = (qint64(sector) + 1) * m_sectorSize;
        return at + m_sectorSize <= m_file.size() ? qsizetype(at) : -1;
    }

    // The bytes of the chain from start (size of them when size >= 0), following table; a loop or
    // a sector outside the source ends it. A chain takes each sector of its source once at most, so
    // it is never longer than the source: a loop in a table longer than the source (a mini stream's
    // table may be) would otherwise repeat its sectors for as long as the table is.
    template <typename Offset>
    QByteArray chain(std::uint32_t start, const QList<std::uint32_t> &table, qsizetype sectorSize, Offset at,
                     qint64 size, const QByteArray *source = nullptr) const {
        const QByteArray &from = source ? *source : m_file;
        const qsizetype sectors = std::min<qsizetype>(table.size() + 1, from.size() / sectorSize);
        QByteArray out;
        std::uint32_t s = start;
        for (qsizetype guard = 0; s < endOfChain && guard < sectors; ++guard) {
            const qsizetype o = at(s);
            if (o < 0 || (size >= 0 && out.size() >= size))
                break;
            out += from.mid(o, sectorSize);
            s = s < std::uint32_t(table.size()) ? table.at(s) : endOfChain;
        }
        if (size >= 0 && out.size() > size)
            out.truncate(qsizetype(size));
        return out;
    }

    const QByteArray &m_file;
    qsizetype m_sectorSize = 0;
    qsizetype m_miniSectorSize = 0;
    std::uint32_t m_miniCutoff = 4096;
    QList<std::uint32_t> m_fat;
    QByteArray m_directory, m_miniFat, m_miniStream;
};

// Record types.
constexpr std::uint16_t recBof = 0x0809, recEof = 0x000A, recContinue = 0x003C, recFilepass = 0x002F,
                        recDatemode = 0x0022, recFormat = 0x041E, recXf = 0x00E0, recBoundsheet = 0x0085,
                        recSst = 0x00FC, recNumber = 0x0203, recRk = 0x027E, recMulrk = 0x00BD,
                        recLabelSst = 0x00FD, recLabel = 0x0204, recRString = 0x00D6, recBoolErr = 0x0205,
                        recFormula = 0x0006, recString = 0x0207, recShrfmla = 0x04BC, recArray = 0x0221,
                        recTable = 0x0236;

// The record at `at` of the stream: its type and its data, cut to the stream's end.
struct Record {
    std::uint16_t type = 0;
    QByteArrayView data;
    qsizetype next = 0; // where the record after it starts
};

std::optional<Record> recordAt(const QByteArray &stream, qsizetype at) {
    if (at < 0 || at + 4 > stream.size())
        return std::nullopt;
    const std::uint16_t length = u16(stream, at + 2);
    const QByteArrayView data =
        QByteArrayView(stream).sliced(at + 4, std::min<qsizetype>(length, stream.size() - at - 4));
    return Record{u16(stream, at), data, at + 4 + length};
}

// A record's data and that of the CONTINUE records after it, read as one across their bounds, as
// strings longer than a record are written. Every read fails instead of passing the last byte.
class Continued {
public:
    // The record at `at`; at moves past its CONTINUE records.
    Continued(const QByteArray &stream, qsizetype &at) {
        std::optional<Record> r = recordAt(stream, at);
        if (!r)
            return;
        m_parts << r->data;
        at = r->next;
        while ((r = recordAt(stream, at)) && r->type == recContinue) {
            m_parts << r->data;
            at = r->next;
        }
    }
    explicit Continued(QByteArrayView data) { m_parts << data; }

    bool skip(qint64 bytes) {
        while (bytes > 0) {
            if (!nextPartIfUsed())
                return false;
            const qint64 n = std::min<qint64>(bytes, m_parts.at(m_part).size() - m_at);
            m_at += qsizetype(n);
            bytes -= n;
        }
        return true;
    }
    bool byte(std::uint8_t &v) {
        if (!nextPartIfUsed())
            return false;
        v = std::uint8_t(m_parts.at(m_part).at(m_at++));
        return true;
    }
    bool word(std::uint16_t &v) {
        std::uint8_t lo = 0, hi = 0;
        if (!byte(lo) || !byte(hi))
            return false;
        v = std::uint16_t(lo | hi << 8);
        return true;
    }
    bool dword(std::uint32_t &v) {
        std::uint16_t lo = 0, hi = 0;
        if (!word(lo) || !word(hi))
            return false;
        v = std::uint32_t(lo) | std::uint32_t(hi) << 16;
        return true;
    }

    // A BIFF8 unicode string with a length of lengthBytes (1 or 2) bytes: its characters, stored in
    // one byte each or in two after its flags, and past its formatting runs and phonetic data. Where
    // the characters go on in the next record, that record starts with flags of its own.
    std::optional<QString> unicodeString(int lengthBytes) {
        std::uint8_t count8 = 0, flags = 0;
        std::uint16_t count = 0, runs = 0;
        std::uint32_t extra = 0;
        if (lengthBytes == 1 ? !byte(count8) : !word(count))
            return std::nullopt;
        if (lengthBytes == 1)
            count = count8;
        if (!byte(flags) || ((flags & 0x08) && !word(runs)) || ((flags & 0x04) && !dword(extra)))
            return std::nullopt;
        QString text;
        bool wide = flags & 0x01;
        for (int left = count; left > 0;) {
            if (m_at >= m_parts.at(m_part).size()) {
                std::uint8_t partFlags = 0;
                if (!byte(partFlags))
                    return std::nullopt;
                wide = partFlags & 0x01;
            }
            const QByteArrayView part = m_parts.at(m_part);
            const int n = int(std::min<qsizetype>(left, (part.size() - m_at) / (wide ? 2 : 1)));
            if (n == 0)
                return std::nullopt; // half a character before the record's end
            if (wide) {
                for (int i = 0; i < n; ++i)
                    text += QChar(char16_t(u16(part, m_at + 2 * i)));
            } else {
                text += QString::fromLatin1(part.sliced(m_at, n));
            }
            m_at += n * (wide ? 2 : 1);
            left -= n;
        }
        if (!skip(qint64(runs) * 4) || !skip(extra))
            return std::nullopt;
        return text;
    }

    // A BIFF5 string of bytes with a length of lengthBytes bytes, in the workbook's code page: read
    // when it is ASCII, which every code page writes alike.
    std::optional<QString> byteString(int lengthBytes) {
        std::uint8_t count8 = 0;
        std::uint16_t count = 0;
        if (lengthBytes == 1 ? !byte(count8) : !word(count))
            return std::nullopt;
        if (lengthBytes == 1)
            count = count8;
        QByteArray bytes;
        for (int i = 0; i < count; ++i) {
            std::uint8_t b = 0;
            if (!byte(b) || b >= 0x80)
                return std::nullopt;
            bytes += char(b);
        }
        return QString::fromLatin1(bytes);
    }

    // Every byte is read.
    bool atEnd() { return !nextPartIfUsed(); }

private:
    // False when every part is used up; moves on to the next part when the current one is.
    bool nextPartIfUsed() {
        while (m_part < m_parts.size() && m_at >= m_parts.at(m_part).size()) {
            if (m_part + 1 >= m_parts.size())
                return false;
            ++m_part;
            m_at = 0;
        }
        return m_part < m_parts.size();
    }

    QList<QByteArrayView> m_parts;
    qsizetype m_part = 0;
    qsizetype m_at = 0;
};

// The value of an RK number: a whole number or the top 30 bits of a double, either divided by 100
// when its lowest bit says so.
double rkValue(std::uint32_t rk) {
    double value = 0;
    if (rk & 0x02) {
        value = double(std::int32_t(rk) >> 2);
    } else {
        const std::uint64_t bits = std::uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

} // namespace

Workbook::Workbook(const QByteArray &file) {
    const CompoundFile compound(file);
    std::optional<QByteArray> workbook = compound.stream(QStringLiteral("Workbook"));
    if (!workbook)
        workbook = compound.stream(QStringLiteral("Book"));
    if (!workbook)
        return;
    m_stream = std::move(*workbook);
    const std::optional<Record> bof = recordAt(m_stream, 0);
    if (!bof || bof->type != recBof)
        return;
    const int version = u16(bof->data, 0) == 0x0600 ? 8 : u16(bof->data, 0) == 0x0500 ? 5 : 0;
    if (version == 0)
        return;
    QHash<int, QString> formatCodes;
    QList<int> xfFormats;
    // The workbook globals: up to their EOF.
    qsizetype at = bof->next;
    bool ended = false;
    while (const std::optional<Record> r = recordAt(m_stream, at)) {
        if (r->type == recEof) {
            ended = true;
            break;
        }
        if (r->type == recSst && version == 8) {
            Continued sst(m_stream, at);
            std::uint32_t total = 0, unique = 0;
            if (!sst.dword(total) || !sst.dword(unique))
                continue;
            // The count is a claim: strings are read while the records hold them. A table is whole
            // when it holds as many as it says and nothing after them.
            for (std::uint32_t i = 0; i < unique; ++i) {
                std::optional<QString> text = sst.unicodeString(2);
                if (!text)
                    break;
                m_strings << std::move(*text);
            }
            m_stringsWhole = qsizetype(unique) == m_strings.size() && sst.atEnd();
            continue;
        }
        at = r->next;
        const QByteArrayView data = r->data;
        Continued fields(data);
        if (r->type == recFilepass) {
            m_encrypted = true;
        } else if (r->type == recDatemode) {
            m_date1904 = u16(data, 0) == 1;
        } else if (r->type == recFormat && data.size() >= 3) {
            fields.skip(2);
            const std::optional<QString> code = version == 8 ? fields.unicodeString(2) : fields.byteString(1);
            formatCodes.insert(u16(data, 0), code.value_or(QString()));
        } else if (r->type == recXf && data.size() >= 4) {
            xfFormats << u16(data, 2);
        } else if (r->type == recBoundsheet && data.size() >= 7) {
            fields.skip(6);
            const std::optional<QString> name = version == 8 ? fields.unicodeString(1) : fields.byteString(1);
            m_sheets.append({name.value_or(QString()), u32(data, 0)});
        }
    }
    if (!ended)
        return;
    for (const int format : std::as_const(xfFormats))
        m_styles << cellstream::styleByFormat(format, formatCodes.value(format));
    m_version = version;
}

QStringList Workbook::sheetNames() const {
    QStringList names;
    for (const Sheet &s : m_sheets)
        names << s.name;
    return names;
}

bool Workbook::cells(int index, const std::function<void(const Cell &)> &onCell) const {
    if (index < 0 || index >= m_sheets.size())
        return false;
    qsizetype at = qsizetype(m_sheets.at(index).offset);
    std::optional<Record> bof = recordAt(m_stream, at);
    if (!bof || bof->type != recBof)
        return false;
    int depth = 0;
    while (const std::optional<Record> r = recordAt(m_stream, at)) {
        const QByteArrayView data = r->data;
        qsizetype next = r->next;
        if (r->type == recBof) {
            ++depth;
        } else if (r->type == recEof) {
            if (--depth <= 0)
                return true;
        } else if (depth == 1 && data.size() >= 4) {
            Cell cell;
            cell.row = u16(data, 0);
            cell.column = u16(data, 2);
            cell.xf = u16(data, 4);
            bool send = true;
            if (r->type == recNumber && data.size() >= 14) {
                std::memcpy(&cell.number, data.constData() + 6, sizeof cell.number);
            } else if (r->type == recRk && data.size() >= 10) {
                cell.number = rkValue(u32(data, 6));
            } else if (r->type == recMulrk) {
                // Pairs of style and number from the first column on, then the last column.
                for (qsizetype p = 4; p + 6 <= data.size() - 2; p += 6, ++cell.column) {
                    cell.xf = u16(data, p);
                    cell.number = rkValue(u32(data, p + 2));
                    onCell(cell);
                }
                send = false;
            } else if (r->type == recLabelSst && data.size() >= 10 && m_version == 8) {
                const std::uint32_t string = u32(data, 6);
                cell.kind =
                    string < std::uint32_t(m_strings.size()) ? Cell::Kind::Text : Cell::Kind::Unreadable;
                if (cell.kind == Cell::Kind::Text)
                    cell.text = m_strings.at(qsizetype(string));
            } else if (r->type == recLabel || r->type == recRString) {
                next = at;
                Continued label(m_stream, next);
                const std::optional<QString> text =
                    label.skip(6) ? (m_version == 8 ? label.unicodeString(2) : label.byteString(2))
                                  : std::nullopt;
                cell.kind = text ? Cell::Kind::Text : Cell::Kind::Unreadable;
                cell.text = text.value_or(QString());
            } else if (r->type == recBoolErr && data.size() >= 8) {
                cell.kind = u8(data, 7) ? Cell::Kind::Error : Cell::Kind::Boolean;
                cell.number = u8(data, 6) ? 1 : 0;
            } else if (r->type == recFormula) {
                cell.formula = true;
                const QByteArrayView result = data.size() >= 20 ? data.sliced(6, 8) : QByteArrayView();
                if (result.isEmpty()) {
                    cell.kind = Cell::Kind::Unreadable;
                } else if (u16(result, 6) != 0xFFFF) {
                    std::memcpy(&cell.number, result.constData(), sizeof cell.number);
                } else if (u8(result, 0) == 1) {
                    cell.kind = Cell::Kind::Boolean;
                    cell.number = u8(result, 2) ? 1 : 0;
                } else if (u8(result, 0) == 2) {
                    cell.kind = Cell::Kind::Error;
                } else if (u8(result, 0) == 3) {
                    cell.kind = Cell::Kind::Text; // an empty text
                } else if (u8(result, 0) == 0) {
                    // The text follows in a STRING record, after the formula's shared or array
                    // formula if it has one.
                    cell.kind = Cell::Kind::Unreadable;
                    qsizetype s = next;
                    std::optional<Record> after = recordAt(m_stream, s);
                    while (after && (after->type == recShrfmla || after->type == recArray ||
                                     after->type == recTable)) {
                        s = after->next;
                        after = recordAt(m_stream, s);
                    }
                    if (after && after->type == recString) {
                        Continued string(m_stream, s);
                        const std::optional<QString> text =
                            m_version == 8 ? string.unicodeString(2) : string.byteString(2);
                        if (text) {
                            cell.kind = Cell::Kind::Text;
                            cell.text = *text;
                        }
                    }
                } else {
                    cell.kind = Cell::Kind::Unreadable;
                }
            } else {
                send = false;
            }
            if (send)
                onCell(cell);
        }
        at = next;
    }
    return false;
}

} // namespace biff
