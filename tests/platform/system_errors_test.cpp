#include "platform/app_error.h"
#include "platform/files/dbf_file.h"
#include "platform/files/grid_export.h"
#include "platform/files/save_file.h"
#include "platform/files/spreadsheet_reader.h"
#include "platform/files/text_file.h"
#include "platform/ini_file.h"
#include "platform/system_errors.h"
#include "tests/support/forked_child.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A reason the user reads: not empty, and no English word in it.
void expectChinese(const QString &reason) {
    EXPECT_FALSE(reason.trimmed().isEmpty());
    EXPECT_FALSE(reason.contains(QRegularExpression(u"[A-Za-z]{2,}"_s))) << reason.toStdString();
}

// The reason in the AppError that work raises: the text after its last colon.
QString raisedReason(const std::function<void()> &work) {
    try {
        work();
    } catch (const AppError &e) {
        const QString text = e.message();
        const qsizetype colon = std::max(text.lastIndexOf(u"："_s), text.lastIndexOf(u": "_s));
        return colon < 0 ? text : text.mid(colon + 1);
    }
    return {};
}

TEST(SystemErrors, EachKnownReasonIsWordedInChinese) {
    const std::pair<int, QString> cases[] = {
        {EACCES, u"没有访问权限"_s},     {ENOENT, u"文件或文件夹不存在"_s},
        {ENOSPC, u"磁盘空间已满"_s},     {EROFS, u"磁盘是只读的，不能写入"_s},
        {EFBIG, u"文件太大"_s},          {EISDIR, u"这是一个文件夹，不是文件"_s},
        {ENAMETOOLONG, u"文件名太长"_s}, {EIO, u"读写磁盘时出错"_s},
    };
    for (const auto &[number, text] : cases) {
        EXPECT_EQ(systemerrors::errnoText(number), text) << number;
        // The system's own English wording of the same reason, passed on as text, reads the same.
        EXPECT_EQ(systemerrors::fromSystemText(QString::fromLocal8Bit(std::strerror(number)), u"?"_s), text)
            << number;
    }
    EXPECT_EQ(systemerrors::errnoText(9999), u"文件操作失败（错误代码 9999）"_s);
    EXPECT_EQ(systemerrors::fromSystemText(u"Unknown library trouble"_s, u"无法读取文件"_s),
              u"无法读取文件"_s);
}

TEST(SystemErrors, AFileSaysWhyItCouldNotBeOpened) {
    QTemporaryDir dir;
    QFile missing(dir.filePath(u"no/such/file.txt"_s));
    ASSERT_FALSE(missing.open(QIODevice::ReadOnly));
    EXPECT_EQ(systemerrors::fileText(missing), u"文件或文件夹不存在"_s);
    QFile folder(dir.path());
    ASSERT_FALSE(folder.open(QIODevice::WriteOnly));
    expectChinese(systemerrors::fileText(folder));
    QFile fine(dir.filePath(u"a.txt"_s));
    expectChinese(systemerrors::fileText(fine));
}

// Every reader and writer of outside files puts its reason in Chinese words.
TEST(SystemErrors, FileReadersAndWritersGiveTheirReasonInChinese) {
    QTemporaryDir dir;
    const QString missingFolder = dir.filePath(u"gone/x"_s);

    QString error;
    EXPECT_FALSE(savefile::writeWhole(missingFolder, "abc", &error));
    expectChinese(error);
    error.clear();
    EXPECT_FALSE(savefile::writeWhole(dir.path(), "abc", &error)); // a folder, not a file
    expectChinese(error);

    expectChinese(raisedReason([&] { TextFile::load(missingFolder); }));

    IniFile ini(dir.path());
    EXPECT_FALSE(ini.load());
    expectChinese(ini.errorString());

    const QString dbfPath = dir.filePath(u"gone/out.dbf"_s);
    expectChinese(raisedReason([&] { dbf::write(dbfPath, QStringList{u"KH"_s}, {{u"1001"_s}}); }));

    QStandardItemModel model(1, 1);
    model.setHorizontalHeaderLabels({u"考号"_s});
    model.setData(model.index(0, 0), u"1001"_s);
    const QString xlsxPath = dir.filePath(u"gone/out.xlsx"_s);
    expectChinese(raisedReason([&] { gridexport::write(model, {0}, gridexport::Format::Xlsx, xlsxPath); }));

    QImageReader picture(missingFolder);
    EXPECT_TRUE(picture.read().isNull());
    expectChinese(systemerrors::imageText(picture.error()));
}

// A workbook the user may not read: the reason is the system's, in Chinese. Read in a child that
// runs as an unprivileged user, as the owner (or root) could read it whatever its mode.
TEST(SystemErrors, AWorkbookThatMayNotBeReadSaysSo) {
    QTemporaryDir dir;
    ASSERT_TRUE(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    const QString path = dir.filePath(u"成绩.xlsx"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PK\x03\x04");
    }
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    const std::optional<QByteArray> got = outputOfChild([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            throw std::runtime_error("cannot leave root");
        return raisedReason([&] { spreadsheet::readXlsx(path); }).toUtf8();
    });
    ASSERT_TRUE(got);
    const QString reason = QString::fromUtf8(*got);
    EXPECT_TRUE(reason.contains(u"没有访问权限"_s)) << reason.toStdString();
    expectChinese(reason);
}

} // namespace
