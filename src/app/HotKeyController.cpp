#include "app/HotKeyController.h"

#include "app/AppLog.h"
#include "platform/desktop/DesktopSession.h"
#include "platform/x11/GlobalKeyMonitor.h"
#include "platform/x11/HotKeys.h"
#include "platform/x11/LocalKeyMonitor.h"
#include "core/Localization.h"
#include "platform/desktop/Notifier.h"
#include "platform/x11/PortableKeys.h"
#include "core/ShortcutText.h"
#include "core/UserDefaults.h"

namespace {

// The name the settings give the shortcut's action.
QString actionName(const QString &name)
{
    return L(name == ShortcutText::kToggleRecording ? QStringLiteral("settings_dictation_shortcut")
                                                    : QStringLiteral("settings_agent_shortcut"));
}

} // namespace

HotKeyController::HotKeyController(UserDefaults &settings, Notifier *notifier, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_notifier(notifier)
{
}

HotKeyController::~HotKeyController() = default;

void HotKeyController::setup()
{
    if (DesktopSession::isWayland()) {
        qCWarning(lcApp) << "Wayland session: global shortcuts and automatic paste are unavailable";
        m_notifier->post(L(QStringLiteral("session_shortcuts_unavailable_title")),
                         L(QStringLiteral("session_shortcuts_unavailable_body")));
    }

    m_hotKeys = new HotKeys(this);
    for (const QString &name : {ShortcutText::kToggleRecording, ShortcutText::kToggleAgentMode}) {
        if (!ShortcutText::stored(m_settings, name))
            ShortcutText::store(m_settings, name, *ShortcutText::defaultShortcut(name));
    }
    m_hotKeys->onKeyDown(ShortcutText::kToggleRecording, [this] {
        qCDebug(lcApp) << "Dictation key";
        emit dictationKeyPressed();
    });
    m_hotKeys->onKeyDown(ShortcutText::kToggleAgentMode, [this] {
        qCDebug(lcApp) << "Agent key";
        emit agentKeyPressed();
    });
    registerHotKey(ShortcutText::kToggleRecording);
    registerHotKey(ShortcutText::kToggleAgentMode);
    // A shortcut recorded in the settings takes effect at once.
    connect(&m_settings, &UserDefaults::valueChanged, this, [this](const QString &key) {
        for (const QString &name : {ShortcutText::kToggleRecording, ShortcutText::kToggleAgentMode}) {
            if (key == ShortcutText::kDefaultsPrefix + name)
                registerHotKey(name);
        }
    });

    // In Tarnel's own windows a watched Escape goes no further.
    m_localEventMonitor = std::make_unique<LocalKeyMonitor>([this](int keyCode) {
        if (keyCode != PortableKeys::kKeyEscape || !m_escapeWatched)
            return false;
        qCDebug(lcApp) << "Escape in Tarnel's window";
        emit escapePressed();
        return true;
    });
    m_globalEventMonitor = std::make_unique<GlobalKeyMonitor>([this](int keyCode) {
        if (keyCode == PortableKeys::kKeyEscape && m_escapeWatched) {
            qCDebug(lcApp) << "Escape in another application";
            emit escapePressed();
        }
    });
}

void HotKeyController::setEscapeWatched(bool watched)
{
    if (m_escapeWatched == watched)
        return;
    m_escapeWatched = watched;
    if (!m_globalEventMonitor)
        return;
    if (watched)
        m_globalEventMonitor->start();
    else
        m_globalEventMonitor->stop();
}

void HotKeyController::registerHotKey(const QString &name)
{
    const std::optional<ShortcutText::Shortcut> shortcut = ShortcutText::stored(m_settings, name);
    if (!shortcut) {
        m_hotKeys->removeShortcut(name);
        return;
    }
    const HotKeys::Registration registration =
        m_hotKeys->setShortcut(name, HotKeys::Shortcut{shortcut->carbonKeyCode, shortcut->carbonModifiers});
    switch (registration) {
    case HotKeys::Registration::Registered:
        qCDebug(lcApp) << "Shortcut of" << name << "registered:" << ShortcutText::text(*shortcut);
        break;
    case HotKeys::Registration::Unavailable:
        qCDebug(lcApp) << "No global shortcuts here; the shortcut of" << name << "is not registered";
        break;
    case HotKeys::Registration::UnknownKey:
        qCWarning(lcApp) << "No key on this keyboard for the shortcut of" << name;
        break;
    case HotKeys::Registration::Taken: {
        // Said once per attempt, so a taken shortcut is not silently dead.
        const QString shortcutText = ShortcutText::text(*shortcut);
        qCWarning(lcApp) << "The shortcut of" << name << "(" << shortcutText << ") is taken by another application";
        m_notifier->post(L(QStringLiteral("session_shortcut_taken_title")),
                         L(QStringLiteral("session_shortcut_taken_body")).arg(shortcutText, actionName(name)));
        break;
    }
    }
}
