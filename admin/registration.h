#pragma once

#include "reader/reader_session.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <optional>

class Dataset;

// Registration of a grade's examinees into its name table xmk<n> (system database): the handler
// that turns registration card records into rows, the name decoding and the name table's upkeep.

// The optional card fields that are read (and shown in the maintenance grid): the six check boxes.
struct RegistrationItems {
    bool xb = true;   // "性别"
    bool mz = true;   // "民族"
    bool zzmm = true; // "政治面貌"
    bool kslb = true; // "考生类别"
    bool csny = true; // "出生年月"
    bool lxdh = true; // "联系电话"
};

// What a card handler tells the window and asks of it.
class RegistrationEvents {
public:
    virtual ~RegistrationEvents() = default;
    // A reading run starts: the cards stored in it are counted from 0.
    virtual void runStarted() {}
    // A refused card's message (information box); the card is skipped.
    virtual void refused(const QString &message) = 0;
    // An OK/Cancel question; true for OK.
    virtual bool confirm(const QString &question) = 0;
    // The OK/Cancel question before a card overwrites a stored row: OK destroys the row, so Enter
    // answers Cancel. True for OK.
    virtual bool confirmOverwrite(const QString &question) = 0;
    // The exam number of the card in hand, shown before it is checked.
    virtual void examNumberRead(const QString &kh) { Q_UNUSED(kh) }
    // A card was stored: the cards stored in this run and the rows of the name table.
    virtual void cardStored(int sessionCardCount, int tableRows) {
        Q_UNUSED(sessionCardCount)
        Q_UNUSED(tableRows)
    }
};

// Decodes a name written on the card as four groups of four digits, each two digits of GB2312 area
// and two of position; a group "...." is a blank. nullopt when a group is invalid: it holds "."
// or ">" without being "....", holds no digits, has an area outside 16 to 89 or a position
// outside 1 to 94. The result is not trimmed.
std::optional<QString> strtoname(const QString &groups);

// The record handler of registration cards: checks each card in its order, asks before
// overwriting an exam number and stores the row. Statements are prepared when a run starts and
// bound per card; every card is written at once. A refused card never stops the run; a card the
// database refuses, or a code position that holds neither a digit, "." nor ">", ends it with an
// error (nothing of that card is stored).
class RegistrationCardHandler final : public RecordHandler {
public:
    RegistrationCardHandler(const QSqlDatabase &sysdb, const QString &gradeNumber,
                            const RegistrationItems &items, int khTotal, bool filledLeft,
                            RegistrationEvents &events);

    void runStarted() override;
    // Always true: the run goes on whatever became of the card.
    bool takeRecord(const QString &record) override;

    int sessionCardCount() const { return m_sessionCardCount; }
    const QString &cardName() const { return m_cardName; }
    bool cardNameOk() const { return m_cardNameOk; }

private:
    void inputdata(const QString &record);
    void prepare();

    QSqlDatabase m_db;
    QString m_table;
    RegistrationItems m_items;
    int m_khTotal;
    bool m_left;
    RegistrationEvents &m_events;

    bool m_prepared = false;
    QSqlQuery m_find;
    QSqlQuery m_insert;
    QSqlQuery m_update;
    int m_rows = 0;
    // Birth date of the current row (the row stored or found last, or at the start of a run the first
    // row in exam-number order), for the year check.
    QString m_currentCsny;
    int m_sessionCardCount = 0;
    QString m_cardName;
    bool m_cardNameOk = false;
};

// The maintenance query's columns: the exam number, name and remark, then the ticked items in the
// grid's order (sex, political status, category, nationality, birth date, telephone), as
// {field, title} pairs.
QList<std::pair<QString, QString>> maintenanceColumns(const RegistrationItems &items);

// Check before a hand-entered row of the name table is posted: raises AppError with a message when
// its exam number is empty or already belongs to another row.
void checkHandRow(const Dataset &row, const QSqlDatabase &sysdb, const QString &table);

// Empties the name table through the given command dataset; false when the database refused.
bool clearNameTable(Dataset &command, const QString &gradeNumber);
