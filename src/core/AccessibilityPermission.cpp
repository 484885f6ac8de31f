#include "AccessibilityPermission.h"

#include "KeySynth.h"
#include "Localization.h"
#include "UserDefaults.h"

#include <QLocale>

namespace {

bool inFrench()
{
    return Localization::languageCode(UserDefaults::shared().stringValue(QStringLiteral("app_language")),
                                      QLocale::system().uiLanguages())
        == QLatin1String("fr");
}

} // namespace

AccessibilityPrompt::AccessibilityPrompt(Presenter presenter)
    : m_presenter(std::move(presenter))
{
}

bool AccessibilityPrompt::request()
{
    const bool trusted = KeySynth::isTrusted();
    if (!trusted && m_presenter && !m_told) {
        m_told = true;
        if (inFrench()) {
            m_presenter(QStringLiteral("Collage automatique indisponible"),
                        QStringLiteral("Le collage automatique nécessite une session X11 : choisissez-en une "
                                       "sur l'écran de connexion. Le texte reste dans le presse-papiers, "
                                       "collez-le avec Ctrl+V."));
        } else {
            m_presenter(QStringLiteral("Automatic paste unavailable"),
                        QStringLiteral("Automatic paste needs an X11 session: choose one on the login "
                                       "screen. The text stays on the clipboard, paste it with Ctrl+V."));
        }
    }
    return trusted;
}
