#include "settings/ShortcutRecorder.h"

#include "platform/x11/HotKeys.h"
#include "core/Localization.h"
#include "platform/x11/PortableKeys.h"
#include "settings/SettingsLog.h"
#include "settings/ShortcutSettings.h"
#include "core/ShortcutText.h"
#include "core/UserDefaults.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace {

// Keys that only change the next one: they never end a recording.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

// The other of the two shortcuts the app answers; empty for any other name.
QString otherName(const QString &name)
{
    if (name == ShortcutText::kToggleRecording)
        return ShortcutText::kToggleAgentMode;
    if (name == ShortcutText::kToggleAgentMode)
        return ShortcutText::kToggleRecording;
    return {};
}

// What the hot keys answer for `name`: the stored chord, else its default.
std::optional<ShortcutText::Shortcut> inForce(UserDefaults &settings, const QString &name)
{
    if (const auto stored = ShortcutText::stored(settings, name))
        return stored;
    return ShortcutText::defaultShortcut(name);
}

// Shift alone does not make a chord: Shift+A is typing a capital.
constexpr int kChordModifiers = ShortcutText::kControl | ShortcutText::kOption | ShortcutText::kCommand;

} // namespace

ShortcutRecorder::ShortcutRecorder(QQuickItem *parent)
    : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setActiveFocusOnTab(true);
    setFlag(ItemIsFocusScope, false);
}

ShortcutRecorder::~ShortcutRecorder()
{
    grabKeyboard(false);
}

void ShortcutRecorder::setShortcutName(const QString &name)
{
    if (name == m_name)
        return;
    cancelRecording();
    m_name = name;
    emit shortcutNameChanged();
    emit shortcutTextChanged();
    emit displayTextChanged();
}

void ShortcutRecorder::setShortcuts(ShortcutSettings *shortcuts)
{
    if (shortcuts == m_shortcuts)
        return;
    cancelRecording();
    if (m_shortcuts)
        disconnect(m_shortcuts, nullptr, this, nullptr);
    m_shortcuts = shortcuts;
    if (m_shortcuts) {
        connect(m_shortcuts, &ShortcutSettings::changed, this, [this](const QString &name) {
            if (!m_name.isEmpty() && name == m_name) {
                emit shortcutTextChanged();
                emit displayTextChanged();
            }
        });
    }
    emit shortcutsChanged();
    emit shortcutTextChanged();
    emit displayTextChanged();
}

QString ShortcutRecorder::shortcutText() const
{
    if (m_name.isEmpty() || !m_shortcuts)
        return QString();
    return ShortcutText::textFor(m_shortcuts->settings(), m_name);
}

QString ShortcutRecorder::displayText() const
{
    if (!m_recording)
        return shortcutText();
    const int held = portableModifiers(m_held);
    if (held == 0)
        return L(QStringLiteral("shortcut_recorder_waiting"));
    // The modifiers in the order the stored text uses, then room for the key.
    QString text = ShortcutText::text(ShortcutText::Shortcut{PortableKeys::kKeySpace, held});
    text.chop(ShortcutText::keyName(PortableKeys::kKeySpace).size());
    return text + QStringLiteral("…");
}

void ShortcutRecorder::startRecording()
{
    if (m_name.isEmpty() || !m_shortcuts)
        return;
    forceActiveFocus(Qt::MouseFocusReason);
    setProblem(QString());
    setHeld({});
    setRecording(true);
}

void ShortcutRecorder::cancelRecording()
{
    if (!m_recording)
        return;
    setProblem(QString());
    setHeld({});
    setRecording(false);
}

int ShortcutRecorder::portableModifiers(Qt::KeyboardModifiers modifiers)
{
    int bits = 0;
    if (modifiers & Qt::ControlModifier)
        bits |= ShortcutText::kControl;
    if (modifiers & Qt::AltModifier)
        bits |= ShortcutText::kOption;
    if (modifiers & Qt::ShiftModifier)
        bits |= ShortcutText::kShift;
    if (modifiers & Qt::MetaModifier)
        bits |= ShortcutText::kCommand;
    return bits;
}

std::optional<int> ShortcutRecorder::portableKeyCode(int qtKey, Qt::KeyboardModifiers modifiers,
                                                     quint32 nativeScanCode)
{
    // The key's place on the keyboard, as the hot keys will grab it again;
    // Qt's key depends on the modifiers held (Shift+1 comes as "!").
    if (nativeScanCode != 0) {
        if (const std::optional<int> code = HotKeys::keyCodeForX11Keycode(nativeScanCode))
            return code;
    }
    return PortableKeys::keyCodeForQtKey(qtKey | int(modifiers & Qt::KeypadModifier));
}

bool ShortcutRecorder::handleKeyPress(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode)
{
    if (!m_recording)
        return false;
    if (isModifierKey(qtKey)) {
        setHeld(modifiers);
        return true;
    }
    const int bits = portableModifiers(modifiers);
    if (qtKey == Qt::Key_Escape && bits == 0) {
        cancelRecording();
        return true;
    }
    if ((bits & kChordModifiers) == 0) {
        setProblem(L(QStringLiteral("shortcut_recorder_needs_modifier")));
        return true;
    }
    const std::optional<int> keyCode = portableKeyCode(qtKey, modifiers, nativeScanCode);
    if (!keyCode) {
        setProblem(L(QStringLiteral("shortcut_recorder_unusable_key")));
        return true;
    }
    const ShortcutText::Shortcut shortcut{*keyCode, bits};
    // One chord, one action: the hot keys cannot tell two names apart.
    const QString other = otherName(m_name);
    UserDefaults &settings = m_shortcuts->settings();
    if (!other.isEmpty() && inForce(settings, other) == shortcut) {
        setProblem(L(QStringLiteral("shortcut_recorder_taken"))
                       .arg(L(other == ShortcutText::kToggleRecording ? QStringLiteral("settings_dictation_shortcut")
                                                                     : QStringLiteral("settings_agent_shortcut"))));
        return true;
    }
    ShortcutText::store(settings, m_name, shortcut);
    qCInfo(lcSettings) << "Shortcut of" << m_name << "set to" << ShortcutText::text(shortcut);
    setProblem(QString());
    setHeld({});
    setRecording(false);
    return true;
}

void ShortcutRecorder::handleKeyRelease(Qt::KeyboardModifiers modifiers)
{
    if (m_recording)
        setHeld(modifiers);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent *event)
{
    if (!m_recording) {
        // The field opens from the keyboard too.
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            startRecording();
            event->accept();
            return;
        }
        event->ignore();
        return;
    }
    if (!event->isAutoRepeat())
        handleKeyPress(event->key(), event->modifiers(), event->nativeScanCode());
    event->accept();
}

void ShortcutRecorder::keyReleaseEvent(QKeyEvent *event)
{
    if (!m_recording) {
        event->ignore();
        return;
    }
    // A release reports the modifiers as they were before it.
    Qt::KeyboardModifiers held = event->modifiers();
    switch (event->key()) {
    case Qt::Key_Control:
        held &= ~Qt::ControlModifier;
        break;
    case Qt::Key_Shift:
        held &= ~Qt::ShiftModifier;
        break;
    case Qt::Key_Alt:
        held &= ~Qt::AltModifier;
        break;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        held &= ~Qt::MetaModifier;
        break;
    default:
        break;
    }
    handleKeyRelease(held);
    event->accept();
}

void ShortcutRecorder::mousePressEvent(QMouseEvent *event)
{
    if (!m_recording)
        startRecording();
    event->accept();
}

void ShortcutRecorder::focusOutEvent(QFocusEvent *event)
{
    cancelRecording();
    QQuickItem::focusOutEvent(event);
}

void ShortcutRecorder::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemSceneChange || (change == ItemVisibleHasChanged && !value.boolValue))
        cancelRecording();
    QQuickItem::itemChange(change, value);
}

void ShortcutRecorder::setRecording(bool recording)
{
    if (recording == m_recording)
        return;
    m_recording = recording;
    grabKeyboard(recording);
    emit recordingChanged();
    emit displayTextChanged();
}

void ShortcutRecorder::setProblem(const QString &problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit problemChanged();
}

void ShortcutRecorder::setHeld(Qt::KeyboardModifiers modifiers)
{
    modifiers &= Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;
    if (modifiers == m_held)
        return;
    m_held = modifiers;
    emit displayTextChanged();
}

void ShortcutRecorder::grabKeyboard(bool grab)
{
    if (grab && m_grabbingWindow.isNull() && window()) {
        if (window()->setKeyboardGrabEnabled(true))
            m_grabbingWindow = window();
        else
            qCInfo(lcSettings) << "The keyboard could not be held while recording a shortcut";
    } else if (!grab && !m_grabbingWindow.isNull()) {
        m_grabbingWindow->setKeyboardGrabEnabled(false);
        m_grabbingWindow = nullptr;
    }
}
