#include "core/VocabularyEntry.h"

#include "core/JsonCoding.h"

std::optional<VocabularyEntry> VocabularyEntry::fromJson(const QJsonObject &object)
{
    using namespace JsonCoding;
    VocabularyEntry entry;
    if (!readUuid(object, QStringLiteral("id"), entry.id)
        || !readString(object, QStringLiteral("detected"), entry.detected)
        || !readString(object, QStringLiteral("correction"), entry.correction))
        return std::nullopt;
    return entry;
}

QJsonObject VocabularyEntry::toJson() const
{
    return {
        {QStringLiteral("id"), JsonCoding::uuidText(id)},
        {QStringLiteral("detected"), detected},
        {QStringLiteral("correction"), correction},
    };
}
