#pragma once

#include <QList>
#include <QPair>
#include <QString>

// A skill's free preferences: a map from text to text that remembers the
// order in which its keys came (the order of the skills file), because the
// agent receives them as lines in that order. Equality ignores the order, as
// for any map.
class SkillPreferences
{
public:
    using Entry = QPair<QString, QString>;

    SkillPreferences() = default;
    SkillPreferences(std::initializer_list<Entry> entries);

    // Replaces the value of a key already present in place; a new key goes last.
    void insert(const QString &key, const QString &value);
    bool contains(const QString &key) const;
    QString value(const QString &key) const;

    const QList<Entry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }

    bool operator==(const SkillPreferences &other) const;

private:
    QList<Entry> m_entries;
};

// The preferences as lines "key : value" in their order, each value trimmed
// of white space and line breaks; entries whose value is blank are left out.
// Lines are joined by a line feed, with none after the last.
QString preferenceLines(const SkillPreferences &preferences);
