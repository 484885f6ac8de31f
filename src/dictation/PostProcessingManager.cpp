#include "dictation/PostProcessingManager.h"

#include "core/CustomPromptStore.h"
#include "platform/desktop/LanguageRecognizer.h"
#include "platform/network/LocalLanguageModel.h"
#include "core/UserDataStore.h"
#include "core/UserDefaults.h"

#include <QHash>

namespace {

const QString noProvider = QStringLiteral("none");

// Used when no profile has the key: a plain clean-up of the transcript.
const QString cleanupInstructions = QStringLiteral(
    "\nNettoie cette transcription vocale.\n"
    "- Supprime les mots parasites et répétitions\n"
    "- Ajoute la ponctuation\n"
    "- Ne change rien d'autre\n"
    "Output ONLY the cleaned text.");

} // namespace

bool PostProcessingManager::isKnownProvider(const QString &provider)
{
    return provider == noProvider || provider == QLatin1String("appleIntelligence")
        || provider == QLatin1String("openai") || provider == QLatin1String("claude");
}

QString PostProcessingManager::globalProvider(const UserDefaults &settings)
{
    const std::optional<QString> stored = settings.stringValue(providerKey);
    return stored && isKnownProvider(*stored) ? *stored : noProvider;
}

QString PostProcessingManager::provider(const QString &profileKey, const CustomPromptStore &prompts,
                                        const UserDefaults &settings)
{
    const std::optional<CustomPrompt> profile = prompts.prompt(profileKey);
    if (profile && profile->providerOverride && isKnownProvider(*profile->providerOverride))
        return *profile->providerOverride;
    return globalProvider(settings);
}

QString PostProcessingManager::responseLanguageName(const QString &text)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("fr"), QStringLiteral("French")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("de"), QStringLiteral("German")},
        {QStringLiteral("it"), QStringLiteral("Italian")},
        {QStringLiteral("pt"), QStringLiteral("Portuguese")},
        {QStringLiteral("ja"), QStringLiteral("Japanese")},
        {QStringLiteral("ko"), QStringLiteral("Korean")},
        {QStringLiteral("zh-Hans"), QStringLiteral("Chinese")},
        {QStringLiteral("zh-Hant"), QStringLiteral("Chinese")},
    };
    const std::optional<QString> language = LanguageRecognizer::dominantLanguage(text);
    return names.value(language.value_or(QString()), QStringLiteral("the same language as the input"));
}

QString PostProcessingManager::rewritingInstructions(const QString &profileKey, const QString &text,
                                                    const CustomPromptStore &prompts, const UserDataStore &userData)
{
    const QString languageLine = QStringLiteral("Respond in %1.").arg(responseLanguageName(text));
    const std::optional<CustomPrompt> profile = prompts.prompt(profileKey);
    if (!profile)
        return languageLine + cleanupInstructions;

    QString instructions = profile->fullSystemPrompt();
    // In list order, so a value may itself hold a later variable's placeholder.
    for (const TemplateVariable &variable : userData.variables()) {
        if (variable.name.isEmpty() || variable.value.isEmpty())
            continue;
        instructions.replace(QLatin1Char('{') + variable.name + QLatin1Char('}'), variable.value);
    }
    return languageLine + QLatin1Char('\n') + instructions;
}

QCoro::Task<QString> PostProcessingManager::process(QString profileKey, QString text, Sources sources)
{
    if (profileKey == QLatin1String("dictation")
        || provider(profileKey, sources.prompts, sources.settings) == noProvider)
        co_return text;
    // Every other provider means the model of this computer.
    if (!LocalLanguageModel::endpoint())
        co_return text;
    const LocalLanguageModel model(sources.network);
    QCoro::Task<std::optional<QString>> responding =
        model.respond(rewritingInstructions(profileKey, text, sources.prompts, sources.userData), text);
    const std::optional<QString> reply = co_await std::move(responding);
    co_return reply.value_or(text);
}
