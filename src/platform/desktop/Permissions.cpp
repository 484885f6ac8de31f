/*
 * Answers the desktop's permission questions through injected Parts, reading each consent status
 * afresh through readStatus. Calendar and contacts requests go through the ConsentPrompt dialog,
 * which stores the answer with writeStatus and announces it with consentChanged. The microphone
 * pane starts the first launchable sound settings application through the Launcher. The
 * accessibility pane shows the prompt's explanation.
 */
#include "platform/desktop/Permissions.h"

#include "platform/desktop/DesktopEntry.h"
#include "platform/x11/KeySynth.h"
#include "platform/desktop/Launcher.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcPermissions, "tarnel.permissions", QtInfoMsg)

// A number that is no status of this consent (an edited settings file)
// counts as never asked.
int validStatus(int status, int highest)
{
    // For example, the calendar allows 0 to 4, so -1 or 5 read as 0; contacts allow 0 to 3, so a
    // stored 4 reads as not determined.
    return status >= Permissions::notDetermined && status <= highest ? status : Permissions::notDetermined;
}

} // namespace

// Order matters: soundSettingsApplication returns the first entry that is found and launchable.
const QStringList DesktopPermissions::soundSettingsApplications = {
    QStringLiteral("org.pulseaudio.pavucontrol.desktop"),
    QStringLiteral("pavucontrol.desktop"),
    QStringLiteral("gnome-sound-panel.desktop"),
    QStringLiteral("kcm_pulseaudio.desktop"),
    QStringLiteral("pavucontrol-qt.desktop"),
};

DesktopPermissions::DesktopPermissions(Parts parts)
    : m_parts(std::move(parts))
{
}

int DesktopPermissions::calendarStatus() const
{
    return validStatus(m_parts.readStatus(calendarStatusKey), writeOnly);
}

int DesktopPermissions::contactsStatus() const
{
    return validStatus(m_parts.readStatus(contactsStatusKey), granted);
}

bool DesktopPermissions::microphoneAuthorized() const
{
    // An unset hasAudioInput counts as having no microphone.
    return m_parts.hasAudioInput && m_parts.hasAudioInput();
}

bool DesktopPermissions::accessibilityTrusted() const
{
    return m_parts.isTrusted ? m_parts.isTrusted() : KeySynth::isTrusted();
}

QCoro::Task<int> DesktopPermissions::requestCalendarAccess()
{
    return request(Consent::Calendar, calendarStatusKey);
}

QCoro::Task<int> DesktopPermissions::requestContactsAccess()
{
    return request(Consent::Contacts, contactsStatusKey);
}

// Without a prompt nothing is asked and the stored status comes back. A dismissed dialog writes
// and emits nothing; an answer is written as granted or denied before consentChanged.
QCoro::Task<int> DesktopPermissions::request(Consent consent, const char *key)
{
    const char *name = consent == Consent::Calendar ? "calendar" : "contacts";
    if (!m_parts.prompt)
        co_return consent == Consent::Calendar ? calendarStatus() : contactsStatus();
    qCInfo(lcPermissions) << "Asking for the" << name << "consent";
    const ConsentPrompt::Answer answer = co_await m_parts.prompt->ask(consent);
    if (answer == ConsentPrompt::Answer::Dismissed) {
        qCInfo(lcPermissions) << "The" << name << "consent dialog was closed without an answer";
    } else {
        const bool allowed = answer == ConsentPrompt::Answer::Allowed;
        qCInfo(lcPermissions) << "The" << name << "consent was" << (allowed ? "granted" : "refused");
        m_parts.writeStatus(key, allowed ? granted : denied);
        emit consentChanged(consent);
    }
    // The status is read back through readStatus and checked again, not taken from the answer, so
    // a write that did not hold returns the former status.
    co_return consent == Consent::Calendar ? calendarStatus() : contactsStatus();
}

QString DesktopPermissions::soundSettingsApplication()
{
    // Desktop entries are searched again on each call, so canOpenPane and openPane each search.
    for (const QString &id : soundSettingsApplications) {
        const std::optional<DesktopEntry> entry = DesktopEntry::find(id);
        if (entry && entry->isLaunchable())
            return id;
    }
    return {};
}

bool DesktopPermissions::canOpenPane(Pane pane) const
{
    if (pane == Pane::Microphone)
        return !soundSettingsApplication().isEmpty();
    // The accessibility, calendar and contacts panes need only a prompt.
    return m_parts.prompt != nullptr;
}

void DesktopPermissions::openPane(Pane pane)
{
    switch (pane) {
    case Pane::Microphone: {
        const QString id = soundSettingsApplication();
        if (id.isEmpty()) {
            qCInfo(lcPermissions) << "No sound settings application is installed";
            return;
        }
        if (!m_parts.launcher) {
            qCWarning(lcPermissions) << "No launcher to start" << id;
            return;
        }
        if (!m_parts.launcher->openApplication({id}))
            qCWarning(lcPermissions) << "Could not start" << id;
        return;
    }
    case Pane::Accessibility:
        if (m_parts.prompt)
            m_parts.prompt->explainAccessibility();
        return;
    case Pane::Calendars:
    case Pane::Contacts: {
        // The answer lands in the settings; whoever shows the status reads
        // it again (the diagnostics on their next run).
        const Consent consent = pane == Pane::Calendars ? Consent::Calendar : Consent::Contacts;
        // The request task is not awaited here; its outcome reaches others only through the
        // settings and consentChanged.
        QCoro::Task<int> asking = consent == Consent::Calendar ? requestCalendarAccess() : requestContactsAccess();
        Q_UNUSED(asking);
        return;
    }
    }
}
