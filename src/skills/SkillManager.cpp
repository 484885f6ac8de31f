/*
 * Holds the user's skills in memory, loaded once by the constructor. Each change emits
 * skillsChanged and then rewrites the whole list to the file through save(). A file that exists
 * but cannot be opened or decoded is flagged and left alone until a save or setAsideAndTell moves
 * it aside, so it is never written over. saveError() turns the outcome of the last save into a
 * message for the user.
 */
#include "skills/SkillManager.h"

#include "core/AppNotifications.h"
#include "core/Paths.h"
#include "skills/SkillCoding.h"
#include "skills/SkillsLog.h"
#include "core/StorageMessages.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString SkillManager::defaultFilePath()
{
    // Named even when the folder cannot be made: saves then fail and say so
    // instead of keeping the skills in memory without a word.
    Paths::dataDir();
    const QString folder = Paths::dataDirPath();
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/skills.json");
}

SkillManager::SkillManager(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
{
    load();
}

void SkillManager::load()
{
    // A missing file or an empty path leaves the list empty and is not flagged as unreadable.
    if (m_filePath.isEmpty() || !QFileInfo::exists(m_filePath))
        return;
    QFile file(m_filePath);
    if (file.open(QIODevice::ReadOnly)) {
        if (const auto skills = SkillCoding::decode(file.readAll())) {
            m_skills = *skills;
            return;
        }
    }
    // Reached when the file cannot be opened or cannot be decoded; m_skills stays empty in both
    // cases.
    m_unreadableFileInPlace = true;
}

bool SkillManager::setAsideUnreadableFile()
{
    // When there is nothing to move, because no bad file was found or it has since disappeared,
    // the call counts as success.
    if (!m_unreadableFileInPlace || !QFileInfo::exists(m_filePath)) {
        m_unreadableFileInPlace = false;
        return true;
    }
    const std::optional<QString> target = Paths::setAsideUnreadableFile(m_filePath);
    if (!target)
        return false;
    m_unreadableFileInPlace = false;
    m_setAsidePath = *target;
    return true;
}

void SkillManager::setAsideAndTell(AppNotifications &hub)
{
    if (!setAsideUnreadableFile()) {
        qCWarning(lcSkills) << "The skills file could not be read and could not be moved aside";
        return;
    }
    // The path stays empty when no file was moved, for example when the file was read without
    // trouble.
    if (m_setAsidePath.isEmpty())
        return;
    qCWarning(lcSkills) << "The skills file could not be read; it is kept as" << m_setAsidePath;
    // The path is captured by value, so the notification still carries it whichever thread
    // delivers it.
    hub.postFromAnyThread([keptAs = m_setAsidePath](AppNotifications &told) { emit told.skillsSetAside(keptAs); });
}

bool SkillManager::save()
{
    if (m_filePath.isEmpty())
        return true;
    const auto bytes = SkillCoding::encode(m_skills);
    bool written = false;
    if (bytes) {
        // Keep the user's file rather than write over it; the change stays in
        // memory and the next save tries again.
        if (setAsideUnreadableFile()) {
            QSaveFile file(m_filePath);
            if (file.open(QIODevice::WriteOnly)) {
                // The skills may hold personal details: owner-only, set on the
                // temporary file before it replaces the old one.
                file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                // written is true only when every byte was written and commit() replaced the old
                // file; a failed commit leaves the old file as it was.
                written = file.write(*bytes) == bytes->size() && file.commit();
            }
        }
    }
    // The flag changes only when it disagrees with this result; for example, a save that succeeds
    // after one that failed resets it and emits.
    if (m_saveFailed == written) {
        m_saveFailed = !written;
        emit saveErrorChanged();
    }
    return written;
}

QString SkillManager::saveError() const
{
    if (!m_saveFailed)
        return {};
    return StorageMessages::skillsNotSaved(QFileInfo(m_filePath).absolutePath());
}

void SkillManager::add(const Skill &skill)
{
    // Once the list holds maxSkills entries, further skills are dropped with no signal and no
    // save.
    if (m_skills.size() > maxSkills - 1)
        return;
    m_skills.append(skill);
    emit skillsChanged();
    save();
}

void SkillManager::update(const Skill &skill)
{
    for (Skill &stored : m_skills) {
        if (stored.id == skill.id) {
            stored = skill;
            // The stored updatedAt is always set to now, whatever date the caller's copy held.
            stored.updatedAt = Skill::now();
            emit skillsChanged();
            save();
            return;
        }
    }
}

void SkillManager::toggle(const QUuid &id)
{
    for (Skill &stored : m_skills) {
        if (stored.id == id) {
            stored.isEnabled = !stored.isEnabled;
            stored.updatedAt = Skill::now();
            emit skillsChanged();
            save();
            return;
        }
    }
}

void SkillManager::remove(const QUuid &id)
{
    if (m_skills.removeIf([&id](const Skill &skill) { return skill.id == id; }) > 0)
        emit skillsChanged();
    // The list is saved even when no skill had this id, which also retries an earlier failed
    // write.
    save();
}

QList<Skill> SkillManager::enabledSkills() const
{
    QList<Skill> enabled;
    for (const Skill &skill : m_skills) {
        if (skill.isEnabled)
            enabled.append(skill);
    }
    return enabled;
}

std::optional<Skill> SkillManager::skillNamed(const QString &name) const
{
    // Only the wanted name is trimmed; a stored name with trailing spaces never matches. The first
    // enabled match wins.
    const QString wanted = name.toLower().trimmed();
    for (const Skill &skill : m_skills) {
        if (skill.isEnabled && skill.name.toLower() == wanted)
            return skill;
    }
    return std::nullopt;
}

std::optional<Skill> SkillManager::skillForCategory(const QString &category) const
{
    for (const Skill &skill : m_skills) {
        // Returns the first enabled skill for this category, in list order; disabled skills are
        // skipped.
        if (skill.isEnabled && skill.category && *skill.category == category)
            return skill;
    }
    return std::nullopt;
}
