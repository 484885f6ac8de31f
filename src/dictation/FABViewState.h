#pragma once

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include <QWindow>

class UserDefaults;

// The state of one floating-button view that is not the button's own:
// hovering, dragging the window, the texts of the hints and of the stop
// capsule, and what a click does. A new layout makes a new one, so hovering
// and dragging start afresh. Main thread only.
class FABViewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the floating button's controller")
    Q_PROPERTY(bool isHovering READ isHovering WRITE setHovering NOTIFY isHoveringChanged)
    Q_PROPERTY(bool isDragging READ isDragging NOTIFY isDraggingChanged)
    Q_PROPERTY(double buttonSize READ buttonSize CONSTANT)
    Q_PROPERTY(QString switchHint READ switchHint NOTIFY textsChanged)
    Q_PROPERTY(QString talkHint READ talkHint NOTIFY textsChanged)
    Q_PROPERTY(QString stopLabel READ stopLabel NOTIFY textsChanged)
public:
    // A press that moves less than this far is a click.
    static constexpr double kDragThreshold = 5;

    struct Actions
    {
        std::function<void()> tap;      // the button or the stop capsule was clicked
        std::function<void()> settings; // the gear was clicked
        std::function<void()> menu;     // the button was right-clicked
    };

    // The shortcuts shown and the place a drag stores are those of `settings`.
    FABViewState(UserDefaults &settings, double buttonSize, Actions actions, QObject *parent = nullptr);

    // The window the view lives in, which a drag moves.
    void setWindow(QWindow *window) { m_window = window; }
    // Where the pointer is on the screen; the real pointer unless replaced.
    void setPointerSource(std::function<QPoint()> source) { m_pointer = std::move(source); }

    bool isHovering() const { return m_isHovering; }
    void setHovering(bool hovering);
    bool isDragging() const { return m_isDragging; }
    double buttonSize() const { return m_buttonSize; }
    QString switchHint() const { return m_switchHint; }
    QString talkHint() const { return m_talkHint; }
    QString stopLabel() const { return m_stopLabel; }

    // The press on the button moved `translation` since it went down.
    Q_INVOKABLE void dragChanged(QPointF translation);
    // The press ended: a click unless it became a drag, which stores where
    // the window now is.
    Q_INVOKABLE void dragEnded();
    // The press was taken away (say by a grab elsewhere): a drag under way
    // ends where it is; no click.
    Q_INVOKABLE void dragCancelled();
    Q_INVOKABLE void stopTapped();
    Q_INVOKABLE void settingsTapped();
    Q_INVOKABLE void menuRequested();

signals:
    void isHoveringChanged();
    void isDraggingChanged();
    void textsChanged();

private:
    void refreshTexts();
    void setDragging(bool dragging);
    void storeWindowPosition();

    UserDefaults &m_settings;
    double m_buttonSize;
    Actions m_actions;
    QPointer<QWindow> m_window;
    std::function<QPoint()> m_pointer;
    bool m_isHovering = false;
    bool m_isDragging = false;
    QPoint m_dragStartWindowOrigin;
    QPoint m_dragStartMouseLocation;
    QString m_switchHint;
    QString m_talkHint;
    QString m_stopLabel;
};
