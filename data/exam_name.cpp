#include "data/exam_name.h"

#include <QStringList>

#include <algorithm>

namespace examname {

QString forbiddenCharactersMessage() {
    return QStringLiteral("文件不能包含下列字符之一:\n    \\ / : * ? \" < > |");
}

bool isForbiddenChar(QChar c) {
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    return forbidden.contains(c);
}

std::optional<QString> folderProblem(const QString &name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("请输入考试名称!");
    if (std::any_of(name.begin(), name.end(), isForbiddenChar))
        return forbiddenCharactersMessage();
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return QStringLiteral("考试名称不能包含换行符或其他控制字符！");
    }
    if (trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        return QStringLiteral("考试名称不能是“.”或“..”！");
    // Folders the program keeps beside itself: an exam of that name would share them, and deleting
    // the exam would delete them.
    static const QStringList reserved = {QStringLiteral("sysdata"), QStringLiteral("formatfile"),
                                         QStringLiteral("Export"), QStringLiteral("KV_COM_test"),
                                         QStringLiteral("Program")};
    for (const QString &r : reserved) {
        if (trimmed.compare(r, Qt::CaseInsensitive) == 0)
            return QStringLiteral("考试名称不能与程序的文件夹“%1”同名！").arg(r);
    }
    return std::nullopt;
}

std::optional<QString> problem(const QString &name) {
    if (auto p = folderProblem(name))
        return p;
    // Characters as a person counts them: a character outside the basic plane counts once.
    if (name.toStdU32String().size() > std::size_t(kMaxLength))
        return QStringLiteral("考试名称不能超过%1个字符！").arg(kMaxLength);
    return std::nullopt;
}

} // namespace examname
