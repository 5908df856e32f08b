/*
 * Checks how format files are decoded, edited, saved and imported, down to the exact bytes.
 * Text::decode() splits a file into its text with plain \n line ends and what is needed to write
 * it back: encoding, line end and whether the last line was ended. withText() swaps the text and
 * keeps the rest, and encode() puts the bytes together again. The file tests make a TestHome
 * before they call pathFor(), because the path lies in that home.
 */
#include "admin/format_file.h"

#include "platform/app_error.h"
#include "tests/support/full_device.h"
#include "tests/support/test_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace formatfile;

namespace {

// A file that cannot be opened marks the test as failed but does not stop it.
QByteArray readAll(const QString &path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Returns the path so that the call can stand inside load(). The file is closed when f goes out of
// scope, so the bytes are on disk for the reader.
QString writeBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return path;
}

// The name becomes part of the test's name, so it must be unique in the table and made of letters
// and digits.
struct RoundTrip {
    const char *name;
    QByteArray bytes;
};
class FormatBytes : public ::testing::TestWithParam<RoundTrip> {};

// Saving a file unchanged writes back exactly the bytes it was read from.
TEST_P(FormatBytes, ReadAndWrittenUnchanged) {
    const Text t = Text::decode(GetParam().bytes);
    EXPECT_EQ(t.encode(), GetParam().bytes);
    // Line ends are held as \n whatever the file used, so a carriage return must not be left in
    // the text.
    EXPECT_FALSE(t.text.contains(QLatin1Char('\r')));
}

// The first and third cases differ only in the last line end: both decode to the same text, and
// the difference has to be remembered beside it. The cases made of line ends alone check that this
// does not lose or add one.
INSTANTIATE_TEST_SUITE_P(Table, FormatBytes,
                         ::testing::Values(RoundTrip{"crlf", "\"B/\"\r\nS 1,2\r\n"},
                                           RoundTrip{"lf", "\"B/\"\nS 1,2\n"},
                                           RoundTrip{"noFinalNewline", "\"B/\"\r\nS 1,2"},
                                           RoundTrip{"latin1", "\"B/\"\r\n\xe9\xff\r\n"},
                                           RoundTrip{"utf8", "\"B/\"\n\xe5\x8d\xa1\n"},
                                           RoundTrip{"utf8Bom", "\xef\xbb\xbf\"B/\"\n"},
                                           RoundTrip{"cp936", "\"B/\"\r\n; \xbf\xa8\xb8\xf1\xca\xbd\r\n"},
                                           RoundTrip{"empty", ""}, RoundTrip{"lineEndOnly", "\n"},
                                           RoundTrip{"crlfOnly", "\r\n"}, RoundTrip{"twoLineEnds", "\n\n"},
                                           RoundTrip{"blankThenText", "\r\nS 1"}),
                         [](const auto &c) { return std::string(c.param.name); });

struct FirstLineCase {
    const char *text;
    bool ok;
};
class FirstLine : public ::testing::TestWithParam<FirstLineCase> {};
// The bytes are decoded first, so the check sees \n for both kinds of line end.
TEST_P(FirstLine, MustBeQuotedBSlash) {
    EXPECT_EQ(isFormatText(Text::decode(GetParam().text).text), GetParam().ok) << GetParam().text;
}
// The first line has to match exactly: a small b, a space before or after it or missing quotes are
// refused. A line end after it is not needed.
INSTANTIATE_TEST_SUITE_P(Table, FirstLine,
                         ::testing::Values(FirstLineCase{"\"B/\"\r\nX", true},
                                           FirstLineCase{"\"B/\"\nX", true}, FirstLineCase{"\"B/\"", true},
                                           FirstLineCase{"B/\r\nX", false}, FirstLineCase{"\"b/\"\nX", false},
                                           FirstLineCase{" \"B/\"\n", false}, FirstLineCase{"", false},
                                           FirstLineCase{"\"B/\" \n", false}));

// A file that is not UTF-8 is read as code page 936 and an edit is written back in it.
TEST(FormatEncoding, CodePage936IsReadAndWrittenBackAsSuch) {
    const Text t = Text::decode("\"B/\"\r\n; \xbf\xa8\xb8\xf1\xca\xbd\r\n");
    EXPECT_EQ(t.encoding, Text::Encoding::CodePage936);
    EXPECT_EQ(t.text, QStringLiteral("\"B/\"\n; 卡格式"));
    // The edit is added after 式 and yet lands before the final \r\n, because that line end is not
    // part of the text.
    EXPECT_EQ(t.withText(t.text + QStringLiteral(" 新")).encode(),
              QByteArray("\"B/\"\r\n; \xbf\xa8\xb8\xf1\xca\xbd \xd0\xc2\r\n"));
}

// Bytes that are neither UTF-8 nor code page 936 are kept byte for byte.
TEST(FormatEncoding, OtherBytesAreKeptOneCharacterPerByte) {
    // 0x80 followed by 0xff is valid in neither encoding. As Latin-1 each byte is one character,
    // so both come back unchanged and the x follows them.
    const Text t = Text::decode("\"B/\"\n\x80\xff\n");
    EXPECT_EQ(t.encoding, Text::Encoding::Latin1);
    EXPECT_EQ(t.withText(t.text + QStringLiteral("x")).encode(), QByteArray("\"B/\"\n\x80\xffx\n"));
}

TEST(FormatFiles, SaveOnAFullDeviceRaisesAndKeepsTheOldFile) {
    TestHome home;
    const QString file = pathFor(QStringLiteral("card"));
    const QByteArray before("\"B/\"\r\nS 1\r\n");
    home.writeFile(QStringLiteral("formatfile/card.txt"), before);
    // Encoded, this is 4 + 2 + 6000 + 2 = 6008 bytes, more than either limit below, so the save
    // cannot fit.
    const Text edited =
        Text::decode(before).withText(QStringLiteral("\"B/\"\n") + QString(6000, QLatin1Char('x')));
    for (const qint64 limit : {0, 4096}) {
        EXPECT_EQ(saveOnFullDevice(
                      [&] {
                          save(file, edited);
                          // Reached only if save() did not raise, which would report the save as a
                          // success.
                          return true;
                      },
                      limit),
                  FullDeviceOutcome::ReportedFailure);
        EXPECT_EQ(readAll(file), before);
    }
}

TEST(FormatFileExtensions, OnlyTheFourSpellings) {
    for (const char *ok : {"a.txt", "a.TXT", "a.fom", "a.FOM"})
        EXPECT_TRUE(hasImportExtension(QString::fromLatin1(ok))) << ok;
    // Mixed case is refused, so the ending is not compared without regard to case. A bare "txt"
    // has no dot and so no ending.
    for (const char *bad : {"a.Txt", "a.tXt", "a.Fom", "a.doc", "a", "txt"})
        EXPECT_FALSE(hasImportExtension(QString::fromLatin1(bad))) << bad;
}

TEST(FormatFiles, PathStaysInsideTheFolder) {
    TestHome home;
    EXPECT_EQ(pathFor(QStringLiteral("card")), home.path(QStringLiteral("formatfile/card.txt")));
    // A name that climbs out of formatfile/ raises instead of giving a path, and so does an empty
    // name.
    EXPECT_THROW(pathFor(QStringLiteral("../sysdata/sysdata")), AppError);
    EXPECT_THROW(pathFor(QStringLiteral("")), AppError);
}

// A file holding only a line end is saved back as that line end, not as an empty file.
TEST(FormatFiles, AFileOfOneLineEndIsSavedBackWhole) {
    const QTemporaryDir dir;
    for (const QByteArray &bytes : {QByteArray("\n"), QByteArray("\r\n")}) {
        const QString file = dir.filePath(QStringLiteral("blank.txt"));
        // load() has finished reading before save() starts, so the same path can serve both.
        save(file, load(writeBytes(file, bytes)));
        EXPECT_EQ(readAll(file), bytes);
    }
}

TEST(FormatFiles, SaveCreatesTheFolderAndTheFile) {
    TestHome home;
    QDir(home.path(QStringLiteral("formatfile"))).removeRecursively();
    const QString file = pathFor(QStringLiteral("card"));
    save(file, Text::decode("\"B/\"\r\n").withText(QStringLiteral("\"B/\"\nS 1")));
    // The new text has no line end at its end; the last \r\n comes from the decoded original.
    EXPECT_EQ(readAll(file), QByteArray("\"B/\"\r\nS 1\r\n"));
}

TEST(FormatFiles, SaveWithoutAFolderRaisesAndWritesNothing) {
    TestHome home;
    // The folder has to go first, since a file cannot take its name while it is there.
    QDir(home.path(QStringLiteral("formatfile"))).removeRecursively();
    home.writeFile(QStringLiteral("formatfile"), "not a folder"); // the folder cannot be made
    // Stands outside the try, so an error raised here is not mistaken for the one expected from
    // save().
    const QString file = pathFor(QStringLiteral("card"));
    try {
        save(file, Text::decode("\"B/\"\r\n"));
        ADD_FAILURE() << "no error";
    } catch (const AppError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("不能创建 formatfile/"));
    }
    EXPECT_EQ(readAll(home.path(QStringLiteral("formatfile"))), QByteArray("not a folder"));
}

TEST(FormatFiles, SaveOntoAFolderRaisesAndLeavesIt) {
    TestHome home;
    // Puts a folder with something in it where the file should go, so the save has nothing it
    // could replace.
    QDir().mkpath(home.path(QStringLiteral("formatfile/card.txt/inside")));
    EXPECT_THROW(save(pathFor(QStringLiteral("card")), Text::decode("\"B/\"\r\n")), AppError);
    EXPECT_TRUE(QDir(home.path(QStringLiteral("formatfile/card.txt/inside"))).exists());
}

TEST(FormatFiles, ImportChecksExtensionThenFirstLine) {
    TestHome home;
    Text t;
    // The content is a valid format here, so the ending alone is the reason for the refusal.
    EXPECT_EQ(importFile(home.writeFile(QStringLiteral("x.Txt"), "\"B/\"\n"), t), ImportResult::BadExtension);
    EXPECT_EQ(importFile(home.writeFile(QStringLiteral("x.fom"), "B/\nS\n"), t), ImportResult::NotFormat);
    EXPECT_EQ(importFile(home.writeFile(QStringLiteral("y.FOM"), "\"B/\"\r\nS 9\r\n"), t), ImportResult::Ok);
    EXPECT_EQ(t.text, QStringLiteral("\"B/\"\nS 9"));
    EXPECT_EQ(t.eol, QByteArray("\r\n"));
    // An unreadable file raises an error; the result values are kept for files that were refused
    // or taken.
    EXPECT_THROW(importFile(home.path(QStringLiteral("missing.txt")), t), AppError);
}

} // namespace
