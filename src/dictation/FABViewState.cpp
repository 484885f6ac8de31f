/*
 * Turns the view's presses, hovers and clicks into window moves, stored window positions and calls
 * to the controller's actions, and keeps the hint texts in step with the shortcut and language
 * settings. A press counts as a drag only once it has moved kDragThreshold away. When the press
 * ends, dragEnded either stores where the window now is or reports a tap, never both.
 */
#include "dictation/FABViewState.h"

#include "dictation/FABLayout.h"
#include "core/Localization.h"
#include "core/ShortcutText.h"
#include "core/UserDefaults.h"

#include <QCursor>
#include <QWindow>

#include <cmath>

FABViewState::FABViewState(UserDefaults &settings, double buttonSize, Actions actions, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_buttonSize(buttonSize)
    , m_actions(std::move(actions))
    , m_pointer([] { return QCursor::pos(); })
{
    // The texts are filled before any settings change can arrive, so the three text properties
    // hold values from the start.
    refreshTexts();
    // The shortcuts and the language may change in the settings while the
    // view is up.
    connect(&m_settings, &UserDefaults::valueChanged, this, [this](const QString &key) {
        // Only keys that start with the shortcut prefix, or the language key, touch the texts; any
        // other key is ignored.
        if (key.startsWith(ShortcutText::kDefaultsPrefix) || key == QLatin1String("app_language"))
            refreshTexts();
    });
}

void FABViewState::setHovering(bool hovering)
{
    if (m_isHovering == hovering)
        return;
    m_isHovering = hovering;
    emit isHoveringChanged();
}

void FABViewState::dragChanged(QPointF translation)
{
    if (!m_isDragging) {
        // Measured as a straight line: a translation of (3, 4) is 5 away and starts a drag, while
        // (3, 3) is about 4.24 away, stays a click and leaves the window where it is.
        if (std::hypot(translation.x(), translation.y()) < kDragThreshold)
            return;
        // Start from where things are now, so the window does not jump by
        // the distance already moved.
        setDragging(true);
        // From here on the window follows the pointer's own moves rather than `translation`. For
        // example, if the pointer starts at (100, 100) with the window at (40, 60), a pointer at
        // (130, 90) puts the window at (70, 50).
        m_dragStartMouseLocation = m_pointer();
        // Without a window the state still turns to dragging, but nothing moves and the window
        // origin stays whatever it was before.
        if (m_window)
            m_dragStartWindowOrigin = m_window->position();
    }
    if (m_window)
        m_window->setPosition(m_dragStartWindowOrigin + (m_pointer() - m_dragStartMouseLocation));
}

void FABViewState::dragEnded()
{
    // Read before setDragging clears it, since that value alone decides between a stored position
    // and a tap.
    const bool wasDragging = m_isDragging;
    setDragging(false);
    if (wasDragging)
        storeWindowPosition();
    else if (m_actions.tap)
        m_actions.tap();
}

void FABViewState::dragCancelled()
{
    const bool wasDragging = m_isDragging;
    setDragging(false);
    if (wasDragging)
        storeWindowPosition();
}

void FABViewState::storeWindowPosition()
{
    if (!m_window)
        return;
    // The position is written as doubles, and the layout is marked custom so that these
    // coordinates are the ones that apply.
    UserDefaults &defaults = m_settings;
    const QPoint origin = m_window->position();
    defaults.setValue(QStringLiteral("fab_custom_x"), double(origin.x()));
    defaults.setValue(QStringLiteral("fab_custom_y"), double(origin.y()));
    defaults.setValue(QStringLiteral("fab_position"), FABLayout::kCustom);
}

void FABViewState::stopTapped()
{
    // The stop capsule runs the same action as a click on the button.
    if (m_actions.tap)
        m_actions.tap();
}

void FABViewState::settingsTapped()
{
    if (m_actions.settings)
        m_actions.settings();
}

void FABViewState::menuRequested()
{
    if (m_actions.menu)
        m_actions.menu();
}

void FABViewState::setDragging(bool dragging)
{
    if (m_isDragging == dragging)
        return;
    m_isDragging = dragging;
    emit isDraggingChanged();
}

void FABViewState::refreshTexts()
{
    const QString recording = ShortcutText::textFor(m_settings, ShortcutText::kToggleRecording);
    // Each hint is a localized label, then " : ", then the shortcut's text, while the stop label
    // is the bare recording shortcut. One textsChanged signal covers all three.
    m_switchHint = L(QStringLiteral("fab_switch")) + QStringLiteral(" : ")
                 + ShortcutText::textFor(m_settings, ShortcutText::kToggleAgentMode);
    m_talkHint = L(QStringLiteral("fab_talk")) + QStringLiteral(" : ") + recording;
    m_stopLabel = recording;
    emit textsChanged();
}
