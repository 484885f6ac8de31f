#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class Launcher;

// What Tarnel may do on the user's behalf, and the one place where the user
// grants it. The calendar and the address book are Tarnel's own consents,
// kept as status numbers in the settings ("calendar_access_status",
// "contacts_access_status") and asked for in a dialog of our own that says
// what Tarnel will read and write and where. The microphone counts as
// authorised when an audio input exists; synthetic key presses when the
// session lets us send them (an X11 session with XTEST).
//
// Statuses are read afresh at each call. A consent answered through this
// object is announced with consentChanged(), so that what shows a status
// can show the new one. Main thread only.
class Permissions : public QObject
{
    Q_OBJECT
public:
    // The statuses of a consent; the address book knows only 0 to 3.
    static constexpr int notDetermined = 0;
    static constexpr int restricted = 1;
    static constexpr int denied = 2;
    static constexpr int granted = 3; // the calendar's full access
    static constexpr int writeOnly = 4; // the calendar's adding-only access

    static constexpr const char *calendarStatusKey = "calendar_access_status";
    static constexpr const char *contactsStatusKey = "contacts_access_status";

    enum class Consent { Calendar, Contacts };
    Q_ENUM(Consent)
    // Where the user changes a permission: the desktop's sound settings for
    // the microphone, an explanation for synthetic keys, our consent dialog
    // for the calendar and the address book.
    enum class Pane { Microphone, Accessibility, Calendars, Contacts };

    virtual ~Permissions() = default;

    virtual int calendarStatus() const = 0;
    virtual int contactsStatus() const = 0;
    virtual bool microphoneAuthorized() const = 0;
    virtual bool accessibilityTrusted() const = 0;

    // Asks the user in the consent dialog and returns the status in force
    // afterwards: granted or denied once answered, the former status when
    // the dialog was closed without an answer.
    virtual QCoro::Task<int> requestCalendarAccess() = 0;
    virtual QCoro::Task<int> requestContactsAccess() = 0;

    // Whether the pane can be opened here (the microphone's needs a sound
    // settings application).
    virtual bool canOpenPane(Pane pane) const = 0;
    virtual void openPane(Pane pane) = 0;

signals:
    // The user granted or refused `consent`; its status may have changed.
    void consentChanged(Permissions::Consent consent);
    // The audio inputs changed (or were first found): microphoneAuthorized()
    // may answer otherwise.
    void microphoneChanged();
};

// Asks the user for a consent, or explains what they can do about one.
class ConsentPrompt
{
public:
    enum class Answer { Allowed, Refused, Dismissed };

    virtual ~ConsentPrompt() = default;
    virtual QCoro::Task<Answer> ask(Permissions::Consent consent) = 0;
    // Why automatic paste is unavailable and how to get it (a session on
    // X11); nothing to answer.
    virtual void explainAccessibility() = 0;
};

// The desktop's: consents in the settings, the dialog of `prompt`, the
// microphone from the audio server's inputs, synthetic keys from KeySynth.
class DesktopPermissions final : public Permissions
{
public:
    // Sound settings of the common desktops, tried in this order.
    static const QStringList soundSettingsApplications;

    struct Parts
    {
        std::function<int(const char *key)> readStatus;
        std::function<void(const char *key, int status)> writeStatus;
        std::function<bool()> hasAudioInput;
        ConsentPrompt *prompt = nullptr;
        Launcher *launcher = nullptr; // opens the sound settings; none opens when null
        std::function<bool()> isTrusted; // empty: KeySynth::isTrusted
    };

    explicit DesktopPermissions(Parts parts);

    int calendarStatus() const override;
    int contactsStatus() const override;
    bool microphoneAuthorized() const override;
    bool accessibilityTrusted() const override;
    QCoro::Task<int> requestCalendarAccess() override;
    QCoro::Task<int> requestContactsAccess() override;
    bool canOpenPane(Pane pane) const override;
    void openPane(Pane pane) override;

private:
    QCoro::Task<int> request(Consent consent, const char *key);
    // The first sound settings application installed; empty when none is.
    static QString soundSettingsApplication();

    Parts m_parts;
};
