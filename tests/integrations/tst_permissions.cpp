/*
 * Tests the desktop permission layer by building it from injected parts. Lambdas read and write
 * statuses in a hash the test owns, a flag stands for audio input, and a fake consent prompt and a
 * recording launcher replace real dialogs and programs. init resets all of these and points the
 * XDG data folders at a fresh temporary directory, so application lookups see only the entries the
 * test installs; cleanup restores the environment. One test instead builds the application's own
 * layer over a settings file and the real audio device list.
 */
#include "FakePermissions.h"
#include "IntegrationsFixture.h"
#include "dictation/MicrophoneManager.h"
#include "integrations/page/AppPermissions.h"
#include "platform/audio/AudioDevices.h"
#include "ScopedEnvironment.h"
#include "TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Pane = Permissions::Pane;

// The desktop's consent layer over statuses held by the test.
class TstPermissions : public QObject
{
    Q_OBJECT

    QHash<QByteArray, int> m_statuses;
    // Holds the scripted answer plus counters of shown explanations and asked consents, which the
    // tests read back.
    FakeConsentPrompt m_dialog;
    // Records opened panes and started application lists instead of launching anything.
    RecordingLauncher m_launcher;
    bool m_hasInput = false;
    // Held by pointer so init can swap in a new empty directory for every test function.
    std::unique_ptr<QTemporaryDir> m_data;
    // Each ScopedEnvironment restores its variable when reset. cleanup resets them in the reverse
    // order of their creation.
    std::unique_ptr<ScopedEnvironment> m_dataHome;
    std::unique_ptr<ScopedEnvironment> m_dataDirs;

    // Every call builds a fresh DesktopPermissions over the same shared state, so a change the
    // test makes later to m_statuses or m_hasInput is seen by it. isTrusted is fixed to false.
    DesktopPermissions make()
    {
        DesktopPermissions::Parts parts;
        parts.readStatus = [this](const char *key) { return m_statuses.value(key); };
        parts.writeStatus = [this](const char *key, int status) { m_statuses.insert(key, status); };
        parts.hasAudioInput = [this] { return m_hasInput; };
        parts.prompt = &m_dialog;
        parts.launcher = &m_launcher;
        parts.isTrusted = [] { return false; };
        return DesktopPermissions(parts);
    }

    // An installed application of the test's own data folders.
    void install(const QString &desktopId)
    {
        // Writes a minimal desktop entry under applications/ of the data home that init set as
        // XDG_DATA_HOME.
        QDir(m_data->path()).mkpath(QStringLiteral("applications"));
        QFile file(m_data->filePath(QStringLiteral("applications/") + desktopId));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Sound\nExec=/bin/true\n");
    }

private slots:
    void init()
    {
        m_statuses.clear();
        m_dialog = FakeConsentPrompt();
        m_launcher.opened.clear();
        m_launcher.applications.clear();
        m_data = std::make_unique<QTemporaryDir>();
        // Only the test's folder: the machine's own sound settings stay out.
        m_dataHome = std::make_unique<ScopedEnvironment>("XDG_DATA_HOME", m_data->path().toUtf8());
        // XDG_DATA_DIRS points at a path that is never created, so no system-wide entries can be
        // found.
        m_dataDirs = std::make_unique<ScopedEnvironment>("XDG_DATA_DIRS", m_data->filePath(QStringLiteral("none")).toUtf8());
    }

    void cleanup()
    {
        m_dataDirs.reset();
        m_dataHome.reset();
    }

    // The same stored value goes under both keys, and the columns give what each getter reports.
    // 0, 2 and 3 pass through unchanged. 4 is kept for the calendar but read as 0 for contacts.
    // Unknown values such as 9 or -1 become 0.
    void statuses_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("calendar");
        QTest::addColumn<int>("contacts");
        QTest::newRow("never asked") << 0 << 0 << 0;
        QTest::newRow("granted") << 3 << 3 << 3;
        QTest::newRow("refused") << 2 << 2 << 2;
        QTest::newRow("adding only: the calendar's alone") << 4 << 4 << 0;
        QTest::newRow("no status at all") << 9 << 0 << 0;
        QTest::newRow("negative") << -1 << 0 << 0;
    }

    void statuses()
    {
        QFETCH(int, stored);
        QFETCH(int, calendar);
        QFETCH(int, contacts);
        m_statuses.insert(Permissions::calendarStatusKey, stored);
        m_statuses.insert(Permissions::contactsStatusKey, stored);
        DesktopPermissions permissions = make();
        QCOMPARE(permissions.calendarStatus(), calendar);
        QCOMPARE(permissions.contactsStatus(), contacts);
    }

    // The application's consent layer keeps the consents in the settings
    // it is given and finds the microphone in the given list of inputs.
    void applicationConsentsInItsOwnSettings()
    {
        QTemporaryDir folder;
        UserDefaults settings(folder.filePath(QStringLiteral("Tarnel.conf")));
        settings.setValue(QLatin1String(Permissions::calendarStatusKey), Permissions::granted);
        settings.setValue(QLatin1String(Permissions::contactsStatusKey), Permissions::denied);
        AudioDevices devices;
        MicrophoneManager microphones(&devices, &settings);
        const std::unique_ptr<Permissions> permissions = makeAppPermissions(settings, microphones, m_launcher);
        QSignalSpy found(permissions.get(), &Permissions::microphoneChanged);
        QCOMPARE(permissions->calendarStatus(), Permissions::granted);
        QCOMPARE(permissions->contactsStatus(), Permissions::denied);
        // The test session's virtual microphone, found after the list was
        // made, and said so.
        QTRY_VERIFY(permissions->microphoneAuthorized());
        // At least one change signal fires, because the microphone appears only after
        // construction.
        QVERIFY(found.count() >= 1);
    }

    void microphoneIsAnInput()
    {
        DesktopPermissions permissions = make();
        // hasAudioInput is consulted on every call rather than cached, so flipping the flag
        // changes the very next answer.
        QVERIFY(!permissions.microphoneAuthorized());
        m_hasInput = true;
        QVERIFY(permissions.microphoneAuthorized());
    }

    // A refusal is remembered; a closed dialog leaves the status as it was.
    void requests()
    {
        // Dismissed after Refused leaves denied in place. The hash then shows that both outcomes
        // were written through writeStatus.
        DesktopPermissions permissions = make();
        m_dialog.answer = ConsentPrompt::Answer::Refused;
        QCOMPARE(QCoro::waitFor(permissions.requestContactsAccess()), Permissions::denied);
        m_dialog.answer = ConsentPrompt::Answer::Dismissed;
        QCOMPARE(QCoro::waitFor(permissions.requestContactsAccess()), Permissions::denied);
        m_dialog.answer = ConsentPrompt::Answer::Allowed;
        QCOMPARE(QCoro::waitFor(permissions.requestCalendarAccess()), Permissions::granted);
        QCOMPARE(m_statuses.value(Permissions::contactsStatusKey), Permissions::denied);
        QCOMPARE(m_statuses.value(Permissions::calendarStatusKey), Permissions::granted);
    }

    void panes()
    {
        DesktopPermissions permissions = make();
        // With no sound settings application installed, the microphone pane cannot be opened and
        // openPane does nothing.
        QVERIFY(!permissions.canOpenPane(Pane::Microphone));
        permissions.openPane(Pane::Microphone);
        QVERIFY(m_launcher.opened.isEmpty());

        // The accessibility pane only shows the prompt's explanation once. The contacts pane asks
        // for contact consent, and with the prompt's default answer the stored status becomes
        // granted.
        permissions.openPane(Pane::Accessibility);
        QCOMPARE(m_dialog.explanations, 1);
        permissions.openPane(Pane::Contacts);
        QCOMPARE(m_dialog.asked, QList<Permissions::Consent>{Permissions::Consent::Contacts});
        QCOMPARE(m_statuses.value(Permissions::contactsStatusKey), Permissions::granted);
    }

    // The first sound settings application found is started.
    void soundSettings()
    {
        install(QStringLiteral("gnome-sound-panel.desktop"));
        install(QStringLiteral("kcm_pulseaudio.desktop"));
        DesktopPermissions permissions = make();
        QVERIFY(permissions.canOpenPane(Pane::Microphone));
        permissions.openPane(Pane::Microphone);
        // Both entries exist, but only gnome-sound-panel.desktop is started, alone in its list.
        QCOMPARE(m_launcher.applications, QList<QStringList>{{QStringLiteral("gnome-sound-panel.desktop")}});
    }
};

TARNEL_TEST(TstPermissions)
#include "tst_permissions.moc"
