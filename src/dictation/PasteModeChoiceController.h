#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class CompositorWatch;
class QQmlEngine;
class UserDefaults;
class QQuickWindow;

// Asks once how dictated texts are to be pasted from then on: straight into
// the window that was in front ("Auto-paste"), or through the paste-target
// chooser ("Choose the app"). The panel stores the answer, closes and hands
// the answer to the caller. It has no time limit; it stays until an option
// is chosen or close() is called. A new panel is built at every show.
//
// Main thread only: show() and close() take effect before they return.
class PasteModeChoiceController : public QObject
{
    Q_OBJECT
public:
    static constexpr QSize kPanelSize{370, 420};
    // Both written at every choice, before the caller hears of it; nothing
    // else writes them.
    static inline const QString kHasChosenPasteMode = QStringLiteral("has_chosen_paste_mode");
    static inline const QString kPasteModeDirect = QStringLiteral("paste_mode_direct");

    // Gets true for Auto-paste, false for Choose the app.
    using ChoiceCallback = std::function<void(bool direct)>;

    // The panels are made from `engine` (its own one when null) and follow
    // `compositor`; the choice is stored in `settings`.
    PasteModeChoiceController(UserDefaults &settings, CompositorWatch &compositor, QQmlEngine *engine = nullptr,
                              QObject *parent = nullptr);
    ~PasteModeChoiceController() override;

    // Opens a new panel whose answer goes to `onChoice`. A panel still up is
    // dropped with its callback, which is then never called. Without a main
    // screen nothing opens and `onChoice` is never called.
    virtual void show(ChoiceCallback onChoice);
    // Takes the panel away without an answer: nothing is stored and no
    // callback runs.
    virtual void close();
    // Builds the panel for `onChoice` (main thread), dropping the one before.
    virtual void makeWindow(ChoiceCallback onChoice);

    // The panel while it asks; null otherwise.
    QQuickWindow *window() const;

private slots:
    void choose(bool direct);

private:
    void doShow(ChoiceCallback onChoice);
    void doClose();
    void dropWindow();

    UserDefaults &m_settings;
    CompositorWatch &m_compositor;
    QPointer<QQmlEngine> m_engine;
    std::unique_ptr<QQmlEngine> m_ownEngine;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickWindow> m_answeredWindow; // answered, deleted once its click is over
    ChoiceCallback m_onChoice; // the callback of the panel in m_window
    bool m_answered = false;   // the panel in m_window was answered
};
