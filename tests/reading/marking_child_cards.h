#pragma once

#include <QString>

// Card i of the marking child (marking_intake_child.cpp) on the card type "标准卡" of subject 1:
// exam number "01" followed by i in five digits, paper A or B, a subjective score of at most 29 and
// ten answers that differ from card to card.
inline QString markingChildKh(int i) {
    return QStringLiteral("01%1").arg(i, 5, 10, QLatin1Char('0'));
}

inline QString markingChildAnswers(int i) {
    static const char codes[] = "ABCDEHKP.>";
    QString answers;
    for (int q = 0; q < 10; ++q)
        answers += QLatin1Char(codes[(i * 7 + q * 3) % 10]);
    return answers;
}

inline QString markingChildCard(int i) {
    // Paper letter, the exam number right-aligned in its 18 places, subject code, three subjective
    // digits, the absence slot and the answers.
    return QString(QLatin1Char(i % 2 ? 'B' : 'A')) + markingChildKh(i).rightJustified(18, QLatin1Char('.')) +
           QStringLiteral("1") + QStringLiteral("%1").arg(i % 30, 3, 10, QLatin1Char('0')) +
           QStringLiteral(".") + markingChildAnswers(i);
}
