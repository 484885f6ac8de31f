#pragma once

#include <QString>

#include <optional>

// Finds the language a text is mostly written in, from its words alone or
// with a hint of the language to expect.
namespace LanguageRecognizer {

// The dominant language of `text` as a BCP 47 code: "fr", "en", "de", ...,
// with the script for Chinese ("zh-Hans", "zh-Hant"). Nothing when the text
// is empty or too short or too mixed to tell.
std::optional<QString> dominantLanguage(const QString &text);
// The same, leaning towards `hint` (a code such as "fr") when the text could
// be either; an unknown hint is no hint.
std::optional<QString> dominantLanguage(const QString &text, const QString &hint);

} // namespace LanguageRecognizer
