#pragma once

#include <QString>

class UserDefaults;

// The language the agent answers one utterance in: the language the
// utterance is written in, leaning towards the app's language
// ("app_language", "fr" when none is stored). Short utterances, texts too
// mixed to tell, and languages the recogniser mistakes for French or Spanish
// in short speech (Romanian, Catalan, Occitan, Galician) give the app's
// language.
namespace ResponseLanguage {

// Utterances with fewer characters than this are not recognised.
inline constexpr int minimumLength = 15;

// A code such as "fr", "en", "es".
QString detectResponseLanguage(const QString &utterance, const UserDefaults &defaults);

} // namespace ResponseLanguage
