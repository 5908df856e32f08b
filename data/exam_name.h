#pragma once

#include <QString>

#include <optional>

// The rule for exam names. An exam's name is also the name of its folder beside the program, which
// holds its grade databases, so the rule is that of one plain folder name the program can own.
namespace examname {

// At most this many characters. The name is one folder name, which Linux file systems limit to
// 255 bytes; 50 characters take at most 200 bytes in UTF-8, so the folder always fits, and a file
// proposed under the exam's name ("<exam><title>.xlsx") still has room for its title.
inline constexpr int kMaxLength = 50;

// The message of a name holding one of the characters \ / : * ? " < > |.
QString forbiddenCharactersMessage();

// Whether c is one of those characters.
bool isForbiddenChar(QChar c);

// Why name cannot be used as a folder of the program folder: blank, a forbidden character or
// another control character, "." or "..", or the name of a folder the program keeps there itself.
// nullopt when it can. Each refusal names the rule it breaks.
std::optional<QString> folderProblem(const QString &name);

// Why name cannot be given to an exam: folderProblem, or longer than kMaxLength characters.
std::optional<QString> problem(const QString &name);

} // namespace examname
