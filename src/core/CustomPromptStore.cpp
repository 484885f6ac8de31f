#include "core/CustomPromptStore.h"


#include "core/JsonCoding.h"
#include "core/Localization.h"
#include "core/UserDefaults.h"

CustomPromptStore::CustomPromptStore(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    load();
    seedBuiltInPrompts();
}

std::optional<CustomPrompt> CustomPromptStore::prompt(const QString &key) const
{
    for (const CustomPrompt &candidate : m_prompts) {
        if (candidate.idText() == key)
            return candidate;
    }
    for (const CustomPrompt &candidate : m_prompts) {
        if (candidate.builtInKey == key)
            return candidate;
    }
    return std::nullopt;
}

void CustomPromptStore::load()
{
    const std::optional<QByteArray> data = m_defaults.data(storageKey);
    if (!data)
        return;
    if (std::optional<QList<CustomPrompt>> decoded = JsonCoding::decodeList<CustomPrompt>(*data))
        setPrompts(*std::move(decoded));
}

void CustomPromptStore::save()
{
    m_defaults.setValue(storageKey, JsonCoding::encodeList(m_prompts));
}

void CustomPromptStore::seedBuiltInPrompts()
{
    if (m_defaults.boolValue(seededKey))
        return;

    QList<CustomPrompt> seeded;
    for (const BuiltInDefinition &definition : builtInDefinitions()) {
        CustomPrompt builtIn;
        builtIn.id = builtInIDs().value(definition.builtInKey);
        builtIn.name = L(definition.nameKey);
        builtIn.systemPrompt = definition.systemPromptKey.isEmpty() ? QString() : L(definition.systemPromptKey);
        builtIn.icon = definition.icon;
        builtIn.color = definition.color;
        builtIn.isBuiltIn = true;
        builtIn.builtInKey = definition.builtInKey;
        seeded.append(builtIn);
    }
    // Built-ins of an earlier seeding give way to the new ones; custom
    // profiles follow them in their former order.
    for (const CustomPrompt &existing : std::as_const(m_prompts)) {
        if (!existing.isBuiltIn)
            seeded.append(existing);
    }
    setPrompts(std::move(seeded));
    save();
    m_defaults.setValue(seededKey, true);
}

const QList<CustomPromptStore::BuiltInDefinition> &CustomPromptStore::builtInDefinitions()
{
    static const QList<BuiltInDefinition> definitions = {
        {QStringLiteral("dictation"), QStringLiteral("prompt_dictation"), QStringLiteral("mic.fill"),
         QStringLiteral("blue"), QString()},
        {QStringLiteral("none"), QStringLiteral("prompt_cleanup"), QStringLiteral("eraser.line.dashed"),
         QStringLiteral("orange"), QStringLiteral("prompt_cleanup_system")},
        {QStringLiteral("translate"), QStringLiteral("prompt_translate"), QStringLiteral("globe"),
         QStringLiteral("green"), QStringLiteral("prompt_translate_system")},
        {QStringLiteral("creator"), QStringLiteral("prompt_linkedin"), QStringLiteral("doc.richtext"),
         QStringLiteral("purple"), QStringLiteral("prompt_linkedin_system")},
        {QStringLiteral("networker"), QStringLiteral("prompt_message"), QStringLiteral("message"),
         QStringLiteral("pink"), QStringLiteral("prompt_message_system")},
        {QStringLiteral("mailer"), QStringLiteral("prompt_email"), QStringLiteral("envelope"),
         QStringLiteral("red"), QStringLiteral("prompt_email_system")},
    };
    return definitions;
}

const QHash<QString, QUuid> &CustomPromptStore::builtInIDs()
{
    // Fixed ids, so a profile chosen by id keeps pointing at the same
    // built-in across seedings. None ends in 2.
    static const QHash<QString, QUuid> ids = {
        {QStringLiteral("dictation"), QUuid(QStringLiteral("00000000-0000-0000-0000-000000000000"))},
        {QStringLiteral("none"), QUuid(QStringLiteral("00000000-0000-0000-0000-000000000001"))},
        {QStringLiteral("translate"), QUuid(QStringLiteral("00000000-0000-0000-0000-000000000003"))},
        {QStringLiteral("creator"), QUuid(QStringLiteral("00000000-0000-0000-0000-000000000004"))},
        {QStringLiteral("networker"), QUuid(QStringLiteral("00000000-0000-0000-0000-000000000005"))},
        {QStringLiteral("mailer"), QUuid(QStringLiteral("00000000-0000-0000-0000-000000000006"))},
    };
    return ids;
}

void CustomPromptStore::setPrompts(QList<CustomPrompt> prompts)
{
    m_prompts = std::move(prompts);
    emit promptsChanged();
}
