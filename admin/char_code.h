#pragma once

#include <QString>

#include <optional>

// Area/position codes of GB2312 characters, as examinees mark their names on registration cards,
// and the log of the look-ups kept beside the program.
namespace charcode {

// The codes of the text with surrounding blanks removed: for every character its two-digit area
// (first code page 936 byte − 160) and two-digit position (second byte − 160), followed by one
// blank. An empty text gives an empty result. nullopt when any character is no GB2312 character:
// an ASCII letter, digit or sign, a GBK or GB18030 character outside the 94 × 94 table, or one
// that code page 936 cannot write.
std::optional<QString> areaPositionCodes(const QString &text);

// "请输入汉字！", shown when a text holds anything but GB2312 characters.
QString notChineseMessage();

// The log of look-ups: program folder + "区位码记录.txt".
QString logFilePath();

// Appends two lines to the log file (created when missing): the text, a blank and its codes, then
// 42 equals signs. Lines are code page 936 text ending in CR LF. The file is rewritten through a
// temporary file, so a failed write leaves the earlier log as it was. Raises AppError when the
// file cannot be read, the text cannot be written in code page 936, or the file system fails.
void appendLog(const QString &file, const QString &text, const QString &codes);

} // namespace charcode
