#include "data/write_ahead_log.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace wal {

namespace {

constexpr qint64 headerSize = 32;
constexpr qint64 frameHeaderSize = 24;
// The last bit of the magic says in which byte order the checksums take the log's 32-bit words.
constexpr quint32 magicLittleEndian = 0x377f0682;
constexpr quint32 magicBigEndian = 0x377f0683;
constexpr quint32 formatVersion = 3007000;

quint32 bigEndianAt(const QByteArray &bytes, qsizetype at) {
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

// SQLite's running checksum of a log: over pairs of 32-bit words, each pair added into both sums.
struct Checksum {
    quint32 first = 0;
    quint32 second = 0;

    void add(const char *data, qsizetype size, bool bigEndianWords) {
        for (qsizetype i = 0; i + 8 <= size; i += 8) {
            const quint32 a =
                bigEndianWords ? qFromBigEndian<quint32>(data + i) : qFromLittleEndian<quint32>(data + i);
            const quint32 b = bigEndianWords ? qFromBigEndian<quint32>(data + i + 4)
                                             : qFromLittleEndian<quint32>(data + i + 4);
            first += a + second;
            second += b + first;
        }
    }
    bool matches(const QByteArray &bytes, qsizetype at) const {
        return bigEndianAt(bytes, at) == first && bigEndianAt(bytes, at + 4) == second;
    }
};

QString frameText(qint64 frame) {
    return u"第%1帧"_s.arg(frame);
}

} // namespace

std::optional<QString> problem(const QString &file) {
    QFile log(file);
    if (!log.exists())
        return std::nullopt;
    if (!log.open(QIODevice::ReadOnly))
        return u"不能读取：%1"_s.arg(log.errorString());
    const qint64 size = log.size();
    if (size == 0)
        return std::nullopt;
    const QByteArray header = log.read(headerSize);
    if (header.size() < headerSize)
        return u"文件头不完整"_s;
    const quint32 magic = bigEndianAt(header, 0);
    const quint32 pageSize = bigEndianAt(header, 8);
    if ((magic != magicLittleEndian && magic != magicBigEndian) || bigEndianAt(header, 4) != formatVersion ||
        pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return u"文件头不是数据库日志的文件头"_s;
    const bool bigEndianWords = magic == magicBigEndian;
    Checksum chain;
    chain.add(header.constData(), 24, bigEndianWords);
    if (!chain.matches(header, 24))
        return u"文件头已损坏（校验和不符）"_s;

    const qint64 frameSize = frameHeaderSize + pageSize;
    if ((size - headerSize) % frameSize != 0)
        return u"长度不是整数个数据帧，最后一帧不完整"_s;
    const qint64 frames = (size - headerSize) / frameSize;
    if (frames == 0)
        return u"只有文件头，没有数据帧"_s;

    const QByteArray salts = header.mid(16, 8);
    const quint32 restarts = bigEndianAt(header, 12);
    const quint32 salt1 = bigEndianAt(header, 16);
    qint64 lastCommit = 0;
    qint64 firstStale = 0; // the first frame of an earlier round of the log, once one is met
    for (qint64 n = 1; n <= frames; ++n) {
        const QByteArray frame = log.read(frameSize);
        if (frame.size() != frameSize)
            return u"不能读取%1：%2"_s.arg(frameText(n), log.errorString());
        if (firstStale == 0 && frame.mid(8, 8) == salts) {
            Checksum next = chain;
            next.add(frame.constData(), 8, bigEndianWords);
            next.add(frame.constData() + frameHeaderSize, pageSize, bigEndianWords);
            if (bigEndianAt(frame, 0) == 0 || !next.matches(frame, 16))
                return u"%1已损坏（校验和不符）"_s.arg(frameText(n));
            chain = next;
            if (bigEndianAt(frame, 4) != 0)
                lastCommit = n;
            continue;
        }
        // A frame of an earlier round carries the first salt of that round: lower by the number of
        // restarts since. Anything else in place of a frame is damage.
        const quint32 behind = salt1 - bigEndianAt(frame, 8);
        if (behind == 0 || behind > restarts)
            return u"%1已损坏（不属于这个日志）"_s.arg(frameText(n));
        if (firstStale == 0)
            firstStale = n;
    }
    const qint64 end = firstStale == 0 ? frames : firstStale - 1;
    if (lastCommit == 0 && end > 0)
        return u"中的%1帧都没有提交完整"_s.arg(end);
    if (lastCommit != end)
        return u"%1之后的%2帧没有提交完整"_s.arg(frameText(lastCommit)).arg(end - lastCommit);
    return std::nullopt;
}

} // namespace wal
