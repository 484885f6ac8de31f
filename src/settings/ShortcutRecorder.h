#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ShortcutSettings;

// Records the global shortcut of one name (ShortcutText's "toggleRecording"
// or "toggleAgentMode"): a click starts recording, the next chord of a key
// with Ctrl, Alt or Super (Shift may join them) is stored under
// "shortcut_<name>" as the hot keys read it, and the hot keys take it at
// once. Escape alone, a click elsewhere or leaving the window cancels.
//
// While it records, the window holds the keyboard: chords that the hot keys
// or the window manager grab would otherwise never reach the field. The
// shortcuts are read and stored in the settings it is given; without them
// it shows nothing and does not record.
class ShortcutRecorder : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString shortcutName READ shortcutName WRITE setShortcutName NOTIFY shortcutNameChanged)
    Q_PROPERTY(ShortcutSettings *shortcuts READ shortcuts WRITE setShortcuts NOTIFY shortcutsChanged)
    // The stored chord in Linux notation ("Alt+Space"), else the name's default.
    Q_PROPERTY(QString shortcutText READ shortcutText NOTIFY shortcutTextChanged)
    Q_PROPERTY(bool recording READ isRecording NOTIFY recordingChanged)
    // What the field shows: the chord, or while recording the modifiers held
    // so far or an invitation to type.
    Q_PROPERTY(QString displayText READ displayText NOTIFY displayTextChanged)
    // Why the last chord was not taken; empty otherwise.
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)

public:
    explicit ShortcutRecorder(QQuickItem *parent = nullptr);
    ~ShortcutRecorder() override;

    QString shortcutName() const { return m_name; }
    void setShortcutName(const QString &name);
    // The settings outlive the recorder.
    ShortcutSettings *shortcuts() const { return m_shortcuts; }
    void setShortcuts(ShortcutSettings *shortcuts);
    QString shortcutText() const;
    bool isRecording() const { return m_recording; }
    QString displayText() const;
    QString problem() const { return m_problem; }

    Q_INVOKABLE void startRecording();
    Q_INVOKABLE void cancelRecording();

    // One key press while recording, as the key event gives it: the Qt key,
    // its modifiers and the X keycode (0 when unknown). True when the press
    // was for the recorder (it always is while recording).
    bool handleKeyPress(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode);
    // A modifier let go: the field shows what is still held.
    void handleKeyRelease(Qt::KeyboardModifiers modifiers);

    // The portable modifier bits of Qt's modifiers.
    static int portableModifiers(Qt::KeyboardModifiers modifiers);
    // The portable key code of a press: the X key when Qt runs on X11, else
    // the Qt key. None for a key the stored shortcuts cannot name.
    static std::optional<int> portableKeyCode(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode);

signals:
    void shortcutNameChanged();
    void shortcutsChanged();
    void shortcutTextChanged();
    void recordingChanged();
    void displayTextChanged();
    void problemChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void setRecording(bool recording);
    void setProblem(const QString &problem);
    void setHeld(Qt::KeyboardModifiers modifiers);
    void grabKeyboard(bool grab);

    QString m_name;
    QPointer<ShortcutSettings> m_shortcuts;
    bool m_recording = false;
    QString m_problem;
    Qt::KeyboardModifiers m_held;
    QPointer<QQuickWindow> m_grabbingWindow;
};
