#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// One correction of the user's vocabulary: a text the transcription tends to
// produce and the text that replaces it. Stored as a JSON object with the
// keys "id", "detected" and "correction", all required.
struct VocabularyEntry
{
    QUuid id;
    QString detected;
    QString correction;

    static std::optional<VocabularyEntry> fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    bool operator==(const VocabularyEntry &other) const = default;
};
