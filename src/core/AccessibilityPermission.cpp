/*
 * Checks the key-press permission on every call and, the first time it is refused, shows a
 * notification through the presenter.
 */
#include "core/AccessibilityPermission.h"

#include "platform/x11/KeySynth.h"
#include "core/Localization.h"

AccessibilityPrompt::AccessibilityPrompt(Presenter presenter)
    : m_presenter(std::move(presenter))
{
}

bool AccessibilityPrompt::request()
{
    const bool trusted = KeySynth::isTrusted();
    // Without a presenter nothing is shown.
    if (!trusted && m_presenter && !m_told) {
        m_told = true;
        m_presenter(L(QStringLiteral("session_paste_unavailable_title")), L(QStringLiteral("session_paste_needs_x11")));
    }
    return trusted;
}
