#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

class Tdm;

// One row of ksgl.
struct ExamInfo {
    int id = 0;
    QString name;
    QDate date;
    QString person;
    bool active = false;
};

namespace exams {

// The message that refuses a name that cannot be an exam's folder name.
QString invalidNameMessage();
// True for the characters an exam name may not contain: \ / : * ? " < > |
bool isForbiddenNameChar(QChar c);
// Why name cannot be the name of an exam and of its folder beside the program (not blank, none of
// the forbidden characters or other control characters, not "." or "..", not one of the folders
// the program itself keeps there, at most examname::kMaxLength characters); nullopt when it can.
// The message names the rule that was broken.
std::optional<QString> nameProblem(const QString &name);
bool isValidName(const QString &name);
// The exam's folder: program folder + name.
QString examFolder(const QString &name);
// The exam date as the window shows it.
QString shortDate(const QDate &date);

} // namespace exams

// The exams of ksgl and their folders: listing, creation, activation, renaming and deletion.
// Works on the data module's KSGL dataset, which it leaves open on the current rows after every
// change, so GetActiveName sees the change at once.
class ExamStore {
public:
    enum class DeleteResult { Deleted, FolderFailed };
    enum class RenameResult { Renamed, Unchanged, Duplicate, InvalidName, FolderFailed };
    // Removes an exam folder; true when it is gone.
    using FolderRemover = std::function<bool(const QString &folder)>;

    explicit ExamStore(Tdm &dm);

    // Reopens KSGL and returns its rows in ksID order.
    QList<ExamInfo> reload();
    // Sets ksID to 1, 2, 3 ... in the current order.
    void renumber();
    // The exam of that name (exact), if any.
    std::optional<ExamInfo> find(const QString &name) const;
    int count() const;

    // Appends an exam row (inactive) and activates it when asked. The folder is made later, when
    // a grade of the exam is first opened.
    void create(const QString &name, int number, const QDate &date, const QString &person, bool activate);
    // Makes the exam of that name the only active one (every other flag is cleared).
    void setActive(const QString &name);
    // Deletes the exam's folder (to the desktop's trash where there is one), its ksgl row and its
    // BAK rows. The grade connection is closed first. Only the exam's own folder is ever removed;
    // a name that could not be a folder name removes no folder. FolderFailed leaves everything.
    DeleteResult remove(const QString &name);
    // Renames the exam, its folder when it exists, and its BAK rows.
    RenameResult rename(const QString &oldName, const QString &newName);
    // The status line of an exam; empty when there is no such exam.
    QString statusText(const QString &name) const;

    void setFolderRemover(FolderRemover remover) { m_remover = std::move(remover); }
    // Moves a folder to the trash; where there is no trash, deletes it with its contents.
    static bool removeFolder(const QString &folder);

private:
    QSqlDatabase db() const;

    Tdm &m_dm;
    FolderRemover m_remover;
};
