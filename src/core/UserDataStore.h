#pragma once

#include "core/TemplateVariable.h"
#include "core/VocabularyEntry.h"

#include <QList>
#include <QObject>
#include <QString>

class UserDefaults;

// The user's vocabulary corrections and template variables, each kept in the
// settings as a JSON array. The vocabulary is only read here; the variables
// are seeded once with five empty ones behind "user_variables_seeded_v1".
// Used on the main thread.
class UserDataStore : public QObject
{
    Q_OBJECT

public:
    static inline const QString vocabularyKey = QStringLiteral("user_vocabulary_v1");
    static inline const QString variablesKey = QStringLiteral("user_variables_v1");
    static inline const QString seededKey = QStringLiteral("user_variables_seeded_v1");

    // Loads both lists from `defaults`, then seeds the variables.
    explicit UserDataStore(UserDefaults &defaults, QObject *parent = nullptr);

    const QList<VocabularyEntry> &vocabulary() const { return m_vocabulary; }
    const QList<TemplateVariable> &variables() const { return m_variables; }

    // Runs the corrections over `text`, in list order, each on the output of
    // the one before. A correction replaces every occurrence of its detected
    // text, compared literally and without regard to case (Unicode case
    // folding), also inside longer words; the correction goes in exactly as
    // typed. Entries with an empty detected text or correction are skipped.
    QString applyVocabulary(const QString &text) const;

    // Each replaces its list with the stored one; stored data that are absent
    // or cannot be read leave it as it is.
    void loadVocabulary();
    void loadVariables();
    void saveVariables();
    void seedDefaultVariables();

signals:
    void vocabularyChanged();
    void variablesChanged();

private:
    UserDefaults &m_defaults;
    QList<VocabularyEntry> m_vocabulary;
    QList<TemplateVariable> m_variables;
};
