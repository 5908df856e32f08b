/*
 * Finds the number cells of an .xls sheet whose format pads with zeros, and the digits each is
 * padded to. CompoundFile takes the container apart and hands out the workbook stream. paddedCells
 * then walks that stream's records twice: the globals for formats, cell styles and sheet
 * positions, then the chosen sheet for the cells that use a padding style. The small read helpers
 * give 0 outside the data, so a cut-off file yields fewer results rather than a read past its end.
 */
#include "platform/files/xlsread/biff_formats.h"

#include "platform/files/cell_stream.h"

#include <QList>
#include <QSet>
#include <QtEndian>

#include <optional>

namespace biff {

namespace {

// Little-endian, as are the 16-bit reads below. A 0 may be a real value or a read outside b, so
// callers check sizes where the difference matters.
std::uint32_t u32(const QByteArray &b, qsizetype at) {
    return at >= 0 && at + 4 <= b.size() ? qFromLittleEndian<quint32>(b.constData() + at) : 0;
}
std::uint8_t u8(const QByteArray &b, qsizetype at) {
    return at >= 0 && at < b.size() ? std::uint8_t(b.at(at)) : 0;
}
std::uint16_t u16(const QByteArray &b, qsizetype at) {
    return at >= 0 && at + 2 <= b.size() ? qFromLittleEndian<quint16>(b.constData() + at) : 0;
}

// 0xFFFFFFFF marks an unused entry, so the test s < endOfChain stops at both values.
constexpr std::uint32_t endOfChain = 0xFFFFFFFE;

// A compound file (OLE2): its sectors, the allocation table and the directory, each read only
// within the file.
class CompoundFile {
public:
    // Keeps a reference, so file must outlive this object. When a header check fails, the sector
    // size stays 0 and the directory empty, and stream then finds nothing.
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
        // An upper bound, with a partial last sector counted: 1000 bytes after the header give
        // 1000 / 512 + 1 = 2. It limits both the DIFAT walk and the length of the table.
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
            // The last four bytes of a DIFAT sector name the next one, so a 512-byte sector lists
            // 127 table sectors, not 128.
            for (qsizetype i = 0; i + 1 < m_sectorSize / 4; ++i)
                fatSectors << u32(file, at + i * 4);
            difat = u32(file, at + m_sectorSize - 4);
        }
        for (const std::uint32_t s : std::as_const(fatSectors)) {
            const qsizetype at = offset(s);
            if (s >= endOfChain - 1 || at < 0)
                continue;
            // The limit keeps a damaged file that lists the same table sector many times from
            // growing the table beyond the file's own sectors.
            for (qsizetype i = 0; i < m_sectorSize / 4 && m_fat.size() < sectors; ++i)
                m_fat << u32(file, at + i * 4);
            if (m_fat.size() >= sectors)
                break;
        }
        // No byte count is used for the directory and the mini table (-1), so both run to the end
        // of their chains.
        m_directory = chain(
            u32(file, 0x30), m_fat, m_sectorSize, [&](std::uint32_t s) { return offset(s); }, -1);
        m_miniFat = chain(
            u32(file, 0x3C), m_fat, m_sectorSize, [&](std::uint32_t s) { return offset(s); }, -1);
        if (m_directory.size() >= 128) {
            // The first directory entry is the root. Its start and size describe the mini stream,
            // the container in which the small streams lie.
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
            // Type 2 is a stream. The name's length is in bytes and includes the closing zero:
            // "Workbook" has 18, and 18 / 2 - 1 gives its 8 characters.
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
            // Streams below the cutoff lie in the mini stream and are chained by the mini table,
            // in units of the mini sector size.
            if (size < m_miniCutoff)
                return chain(
                    start, miniFat, m_miniSectorSize,
                    [&](std::uint32_t s) {
                        // No header precedes the mini stream, so unlike in offset() sector 0
                        // starts at 0.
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
        // The header takes the place of one sector: with 512-byte sectors, sector 0 starts at 512
        // and sector 3 at 2048. A sector not wholly within the file gives -1.
        const qint64 at = (qint64(sector) + 1) * m_sectorSize;
        return at + m_sectorSize <= m_file.size() ? qsizetype(at) : -1;
    }

    // The bytes of the chain from start (size of them when size >= 0), following table; a loop or
    // a sector outside the source ends it.
    template <typename Offset>
    QByteArray chain(std::uint32_t start, const QList<std::uint32_t> &table, qsizetype sectorSize, Offset at,
                     qint64 size, const QByteArray *source = nullptr) const {
        const QByteArray &from = source ? *source : m_file;
        QByteArray out;
        std::uint32_t s = start;
        // A chain without a loop cannot visit more sectors than the table has entries, so the
        // guard ends only damaged chains. The result may then be shorter than size.
        for (qsizetype guard = 0; s < endOfChain && guard <= table.size(); ++guard) {
            const qsizetype o = at(s);
            if (o < 0 || (size >= 0 && out.size() >= size))
                break;
            out += from.mid(o, sectorSize);
            s = s < std::uint32_t(table.size()) ? table.at(s) : endOfChain;
        }
        // Sectors are added whole: a stream of 700 bytes collects 1024 and is cut back here.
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

// A BIFF8 unicode string at `at` with a length of lengthBytes (1 or 2) bytes.
QString biffString(const QByteArray &data, qsizetype at, int lengthBytes) {
    const int count = lengthBytes == 1 ? u8(data, at) : u16(data, at);
    const std::uint8_t flags = u8(data, at + lengthBytes);
    const qsizetype from = at + lengthBytes + 1;
    // Bit 0 set means two bytes per character, otherwise one. The count is in characters, and
    // mid() shortens the text when the record ends early.
    if (flags & 1) {
        const QByteArray chars = data.mid(from, qsizetype(count) * 2);
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(chars.constData()), chars.size() / 2);
    }
    return QString::fromLatin1(data.mid(from, count));
}

} // namespace

// The keys are made by cellKey from row and column, both from 0. An empty result may mean an
// unreadable container, no such sheet or no padding format; the caller cannot tell these apart.
QHash<std::uint64_t, int> paddedCells(const QByteArray &file, const QString &sheet) {
    QHash<std::uint64_t, int> out;
    const CompoundFile compound(file);
    std::optional<QByteArray> workbook = compound.stream(QStringLiteral("Workbook"));
    if (!workbook)
        workbook = compound.stream(QStringLiteral("Book"));
    if (!workbook)
        return out;
    const QByteArray &stream = *workbook;
    QHash<int, int> formatDigits; // format number -> digits
    QList<int> xfDigits;          // cell style index -> digits
    QList<std::pair<QString, std::uint32_t>> sheets;
    qsizetype at = 0;
    int depth = 0;
    // The workbook globals: up to the first EOF.
    while (at + 4 <= stream.size()) {
        // Each record is a 2-byte type, a 2-byte length and its data.
        const std::uint16_t type = u16(stream, at);
        const std::uint16_t length = u16(stream, at + 2);
        const QByteArray data = stream.mid(at + 4, length);
        at += 4 + length;
        if (type == 0x0809) {
            // Substreams can nest, each between a BOF and an EOF record; only the EOF that closes
            // the outermost one ends the walk.
            ++depth;
        } else if (type == 0x000A) {
            if (--depth <= 0)
                break;
        } else if (type == 0x041E && data.size() >= 5) {
            formatDigits.insert(u16(data, 0), cellstream::zeroPaddedDigits(biffString(data, 2, 2)));
        } else if (type == 0x00E0 && data.size() >= 4 && xfDigits.size() < 0x10000) {
            // Cells name their style by its position among these records, so each one must be
            // appended, whatever its format.
            xfDigits << u16(data, 2); // the format number, turned into digits below
        } else if (type == 0x0085 && data.size() >= 8) {
            // The first four bytes give the position in the stream where the sheet's own records
            // begin.
            sheets.append({biffString(data, 6, 1), u32(data, 0)});
        }
    }
    QSet<int> padded;
    for (qsizetype i = 0; i < xfDigits.size(); ++i) {
        // Formats defined in the workbook are numbered from 164; lower numbers are built in and
        // count as unpadded. A single digit pads nothing, hence the test for more than 1.
        xfDigits[i] = xfDigits.at(i) >= 164 ? formatDigits.value(xfDigits.at(i)) : 0;
        if (xfDigits.at(i) > 1)
            padded.insert(int(i));
    }
    if (padded.isEmpty())
        return out;
    QStringList names;
    for (const auto &s : std::as_const(sheets))
        names << s.first;
    // names keeps the order of sheets, so the index fits both lists.
    const int index = cellstream::findSheet(names, sheet);
    if (index < 0)
        return out;
    at = qsizetype(sheets.at(index).second);
    depth = 0;
    while (at >= 0 && at + 4 <= stream.size()) {
        const std::uint16_t type = u16(stream, at);
        const std::uint16_t length = u16(stream, at + 2);
        const QByteArray data = stream.mid(at + 4, length);
        at += 4 + length;
        auto note = [&](std::uint32_t row, std::uint32_t column, int xf) {
            // padded holds only valid positions in xfDigits, so this test also guards at() against
            // a style index out of range.
            if (padded.contains(xf))
                out.insert(cellKey(row, column), xfDigits.at(xf));
        };
        if (type == 0x0809) {
            ++depth;
        } else if (type == 0x000A) {
            if (--depth <= 0)
                break;
        } else if ((type == 0x0203 || type == 0x027E) && data.size() >= 6) {
            // A single number, stored in full or in the compact RK form; both begin with row,
            // column and style.
            note(u16(data, 0), u16(data, 2), u16(data, 4));
        } else if (type == 0x00BD && data.size() >= 6) {
            const std::uint32_t row = u16(data, 0);
            std::uint32_t column = u16(data, 2);
            // A run of RK numbers in one row: row and first column, six bytes per cell beginning
            // with its style, then the last column in two bytes. Three cells make 24 bytes, and p
            // takes 4, 10 and 16.
            for (qsizetype p = 4; p + 6 <= data.size() - 2; p += 6, ++column)
                note(row, column, u16(data, p));
        }
    }
    return out;
}

} // namespace biff
