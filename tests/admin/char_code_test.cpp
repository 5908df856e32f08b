/*
 * Checks how Chinese text is turned into four-digit area-position codes, and how each look-up is
 * added to a log file. The conversion cases form one table run through a single parameterised
 * test, where a result without a value means the text is refused. The log tests work in a
 * temporary folder of their own and compare raw bytes, because the log holds code page 936 text
 * with CRLF line ends rather than UTF-8.
 */
#include "admin/char_code.h"

#include "admin_fixture.h"
#include "platform/app_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// An empty codes string and a missing one differ: blank text gives an empty answer, while text
// with a character outside the table gives std::nullopt.
struct CodeCase {
    const char *name;
    QString text;
    std::optional<QString> codes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CodeCase; a failure then prints the case name.
void PrintTo(const CodeCase &c, std::ostream *os) {
    *os << c.name;
}

class AreaPositionCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(AreaPositionCodes, GivesFourDigitsAndABlankPerCharacter) {
    // Each digit pair is a GB2312 byte less A0: 啊 is B0 A1, so B0 - A0 = 16 and A1 - A0 = 1 give
    // "1601 ". The blank follows the last character too.
    EXPECT_EQ(charcode::areaPositionCodes(GetParam().text), GetParam().codes);
}

const QString kNone;

INSTANTIATE_TEST_SUITE_P(
    Texts, AreaPositionCodes,
    ::testing::Values(CodeCase{"firstCharacter", QStringLiteral("啊"), QStringLiteral("1601 ")},
                      CodeCase{"twoCharacters", QStringLiteral("啊阿"), QStringLiteral("1601 1602 ")},
                      CodeCase{"lastCharacter", QStringLiteral("齄"), QStringLiteral("8794 ")},
                      CodeCase{"fullWidthSign", QStringLiteral("，"), QStringLiteral("0312 ")},
                      CodeCase{"surroundingBlanksTrimmed", QStringLiteral("  啊\t"), QStringLiteral("1601 ")},
                      CodeCase{"empty", QString(), QString(QLatin1String(""))},
                      CodeCase{"onlyBlanks", QStringLiteral("   "), QString(QLatin1String(""))},
                      CodeCase{"latinLetter", QStringLiteral("a"), std::nullopt},
                      CodeCase{"digitAfterCharacter", QStringLiteral("啊1"), std::nullopt},
                      CodeCase{"blankBetweenCharacters", QStringLiteral("啊 阿"), std::nullopt},
                      // GBK characters outside GB2312: a lead byte below A1, and a trail byte of A0 that
                      // would give position 00.
                      CodeCase{"gbkLeadBelowTable", QStringLiteral("丂"), std::nullopt},
                      CodeCase{"gbkTrailA0", QStringLiteral("盃"), std::nullopt},
                      CodeCase{"gbkLeadA0", QStringLiteral("牎"), std::nullopt},
                      // Four-byte GB18030 codes.
                      CodeCase{"latinWithAccent", QStringLiteral("À"), std::nullopt},
                      CodeCase{"emoji", QString::fromUtf8("\xF0\x9F\x98\x80"), std::nullopt},
                      CodeCase{"loneSurrogate", QString(QChar(0xD800)) + QStringLiteral("啊"), std::nullopt}),
    [](const auto &c) { return std::string(c.param.name); });

class CharCodeLog : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Built from dir, so it must stay declared after it.
    QString file = dir.filePath(QStringLiteral("区位码记录.txt"));

    QByteArray content() const {
        // The marker keeps a file that is not there apart from one that is empty.
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

// The line that closes each entry in the log.
const QByteArray kRule = QByteArray(42, '=') + "\r\n";

TEST_F(CharCodeLog, CreatesThenAppendsTwoCodePage936LinesPerLookUp) {
    charcode::appendLog(file, QStringLiteral("啊"), QStringLiteral("1601 "));
    EXPECT_EQ(content(), QByteArray("\xB0\xA1 1601 \r\n") + kRule);
    charcode::appendLog(file, QStringLiteral("啊阿"), QStringLiteral("1601 1602 "));
    EXPECT_EQ(content(), QByteArray("\xB0\xA1 1601 \r\n") + kRule +
                             QByteArray("\xB0\xA1\xB0\xA2 1601 1602 \r\n") + kRule);
}

TEST_F(CharCodeLog, KeepsWhatTheFileHeldBefore) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier\r\n");
    f.close();
    // With no codes the separating blank is still written, hence "a \r\n".
    charcode::appendLog(file, QStringLiteral("a"), QString());
    EXPECT_EQ(content(), QByteArray("earlier\r\na \r\n") + kRule);
}

TEST_F(CharCodeLog, FailureRaisesAndLeavesNothingBehind) {
    // The log's place is taken by a folder: neither reading nor writing can succeed.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("区位码记录.txt")));
    EXPECT_THROW(charcode::appendLog(file, QStringLiteral("啊"), QStringLiteral("1601 ")), AppError);
    // The filter leaves out folders, so the one made above does not count; any temporary file left
    // by the failed write would.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    const QString missingFolder = dir.filePath(QStringLiteral("gone/区位码记录.txt"));
    // Here the parent folder is absent as well, and appendLog raises rather than creating it.
    EXPECT_THROW(charcode::appendLog(missingFolder, QStringLiteral("啊"), QStringLiteral("1601 ")), AppError);
    EXPECT_FALSE(QFile::exists(missingFolder));
}

TEST_F(CharCodeLog, TextWithoutCodePage936FormRaisesAndKeepsTheLog) {
    charcode::appendLog(file, QStringLiteral("啊"), QStringLiteral("1601 "));
    const QByteArray before = content();
    // A lone low surrogate cannot be encoded, and the failure must not cost the entries already in
    // the log.
    EXPECT_THROW(charcode::appendLog(file, QString(QChar(0xDC00)), QString()), AppError);
    EXPECT_EQ(content(), before);
}

TEST(CharCodeLogPath, IsBesideTheProgram) {
    TestHome home(false);
    EXPECT_EQ(charcode::logFilePath(), home.home() + QStringLiteral("区位码记录.txt"));
}

} // namespace
