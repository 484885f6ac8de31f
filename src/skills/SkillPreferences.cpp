#include "skills/SkillPreferences.h"

#include <QStringList>

SkillPreferences::SkillPreferences(std::initializer_list<Entry> entries)
{
    for (const Entry &entry : entries)
        insert(entry.first, entry.second);
}

void SkillPreferences::insert(const QString &key, const QString &value)
{
    for (Entry &entry : m_entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    m_entries.append({key, value});
}

bool SkillPreferences::contains(const QString &key) const
{
    for (const Entry &entry : m_entries) {
        if (entry.first == key)
            return true;
    }
    return false;
}

QString SkillPreferences::value(const QString &key) const
{
    for (const Entry &entry : m_entries) {
        if (entry.first == key)
            return entry.second;
    }
    return {};
}

bool SkillPreferences::operator==(const SkillPreferences &other) const
{
    if (m_entries.size() != other.m_entries.size())
        return false;
    for (const Entry &entry : m_entries) {
        if (!other.contains(entry.first) || other.value(entry.first) != entry.second)
            return false;
    }
    return true;
}

QString preferenceLines(const SkillPreferences &preferences)
{
    QStringList lines;
    for (const SkillPreferences::Entry &entry : preferences.entries()) {
        // QString::trimmed() removes exactly the Unicode space, line and
        // paragraph separators plus tab, LF, VT, FF, CR and U+0085.
        const QString value = entry.second.trimmed();
        if (!value.isEmpty())
            lines.append(entry.first + QStringLiteral(" : ") + value);
    }
    return lines.join(QLatin1Char('\n'));
}
