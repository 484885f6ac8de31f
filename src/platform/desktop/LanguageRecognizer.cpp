#include "platform/desktop/LanguageRecognizer.h"

// The library's public header uses FILE without including its header.
#include <cstdio>

#include <cld2/internal/lang_script.h>
#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

namespace LanguageRecognizer {

namespace {

std::optional<QString> detect(const QString &text, CLD2::Language hint)
{
    const QByteArray utf8 = text.toUtf8();
    CLD2::Language top3[3];
    int percent3[3];
    int textBytes = 0;
    bool reliable = false;
    // The summary's first entry is the best-scoring language, or unknown when
    // nothing scored; the plain result would fall back to English instead.
    CLD2::DetectLanguageSummary(utf8.constData(), int(utf8.size()), true, "", CLD2::UNKNOWN_ENCODING, hint, top3,
                                percent3, &textBytes, &reliable);
    const CLD2::Language language = top3[0];
    if (language == CLD2::UNKNOWN_LANGUAGE || language == CLD2::TG_UNKNOWN_LANGUAGE)
        return std::nullopt;
    if (language == CLD2::CHINESE)
        return QStringLiteral("zh-Hans");
    if (language == CLD2::CHINESE_T)
        return QStringLiteral("zh-Hant");
    return QString::fromLatin1(CLD2::LanguageCode(language));
}

} // namespace

std::optional<QString> dominantLanguage(const QString &text)
{
    return detect(text, CLD2::UNKNOWN_LANGUAGE);
}

std::optional<QString> dominantLanguage(const QString &text, const QString &hint)
{
    return detect(text, hint.isEmpty() ? CLD2::UNKNOWN_LANGUAGE : CLD2::GetLanguageFromName(hint.toLatin1().constData()));
}

} // namespace LanguageRecognizer
