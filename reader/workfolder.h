#pragma once

// The folder a report run writes in, and the slot each running copy of the
// program claims in it.
//
// Where the system's temporary folder is shared (writable by every user,
// sticky, or not owned by us, as /tmp usually is), another user could plant
// a file or a link at any name the program writes there. The program then
// works in "<temp>/vesk-printer-<user>", a folder that only its user can
// enter, checked on every run. Where the temporary folder is already private
// to the user, the program works in it directly. Where another user has
// taken that name first (a folder or a link of theirs), the program does not
// stop: it works in a private folder no other user can take, below
// $XDG_RUNTIME_DIR or else below the user's cache folder, and says so.
//
// Two copies of the program may run at once, one per printer. Each claims
// the first free copy slot with a lock file in the work folder: copy 1 works
// in the work folder itself, copy n in a folder of its own below it, so no
// copy ever reads or prints another copy's files.

#include <QString>

#include <memory>

class QLockFile;

namespace WorkFolderText {
inline constexpr char Refusing[] = "Refusing work folder %1: %2";
inline constexpr char WorkingElsewhere[] = "Working in %1, as %2 cannot be used: %3";
} // namespace WorkFolderText

namespace WorkFolder {

// The work folder, made when missing; empty, with `problem` set to a warning
// that names the folder and the reason, when there is none safe to use.
// `note`, when given, is set when the usual folder was refused and another
// is used: which one, and why.
QString locate(QString *problem, QString *note = nullptr);

// Makes sure `folder` exists as a folder that only this user can enter:
// creates it so when missing, refuses (false, `reason` set) a link, another
// kind of file, a folder of another user or one that others can enter.
bool ensurePrivate(const QString &folder, QString *reason);

} // namespace WorkFolder

class CopySlot
{
public:
    // Claims the first free slot; the claim holds while the object lives.
    CopySlot();
    ~CopySlot();
    CopySlot(const CopySlot &) = delete;
    CopySlot &operator=(const CopySlot &) = delete;

    // How many copies can run at once.
    static constexpr int MaxCopies = 16;

    // 1 for the first copy; 0 when no slot could be claimed (see problem()).
    int copyNumber() const { return m_copyNumber; }
    // The folder this copy works in, to hand to each report run.
    QString folder() const { return m_folder; }
    // Why no slot was claimed, naming the folder and the reason.
    QString problem() const { return m_problem; }
    // Set when the work folder is not the usual one: which it is, and why.
    QString note() const { return m_note; }

private:
    std::unique_ptr<QLockFile> m_lock;
    int m_copyNumber = 0;
    QString m_folder;
    QString m_problem;
    QString m_note;
};
