#pragma once

#include <QByteArray>
#include <QString>

// A text file shown for editing and written back as it was read: its encoding, its line ends and
// whether it ended with a line end are kept, so text saved unchanged gives back the same bytes.
// Card format files are such files; they may come from other programs in UTF-8 or code page 936.
struct TextFile {
    enum class Encoding {
        Utf8,
        CodePage936, // GB2312/GBK, read and written as GB18030
        Latin1,      // bytes that are neither: each byte kept as one character
    };

    QString text; // lines joined with "\n"
    Encoding encoding = Encoding::Utf8;
    QByteArray eol = "\r\n";  // line end of the file (CR-LF when it has none)
    bool finalNewline = true; // the file ended with a line end (an empty file did not)

    // UTF-8 when the bytes are valid UTF-8, else code page 936 when they are valid code page 936
    // text that encodes back to the same bytes, else Latin-1. A byte order mark stays in the text.
    static TextFile decode(const QByteArray &bytes);
    // The text in the file's encoding and line ends. Text typed that the encoding cannot hold
    // (a Chinese character in a Latin-1 file) is written as UTF-8 rather than lost.
    QByteArray encode() const;
    // Same encoding and line ends, other text.
    TextFile withText(const QString &newText) const;

    // Reads a file; raises AppError when it cannot be read.
    static TextFile load(const QString &file);
    // Writes the text to file whole or not at all; raises AppError when that fails, and the old
    // file then stays as it was.
    void save(const QString &file) const;
};
