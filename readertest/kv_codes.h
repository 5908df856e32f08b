#pragma once

#include <QByteArray>
#include <QString>

// The test program's own answer-code table: a reader code shown as its option letters framed by
// "-", with "+" standing for all five options. Characters outside the table come back unchanged.
namespace kvcodes {

QString ExchangeStr(QChar code);
// Every character of a card string converted through the table.
QString convertCardString(const QByteArray &card);

} // namespace kvcodes
