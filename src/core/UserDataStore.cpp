#include "core/UserDataStore.h"


#include "core/JsonCoding.h"
#include "core/UserDefaults.h"

UserDataStore::UserDataStore(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    loadVocabulary();
    loadVariables();
    seedDefaultVariables();
}

QString UserDataStore::applyVocabulary(const QString &text) const
{
    QString result = text;
    for (const VocabularyEntry &entry : m_vocabulary) {
        if (entry.detected.isEmpty() || entry.correction.isEmpty())
            continue;
        // A plain case-insensitive search, not a pattern: dots, plus signs,
        // "$1" and backslashes on either side mean only themselves.
        result.replace(entry.detected, entry.correction, Qt::CaseInsensitive);
    }
    return result;
}

void UserDataStore::loadVocabulary()
{
    const std::optional<QByteArray> data = m_defaults.data(vocabularyKey);
    if (!data)
        return;
    if (std::optional<QList<VocabularyEntry>> decoded = JsonCoding::decodeList<VocabularyEntry>(*data)) {
        m_vocabulary = *std::move(decoded);
        emit vocabularyChanged();
    }
}

void UserDataStore::loadVariables()
{
    const std::optional<QByteArray> data = m_defaults.data(variablesKey);
    if (!data)
        return;
    if (std::optional<QList<TemplateVariable>> decoded = JsonCoding::decodeList<TemplateVariable>(*data)) {
        m_variables = *std::move(decoded);
        emit variablesChanged();
    }
}

void UserDataStore::saveVariables()
{
    m_defaults.setValue(variablesKey, JsonCoding::encodeList(m_variables));
}

void UserDataStore::seedDefaultVariables()
{
    if (m_defaults.boolValue(seededKey))
        return;
    m_defaults.setValue(seededKey, true);
    const QStringList names = {QStringLiteral("nom"), QStringLiteral("entreprise"), QStringLiteral("poste"),
                               QStringLiteral("signature"), QStringLiteral("ton")};
    for (const QString &name : names)
        m_variables.append(TemplateVariable{QUuid::createUuid(), name, QString()});
    emit variablesChanged();
    saveVariables();
}
