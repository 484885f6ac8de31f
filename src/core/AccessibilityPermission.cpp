#include "AccessibilityPermission.h"

#include "KeySynth.h"
#include "Localization.h"

namespace {

AccessibilityPromptPresenter &presenter()
{
    static AccessibilityPromptPresenter current;
    return current;
}

// The session does not change while Tarnel runs: telling it once is enough,
// every chooser and paste after that would only repeat it.
bool &told()
{
    static bool value = false;
    return value;
}

} // namespace

void setAccessibilityPromptPresenter(AccessibilityPromptPresenter replacement)
{
    presenter() = std::move(replacement);
    told() = false;
}

bool requestAccessibilityPermission()
{
    const bool trusted = KeySynth::isTrusted();
    if (!trusted && presenter() && !told()) {
        told() = true;
        presenter()(L(QStringLiteral("session_paste_unavailable_title")),
                    L(QStringLiteral("session_paste_needs_x11")));
    }
    return trusted;
}
