#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Every text Tarnel shows comes from one built-in table with a French and an
// English text per key. The language is worked out again at each call, so a
// change of the "app_language" setting shows in every text looked up after it,
// without a restart.
//
// Returns the key's text in the language in force, else its English text, else
// the key itself. Never fails; may be called from any thread. Placeholders
// such as "%1" are left for the caller to fill (QString::arg).
QString L(const QString &key);

namespace Localization {

// The language rule on its own: a stored "app_language" string is the code,
// whatever its value; otherwise "fr" when the first preferred language starts
// with "fr" (case-sensitive), else "en" (also for an empty list).
QString languageCode(const std::optional<QString> &appLanguage, const QStringList &preferredLanguages);

// The code L() uses now: the stored "app_language", else the system's.
QString languageInForce();

// The key's text in the language `code` ("fr" reads French, any other code
// English), else its English text, else the key itself.
QString text(const QString &key, const QString &code);

// The language the texts come out in, "fr" or "en": languageCode()'s rule,
// where every code but "fr" reads English. What a language switch shows
// while the user has not chosen.
QString textLanguage(const std::optional<QString> &appLanguage, const QStringList &preferredLanguages);

// The system's preferred languages, first the most wanted.
QStringList preferredLanguages();

// Every key of the table, in no particular order.
QStringList tableKeys();

} // namespace Localization
