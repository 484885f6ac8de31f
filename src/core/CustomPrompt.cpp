#include "core/CustomPrompt.h"

#include "core/JsonCoding.h"

#include <QStringList>

namespace {

const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kSystemPrompt = QStringLiteral("systemPrompt");
const QString kIcon = QStringLiteral("icon");
const QString kProviderOverride = QStringLiteral("providerOverride");
const QString kModelOverride = QStringLiteral("modelOverride");
const QString kColor = QStringLiteral("color");
const QString kIsBuiltIn = QStringLiteral("isBuiltIn");
const QString kBuiltInKey = QStringLiteral("builtInKey");
const QString kUserContext = QStringLiteral("userContext");
const QString kUserDocuments = QStringLiteral("userDocuments");

// The section after a separator line; its heading stays in French whatever
// the language, as the model reads it, not the user.
QString section(const QString &heading, const QString &body)
{
    return QStringLiteral("---\n\n") + heading + QLatin1Char('\n') + body;
}

} // namespace

QString CustomPrompt::idText() const
{
    return JsonCoding::uuidText(id);
}

QString CustomPrompt::fullSystemPrompt() const
{
    QStringList parts{systemPrompt};
    if (!userContext.trimmed().isEmpty())
        parts << section(QStringLiteral("Contexte de l'utilisateur :"), userContext);
    if (!userDocuments.trimmed().isEmpty())
        parts << section(QStringLiteral("Documents de référence :"), userDocuments);
    return parts.join(QStringLiteral("\n\n"));
}

std::optional<CustomPrompt> CustomPrompt::fromJson(const QJsonObject &object)
{
    using namespace JsonCoding;
    CustomPrompt prompt;
    const bool readable = readUuid(object, kId, prompt.id)
        && readString(object, kName, prompt.name)
        && readString(object, kSystemPrompt, prompt.systemPrompt)
        && readString(object, kIcon, prompt.icon)
        && readOptionalString(object, kProviderOverride, prompt.providerOverride)
        && readOptionalString(object, kModelOverride, prompt.modelOverride)
        && readOptionalString(object, kColor, prompt.color)
        && readOptionalBool(object, kIsBuiltIn, prompt.isBuiltIn)
        && readOptionalString(object, kBuiltInKey, prompt.builtInKey)
        && readOptionalString(object, kUserContext, prompt.userContext)
        && readOptionalString(object, kUserDocuments, prompt.userDocuments);
    if (!readable)
        return std::nullopt;
    return prompt;
}

QJsonObject CustomPrompt::toJson() const
{
    QJsonObject object{
        {kId, idText()},
        {kName, name},
        {kSystemPrompt, systemPrompt},
        {kIcon, icon},
        {kColor, color},
        {kIsBuiltIn, isBuiltIn},
        {kUserContext, userContext},
        {kUserDocuments, userDocuments},
    };
    if (providerOverride)
        object.insert(kProviderOverride, *providerOverride);
    if (modelOverride)
        object.insert(kModelOverride, *modelOverride);
    if (builtInKey)
        object.insert(kBuiltInKey, *builtInKey);
    return object;
}
