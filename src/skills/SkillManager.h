#pragma once

#include "skills/Skill.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// The user's skills and their file. The list is read once, when the store is
// made, and the whole file is rewritten after every change. Main thread only:
// the skills pages and the agent's lookups all run there, so there is no lock.
//
// A missing or unreadable file gives an empty list. A file that could not
// be read is set aside (renamed "skills.json.unreadable-<UTC time>") by
// setAsideAndTell(), which the application calls when it makes its store
// (at the skills' first use) so that the user is told, or else before the
// first save, so the user's skills are never silently replaced. A failed
// write leaves the change in memory only and sets saveError, which the
// skills page shows; the next change tries again.
class AppNotifications;

class SkillManager : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 maxSkills = 50;

    // A store over its own file (an empty name keeps the list in memory
    // only). The file is read here.
    explicit SkillManager(const QString &filePath, QObject *parent = nullptr);

    static QString defaultFilePath();
    QString filePath() const { return m_filePath; }

    const QList<Skill> &skills() const { return m_skills; }

    // Appends the skill as given unless the list already holds maxSkills.
    void add(const Skill &skill);
    // Replaces the first skill with the same id, its updatedAt set to now.
    void update(const Skill &skill);
    // Inverts isEnabled of the first skill with that id and sets its updatedAt.
    void toggle(const QUuid &id);
    // Removes every skill with that id, and saves even when there was none.
    void remove(const QUuid &id);
    // Moves a file that did not load out of the way, owner-only. True when
    // there is nothing left to move; setAsidePath() then says where a moved
    // file is kept.
    bool setAsideUnreadableFile();
    // Sets an unreadable file aside and posts `hub`'s skillsSetAside with
    // where it went; logs a file that could not be moved.
    void setAsideAndTell(AppNotifications &hub);
    // Where the unreadable file now is; empty when none was moved.
    QString setAsidePath() const { return m_setAsidePath; }

    // False when the file could not be written.
    bool save();
    // Empty after a good save; otherwise why the skills are not kept.
    QString saveError() const;

    QList<Skill> enabledSkills() const;
    // The first enabled skill whose lower-cased name equals the argument
    // lower-cased and trimmed; the stored name itself is not trimmed.
    std::optional<Skill> skillNamed(const QString &name) const;
    // The first enabled skill whose category is exactly the argument.
    std::optional<Skill> skillForCategory(const QString &category) const;

signals:
    void skillsChanged();
    void saveErrorChanged();

private:
    void load();

    QString m_filePath;
    QList<Skill> m_skills;
    // The file at m_filePath held something that did not load; it must be
    // moved away before a save writes over it.
    bool m_unreadableFileInPlace = false;
    QString m_setAsidePath;
    bool m_saveFailed = false;
};
