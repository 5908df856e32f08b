/*
 * Turns each record from the card reader into one row of a subject's score table, with the
 * objective score and total left null for later scoring. loadMarkingSubject gathers the settings,
 * readMarkingCard cuts a record into fields, and MarkingIntake checks them and saves the row. A
 * card passes the checks in a fixed order, and the first failure decides the message and whether
 * reading goes on. The insert is tried first, and only a refusal by the table leads to the search
 * for an existing row and the overwrite question. The prepared statements and counters are shared
 * by all cards of a run, so prepare() must come before any of them is used.
 */
#include "reading/marking_intake.h"

#include "data/sql.h"
#include "data/tables.h"
#include "platform/app_error.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "reading/answer_key.h"
#include "reading/score_tables.h"
#include "reading/scoring.h"

#include <QLocale>
#include <QSqlError>

#include <sqlite3.h>

namespace {

const QString InfoTitle = QStringLiteral("提示信息");

// A number of digits only (no sign, no blanks); nullopt otherwise.
std::optional<int> digitsValue(const QString &text) {
    if (text.isEmpty())
        return std::nullopt;
    // Checked by hand because toInt alone would also accept a sign or surrounding blanks. A field
    // such as "1 5" or "-12" gives nullopt here.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return text.toInt();
}

QString shortest(double value) {
    // The C locale keeps the decimal point whatever the system's language: 12.5 is shown as
    // "12.5".
    return QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

namespace marking_text {
QString partAbove(int part, double maximum) {
    return QStringLiteral("单科主观分第") + QString::number(part) + QStringLiteral("科超出设置分数 ") +
           shortest(maximum) + QStringLiteral(",请查证！");
}
QString nameMissing(const QString &kh) {
    return QStringLiteral("姓名库中未找到考号：") + kh + QStringLiteral(" 请查证!");
}
QString repeated(int recordNumber) {
    return QStringLiteral("成绩库中此考生考号与前第 ") + QString::number(recordNumber) +
           QStringLiteral(" 张重复，是否覆盖？点击[是],则覆盖,点击[否],则停止读卡进行修改后重新录入！"
                          "[取消]则此卡录入无效！");
}
QString badPositions(const QString &list) {
    return QStringLiteral("此考生号第 ") + list + QStringLiteral(" 位涂写错误, 请查证!");
}
} // namespace marking_text

// Leaves njid and gradeNumber empty: the caller has to fill them before the grade check or the
// name check is used. A subject without settings is refused before its score table would be
// created.
SubjectChoice loadMarkingSubject(const QSqlDatabase &gradedb, const QSqlDatabase &sysdb,
                                 const QString &kmid) {
    SubjectChoice choice;
    const std::optional<SubjectSettings> settings = findSubjectSettingsByCode(gradedb, kmid);
    if (!settings) {
        choice.refusal = NoCardForSubject;
        return choice;
    }
    MarkingSubject s;
    s.kmid = kmid.trimmed();
    s.TF = settings->TF;
    s.TF6 = settings->TF6;
    s.TFdaxt = settings->TFdaxt;
    QSqlQuery card =
        sql::exec(sysdb, QStringLiteral("select WJPath, TF6, qk from GSWJ where WJName = ? order by WJID"),
                  {settings->gswjname});
    // Without a matching card type the name stays empty and both flags stay false, so records are
    // read with the three-digit field and no absence slot.
    if (card.next()) {
        s.cardFormatName = card.value(0).toString().trimmed();
        s.sixDigit = card.value(1).toInt() != 0;
        s.hasQk = card.value(2).toInt() != 0;
    }
    QString error;
    if (!CreatCjkTablb(gradedb, s.kmid, &error))
        throw AppError(CreateScoreTableFailed);

    s.subjective = hasSubjectivePart(settings->zgfs);
    if (s.subjective) {
        bool ok = false;
        // zgfs is stored as text. Text that is no number stops the loading here, since every
        // card's subjective score is compared with this maximum.
        s.subjectiveMax = settings->zgfs.trimmed().toDouble(&ok);
        if (!ok)
            throw AppError(QStringLiteral("此科目的主观分满分“%1”不是数字，请在标答设置中更正！")
                               .arg(settings->zgfs.trimmed()));
        if (s.TF6) {
            s.partMaxima = subjectiveMaxima(gradedb, s.kmid);
            if (s.partMaxima.isEmpty())
                s.subjective = false; // no key to take the parts' maxima from
        }
    }
    choice.subject = s;
    return choice;
}

// Short records are allowed: mid() past the end gives an empty string, and single characters are
// read only after a size check or stay null. Nothing is refused here; inserCJB judges the fields.
MarkingCard readMarkingCard(const QString &record, const MarkingSubject &subject, int khLength,
                            bool leftAligned, bool readAbsence) {
    MarkingCard card;
    card.paper = subject.TFdaxt ? QLatin1Char('A') : record.isEmpty() ? QChar() : record.at(0);
    card.kh = examNumberInRecord(record, khLength, leftAligned);
    if (record.size() >= 20)
        card.subjectCode = record.at(19);
    // With the three-digit field and an absence slot, index 23 is the slot and the answers start
    // at index 24; without a slot they start at 23. With the six-digit field these become 26, 27
    // and 26.
    const int slot = subject.sixDigit ? 26 : 23; // 0-based: the absence slot, or the first answer
    card.subjective = record.mid(20, subject.TF6 ? 6 : 3);
    // An unmarked column counts as zero, so ".12" becomes "012" and is read as 12. A ">" is left
    // in place for checkSubjective to refuse.
    card.subjective.replace(QLatin1Char('.'), QLatin1Char('0'));
    if (subject.hasQk) {
        // With readAbsence off the slot is ignored, but it is still skipped when the answers are
        // cut out.
        card.absent = readAbsence && record.size() > slot && record.at(slot) == QLatin1Char('T');
        card.answers = record.mid(slot + 1);
    } else {
        card.answers = record.mid(slot);
    }
    return card;
}

QString failingPositions(const QString &kh, const std::array<QString, 15> &allowed) {
    QString list;
    for (int i = 0; i < int(allowed.size()); ++i) {
        const QString chars = allowed[i].trimmed();
        if (chars.isEmpty())
            continue;
        // A checked position beyond the end of the number fails too. With kh "0312" and "12"
        // allowed at position 2, the "3" is not among them and the list becomes "2、".
        if (i >= kh.size() || !chars.contains(kh.at(i)))
            list += QString::number(i + 1) + QStringLiteral("、");
    }
    return list;
}

// The initialisers read m_subject and m_elements, not the parameters, which have been moved from
// by then. This relies on both members being declared before m_khLength and m_table.
MarkingIntake::MarkingIntake(QSqlDatabase gradedb, QSqlDatabase sysdb, MarkingSubject subject,
                             QVector<TElement> elements, MarkingEvents &events)
    : m_db(std::move(gradedb)), m_sysdb(std::move(sysdb)), m_subject(std::move(subject)),
      m_elements(std::move(elements)), m_events(events), m_khLength(examNumberLength(m_elements)),
      m_table(sql::quoteIdent(tables::score(m_subject.kmid))) {
    m_leftAligned = examNumberLeftAligned();
}

std::optional<ReadingOutcome> MarkingIntake::read(const QString &omrDllName, int omrSpeed,
                                                  ReaderEvents &events, ReaderSession::Sleep sleep) {
    // The exam number lies in positions 2 to 19 of the record, so 18 characters is the most it can
    // have. Outside 1 to 18 no run starts and the result is nullopt.
    if (m_khLength <= 0 || m_khLength > 18) {
        events.show({ReaderMessage::Icon::Information, InfoTitle, marking_text::NoElements});
        return std::nullopt;
    }
    return readCards({CardWindow::Marking, omrDllName, omrSpeed, m_subject.cardFormatName}, *this, events,
                     std::move(sleep));
}

// Does nothing while m_prepared is set. setOptions clears the flag, so options changed during a
// run take effect with the next card, which prepares the statements again and recounts the table.
void MarkingIntake::prepare() {
    if (m_prepared)
        return;
    m_find =
        sql::prepare(m_db, QStringLiteral("select rowid from ") + m_table + QStringLiteral(" where kh = ?"));
    m_recordNumber = sql::prepare(m_db, QStringLiteral("select count(*) from ") + m_table +
                                            QStringLiteral(" where rowid <= ?"));
    m_delete = sql::prepare(m_db, QStringLiteral("delete from ") + m_table + QStringLiteral(" where kh = ?"));
    m_insert = sql::prepare(m_db, QStringLiteral("insert into ") + m_table +
                                      QStringLiteral(" (kh, xm, bjdm, kgf, zgf, zcj, da, gsbz, zgfzc, qk) "
                                                     "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Prepared only for the name check, so without it the grade's name table need not exist.
    if (m_options.nameCheck) {
        m_name = sql::prepare(m_sysdb, QStringLiteral("select ksname from ") +
                                           sql::quoteIdent(tables::names(m_subject.gradeNumber)) +
                                           QStringLiteral(" where kh = ?"));
    }
    m_tableRows = sql::scalar(m_db, QStringLiteral("select count(*) from ") + m_table).toInt();
    // Set last: if a statement above raises an error, the next call starts over instead of using a
    // half-prepared set.
    m_prepared = true;
}

// The session count restarts at 0 for each run, while the table count is read afresh from the
// database by prepare().
void MarkingIntake::runStarted() {
    m_sessionCards = 0;
    m_leftAligned = examNumberLeftAligned();
    m_prepared = false; // the options may have changed since the last run
    prepare();
}

MarkingIntake::Step MarkingIntake::skip(const QString &text, const QString &title) {
    m_events.message(title.isEmpty() ? InfoTitle : title, text, MarkingEvents::Icon::Information);
    return Step::Skip;
}

MarkingIntake::Step MarkingIntake::stop(const QString &text) {
    m_events.message(InfoTitle, text, MarkingEvents::Icon::Information);
    return Step::Stop;
}

// Fills zgf with the score to store and, for three-part subjects only, zgfzc with the field's
// text. An unclear mark skips the card, but a score above its maximum ends the run. A subject
// without a subjective part stores 0 and its field is not looked at.
MarkingIntake::Step MarkingIntake::checkSubjective(const MarkingCard &card, QVariant &zgf, QVariant &zgfzc) {
    if (!m_subject.subjective) {
        zgf = 0.0;
        return Step::Go;
    }
    const QString &text = card.subjective;
    if (text.contains(QLatin1Char('>')))
        return skip(marking_text::UnclearSubjective);
    if (!m_subject.TF6) {
        if (text.isEmpty()) {
            zgf = QVariant(); // a record too short for the field: an empty score
            return Step::Go;
        }
        const std::optional<int> value = digitsValue(text);
        if (!value)
            return skip(marking_text::UnclearSubjective);
        // The maximum itself is allowed: with 40 set, "040" is stored as 40 and "041" stops the
        // run.
        if (*value > m_subject.subjectiveMax)
            return stop(marking_text::SubjectiveAbove);
        zgf = double(*value);
        return Step::Go;
    }
    // Three two-digit parts, one per question group; a part the field has no room for counts 0.
    double sum = 0;
    for (int i = 0; i < m_subject.partMaxima.size(); ++i) {
        // With "120530" and maxima 15, 10 and 30 the parts are 12, 5 and 30, and the sum is 47. A
        // short field "12053" leaves a last part of "3", read as 3.
        const QString digits = text.mid(2 * i, 2);
        int part = 0;
        if (!digits.isEmpty()) {
            const std::optional<int> value = digitsValue(digits);
            if (!value)
                return skip(marking_text::UnclearSubjective);
            part = *value;
        }
        if (part > m_subject.partMaxima[i])
            return stop(marking_text::partAbove(i + 1, m_subject.partMaxima[i]));
        sum += part;
    }
    // The parts can each be within their limits while their sum exceeds the subject's maximum, so
    // the sum is checked separately.
    if (sum > m_subject.subjectiveMax)
        return stop(marking_text::SumAbove);
    zgf = sum;
    zgfzc = text;
    return Step::Go;
}

// The order decides which message a card with several faults gets. A check that is switched on but
// has a blank setting passes every card for the sequence, class, value and position checks; the
// grade and subject checks have no such exception.
MarkingIntake::Step MarkingIntake::checkOptions(const MarkingCard &card, QVariant &bjdm) {
    const MarkingOptions &o = m_options;
    if (o.sequenceCheck && !o.sequenceBegin.trimmed().isEmpty() && !o.sequenceEnd.trimmed().isEmpty()) {
        // Both bounds are inclusive and compared as numbers, so "007" lies within 1 to 50. A
        // sequence part that is not all digits is refused.
        const std::optional<int> seq = digitsValue(getyzcbf(m_elements, card.kh, SequenceElement));
        if (!seq || *seq < o.sequenceBegin.trimmed().toInt() || *seq > o.sequenceEnd.trimmed().toInt())
            return skip(marking_text::BadSequence);
    }
    if (o.classCode) {
        const QString code = getyzcbf(m_elements, card.kh, ClassElement);
        // Handed out before the class check, which runs only when the class code is taken from the
        // exam number. The check is a substring search: "02" is found in "01,02,03".
        bjdm = code;
        if (o.classCheck && !o.classes.trimmed().isEmpty() && !o.classes.contains(code))
            return skip(marking_text::BadClass);
    }
    if (o.gradeCheck && getyzcbf(m_elements, card.kh, GradeElement) != m_subject.njid)
        return skip(marking_text::BadGrade);
    // A record too short for position 20 has a null character here, which does not match the
    // subject code, so the card is skipped.
    if (o.subjectCheck && QString(card.subjectCode) != m_subject.kmid)
        return skip(marking_text::BadSubject);
    if (o.valueCheck) {
        const QString value = o.value.trimmed();
        if (!value.isEmpty() && card.kh.left(value.size()) != value)
            return skip(marking_text::BadValue);
    }
    if (o.positionCheck) {
        const QString list = failingPositions(card.kh, o.allowed);
        if (!list.isEmpty())
            return skip(marking_text::badPositions(list), QStringLiteral("提示新息"));
    }
    return Step::Go;
}

// Returns true for a stored or skipped card and false when the run must end. The number is checked
// first because the option checks and the name lookup are all taken from it.
bool MarkingIntake::inserCJB(const QString &record) {
    prepare();
    const MarkingCard card =
        readMarkingCard(record, m_subject, m_khLength, m_leftAligned, m_options.readAbsence);

    // Announced before any check, so the number can be shown for a card that is then refused.
    m_events.examNumberRead(card.kh);
    // An exam number with an unmarked or unreadable position, or cut short by a short record.
    if (card.kh.size() != m_khLength || card.kh.contains(QLatin1Char('.')) ||
        card.kh.contains(QLatin1Char('>')) || card.kh.contains(QLatin1Char(' '))) {
        skip(marking_text::BadExamNumber);
        return true;
    }
    QVariant zgf, zgfzc;
    Step step = checkSubjective(card, zgf, zgfzc);
    QVariant bjdm; // null unless the class code is taken from the exam number
    if (step == Step::Go)
        step = checkOptions(card, bjdm);
    // A message has been shown already; only the choice between reading on and ending the run is
    // left.
    if (step != Step::Go)
        return step == Step::Skip;

    // Stays null without the name check. With it, the name found is stored in the row, and a
    // number with no entry in the name table skips the card.
    QVariant xm;
    if (m_options.nameCheck) {
        m_name.bindValue(0, card.kh);
        sql::exec(m_name);
        const bool found = m_name.next();
        if (found)
            xm = m_name.value(0);
        // Finished on both paths, so that no read of the system database stays open between cards.
        m_name.finish();
        if (!found) {
            skip(marking_text::nameMissing(card.kh));
            return true;
        }
    }

    // While the papers have keys of their own, a card of neither paper could never be scored. This
    // comes after every check of the card, so that each of those refuses (or stops) as it would.
    if (!card.absent && card.paper != QLatin1Char('A') && card.paper != QLatin1Char('B')) {
        skip(marking_text::BadPaper);
        return true;
    }

    const QString absent = QStringLiteral("缺考");
    // The order must match the column list of m_insert, as the values are bound by index. An
    // absent card gets 0 for all three scores, whatever its subjective field held, and the absence
    // mark in both gsbz and qk.
    QVariantList values;
    if (card.absent) {
        values = {
            card.kh, xm, bjdm, 0.0, 0.0, 0.0, QString(QLatin1String("")), absent, QString(QLatin1String("")),
            absent};
    } else {
        // kgf and zcj stay null until the rows are scored. Paper A is stored in gsbz as "A卷".
        values = {card.kh, xm,         bjdm,         QVariant(),
                  zgf,     QVariant(), card.answers, QString(card.paper) + QStringLiteral("卷"),
                  zgfzc,   QVariant()};
    }
    for (int i = 0; i < values.size(); ++i)
        m_insert.bindValue(i, values[i]);

    // A new exam number goes straight in, committed as it is inserted. The key refuses a number
    // that is there already; only then is the table searched for it.
    bool replacing = false;
    qint64 replacedRowid = -1;
    if (!m_insert.exec()) {
        const QSqlError refused = m_insert.lastError();
        // Only a refusal caused by the card's own values can mean a repeated number. A full disk
        // or a read-only database goes straight to saveFailed, which ends the run.
        if (!failureOfTheCard(refused))
            return saveFailed(refused);
        m_find.bindValue(0, card.kh);
        sql::exec(m_find);
        const std::optional<qint64> rowid =
            m_find.next() ? std::optional<qint64>(m_find.value(0).toLongLong()) : std::nullopt;
        m_find.finish();
        // The table refused the card, yet holds no row with this number, so there is nothing to
        // replace. The original error is reported and the card skipped.
        if (!rowid)
            return saveFailed(refused);
        // The user is shown a position, not a rowid: with rowids 1, 2 and 5, the row with rowid 5
        // is number 3.
        m_recordNumber.bindValue(0, *rowid);
        sql::exec(m_recordNumber);
        const int number = m_recordNumber.next() ? m_recordNumber.value(0).toInt() : 0;
        m_recordNumber.finish();
        // Yes goes on to replace the row, No ends the run so that the card can be corrected, and
        // Cancel drops this card and reads on. The old row is untouched until Yes.
        switch (m_events.askOverwrite(marking_text::repeated(number))) {
        case MarkingEvents::Answer::Yes:
            break;
        case MarkingEvents::Answer::No:
            return false;
        case MarkingEvents::Answer::Cancel:
            return true;
        }
        replacing = true;
        replacedRowid = *rowid;
        // replace() runs m_insert without binding anything to it, so the new row's values have to
        // be in place before the call.
        for (int i = 0; i < values.size(); ++i)
            m_insert.bindValue(i, values[i]);
        if (const std::optional<QSqlError> failed = replace(card.kh))
            return saveFailed(*failed);
    }
    // Counted only now that the card is committed.
    if (!replacing) {
        // A replacement leaves both counts alone: a table of 10 rows still has 10 afterwards, and
        // the card is not added to the session count.
        ++m_tableRows;
        ++m_sessionCards;
    }
    // Correct for both paths, since replace() inserts through the same m_insert statement.
    m_events.rowStored(m_insert.lastInsertId().toLongLong(), replacedRowid);
    m_events.cardStored(m_sessionCards, m_tableRows);
    return true;
}

// The database's own text is added only when the run ends, where the cause lies outside the card.
bool MarkingIntake::saveFailed(const QSqlError &error) {
    if (failureOfTheCard(error)) {
        m_events.message(InfoTitle, marking_text::SaveFailed, MarkingEvents::Icon::Error);
        return true;
    }
    m_events.message(InfoTitle, marking_text::SaveFailed + QLatin1Char('\n') + error.text(),
                     MarkingEvents::Icon::Error);
    return false;
}

std::optional<QSqlError> MarkingIntake::replace(const QString &kh) {
    // The old row goes only together with the new one's arrival: one transaction, committed here.
    QSqlQuery control(m_db);
    // When BEGIN fails no transaction was opened, so the function returns without a rollback.
    if (!control.exec(QStringLiteral("BEGIN")))
        return control.lastError();
    std::optional<QSqlError> failed;
    // Each step runs only if the one before it succeeded, and a failed COMMIT counts as a failure
    // like the others.
    m_delete.bindValue(0, kh);
    if (!m_delete.exec())
        failed = m_delete.lastError();
    else if (!m_insert.exec())
        failed = m_insert.lastError();
    else if (!control.exec(QStringLiteral("COMMIT")))
        failed = control.lastError();
    // The error was copied before this point, so the rollback, run on a query of its own, cannot
    // overwrite the reason that is returned.
    if (failed)
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
    return failed;
}

// An error whose native code is not a number counts as a general failure, which ends the run. The
// low byte of an SQLite code is its primary code: a unique-key violation reported as 2067 is 8 *
// 256 + 19, and 19 is SQLITE_CONSTRAINT.
bool failureOfTheCard(const QSqlError &error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    if (!ok)
        return false;
    // The primary result code, whether or not the driver reports extended codes.
    switch (code & 0xff) {
    // These four concern the values of one row: a broken constraint, a value too large, a wrong
    // type and a parameter index out of range. Anything else falls to the default and ends the
    // run.
    case SQLITE_CONSTRAINT:
    case SQLITE_TOOBIG:
    case SQLITE_MISMATCH:
    case SQLITE_RANGE:
        return true;
    default:
        return false;
    }
}
