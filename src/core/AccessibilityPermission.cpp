#include "AccessibilityPermission.h"

#include "KeySynth.h"
#include "Localization.h"
#include "UserDefaults.h"

#include <QLocale>

namespace {

AccessibilityPromptPresenter &presenter()
{
    static AccessibilityPromptPresenter current;
    return current;
}

bool inFrench()
{
    return Localization::languageCode(UserDefaults::shared().stringValue(QStringLiteral("app_language")),
                                      QLocale::system().uiLanguages())
        == QLatin1String("fr");
}

} // namespace

void setAccessibilityPromptPresenter(AccessibilityPromptPresenter replacement)
{
    presenter() = std::move(replacement);
}

bool requestAccessibilityPermission()
{
    const bool trusted = KeySynth::isTrusted();
    if (!trusted && presenter()) {
        if (inFrench()) {
            presenter()(QStringLiteral("Collage automatique indisponible"),
                        QStringLiteral("Le collage automatique nécessite une session X11 : choisissez-en une "
                                       "sur l'écran de connexion. Le texte reste dans le presse-papiers, "
                                       "collez-le avec Ctrl+V."));
        } else {
            presenter()(QStringLiteral("Automatic paste unavailable"),
                        QStringLiteral("Automatic paste needs an X11 session: choose one on the login "
                                       "screen. The text stays on the clipboard, paste it with Ctrl+V."));
        }
    }
    return trusted;
}
