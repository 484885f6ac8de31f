#include "platform/desktop/DesktopEntry.h"
#include "FakeApplications.h"
#include "platform/desktop/Launcher.h"
#include "ScopedEnvironment.h"
#include "TestRegistry.h"

#include <QFile>
#include <QTest>

namespace {

const QString kPath = QStringLiteral("/apps/notes.desktop");

DesktopEntry entryWith(const QByteArray &lines)
{
    return *DesktopEntry::parse("[Desktop Entry]\nType=Application\n" + lines, kPath);
}

} // namespace

// Desktop entries: how their command lines are read, where they are found,
// and the launch itself, run for real without a shell.
class TstDesktopEntry : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QStringList>("command");

        QTest::newRow("plain") << QByteArray("Exec=notes --new-window") << QStringList{"notes", "--new-window"};
        QTest::newRow("file and link codes dropped")
            << QByteArray("Exec=notes %U --x %f") << QStringList{"notes", "--x"};
        QTest::newRow("code inside an argument dropped") << QByteArray("Exec=notes --open=%u") << QStringList{"notes", "--open="};
        QTest::newRow("quoted blanks") << QByteArray("Exec=\"/opt/My Notes/notes\" \"a  b\" c")
                                       << QStringList{"/opt/My Notes/notes", "a  b", "c"};
        // Two layers: the entry's own escapes (\\ → \), then the quoting's.
        QTest::newRow("escapes inside quotes") << QByteArray(R"(Exec=notes "say \\"hi\\"" "\\$HOME" "a\\\\b")")
                                               << QStringList{"notes", "say \"hi\"", "$HOME", "a\\b"};
        QTest::newRow("empty quotes") << QByteArray("Exec=notes \"\"") << QStringList{"notes", ""};
        QTest::newRow("percent") << QByteArray("Exec=notes 100%%") << QStringList{"notes", "100%"};
        QTest::newRow("name, file and icon")
            << QByteArray("Name=Notes\nIcon=notes-icon\nExec=notes %i --title=%c --from %k")
            << QStringList{"notes", "--icon", "notes-icon", "--title=Notes", "--from", kPath};
        QTest::newRow("icon code without icon") << QByteArray("Exec=notes %i") << QStringList{"notes"};
        QTest::newRow("shell characters are plain text")
            << QByteArray("Exec=notes ;rm $(x) |y >z 'q'") << QStringList{"notes", ";rm", "$(x)", "|y", ">z", "'q'"};
        QTest::newRow("unclosed quote") << QByteArray("Exec=notes \"a b") << QStringList{};
        QTest::newRow("no exec") << QByteArray("Name=Notes") << QStringList{};
        QTest::newRow("first of two keys") << QByteArray("Exec=notes\nExec=other") << QStringList{"notes"};
        QTest::newRow("other group ignored") << QByteArray("Exec=notes\n[Desktop Action new]\nExec=notes --new")
                                             << QStringList{"notes"};
    }

    void commandLine()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QStringList, command);
        QCOMPARE(entryWith(lines).commandLine(), command);
    }

    void notAnEntry_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("another group first") << QByteArray("[Desktop Action x]\nExec=a\n[Desktop Entry]\nExec=b\n");
        QTest::newRow("keys before the group") << QByteArray("Exec=a\n[Desktop Entry]\n");
    }

    void notAnEntry()
    {
        QFETCH(QByteArray, contents);
        QVERIFY(!DesktopEntry::parse(contents, kPath));
    }

    // Which copy of an entry counts, and whether it can be started.
    void findAndLaunchability_data()
    {
        QTest::addColumn<QByteArray>("user");   // the user's copy, if any
        QTest::addColumn<QByteArray>("system"); // the second system folder's copy, if any
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("exec");
        QTest::addColumn<bool>("launchable");

        const QByteArray app("[Desktop Entry]\nType=Application\nExec=sh -c true\n");
        QTest::newRow("system folder") << QByteArray() << app << true << "sh -c true" << true;
        QTest::newRow("user copy first")
            << QByteArray("[Desktop Entry]\nType=Application\nExec=true\n") << app << true << "true" << true;
        QTest::newRow("hidden by the user")
            << QByteArray("[Desktop Entry]\nType=Application\nHidden=true\n") << app << true << "" << false;
        QTest::newRow("try-exec missing")
            << QByteArray() << QByteArray("[Desktop Entry]\nType=Application\nTryExec=no-such-program-here\nExec=sh\n")
            << true << "sh" << false;
        QTest::newRow("program missing") << QByteArray()
                                         << QByteArray("[Desktop Entry]\nType=Application\nExec=/no/such/notes\n")
                                         << true << "/no/such/notes" << false;
        QTest::newRow("relative program path") << QByteArray()
                                               << QByteArray("[Desktop Entry]\nType=Application\nExec=bin/sh\n")
                                               << true << "bin/sh" << false;
        QTest::newRow("not an application")
            << QByteArray() << QByteArray("[Desktop Entry]\nType=Link\nExec=sh\n") << true << "sh" << false;
        QTest::newRow("nowhere") << QByteArray() << QByteArray() << false << "" << false;
    }

    void findAndLaunchability()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, system);
        QFETCH(bool, found);
        QFETCH(QString, exec);
        QFETCH(bool, launchable);

        FakeApplications apps;
        const QString id = QStringLiteral("org.example.Notes.desktop");
        if (!user.isEmpty())
            apps.install(id, user, FakeApplications::User);
        if (!system.isEmpty())
            apps.install(id, system, FakeApplications::OtherSystem);

        const std::optional<DesktopEntry> entry = DesktopEntry::find(id);
        QCOMPARE(entry.has_value(), found);
        if (entry) {
            QCOMPARE(entry->value(QStringLiteral("Exec")), exec);
            QCOMPARE(entry->isLaunchable(), launchable);
        }
    }

    void folders()
    {
        FakeApplications apps;
        ScopedEnvironment dirs("XDG_DATA_DIRS", QFile::encodeName(apps.base(FakeApplications::System))
                                                    + ":relative/share::" + QFile::encodeName(apps.base(FakeApplications::System)));
        QCOMPARE(DesktopEntry::applicationFolders(),
                 (QStringList{apps.base(FakeApplications::User) + "/applications",
                              apps.base(FakeApplications::System) + "/applications"}));
        QVERIFY(!DesktopEntry::find(QStringLiteral("../system/applications/x.desktop")));

        ScopedEnvironment home("XDG_DATA_HOME", std::nullopt);
        ScopedEnvironment none("XDG_DATA_DIRS", std::nullopt);
        QCOMPARE(DesktopEntry::applicationFolders(),
                 (QStringList{QDir::homePath() + "/.local/share/applications", "/usr/local/share/applications",
                              "/usr/share/applications"}));
    }

    // The first installed entry of the list starts, in its folder, with its
    // arguments exactly as written: nothing of them reaches a shell. The
    // start names the process and the window classes to expect of it.
    void launchesTheFirstInstalled()
    {
        FakeApplications apps;
        apps.install(QStringLiteral("hidden.desktop"), "[Desktop Entry]\nType=Application\nHidden=true\nExec=sh\n");
        apps.install(QStringLiteral("recorder.desktop"),
                     apps.recorderEntry(R"x("one two" ;echo "\\$(touch pwned)" 'x' %U)x")
                         + "StartupWMClass=RecorderWindow\n");
        apps.install(QStringLiteral("later.desktop"), apps.recorderEntry("later"));

        const std::optional<LaunchedApplication> launched = DesktopLauncher().openApplication(
            {QStringLiteral("absent.desktop"), QStringLiteral("hidden.desktop"), QStringLiteral("recorder.desktop"),
             QStringLiteral("later.desktop")});
        QVERIFY(launched);
        QVERIFY(launched->processId > 0);
        QCOMPARE(launched->windowClasses, (QStringList{"RecorderWindow", "record", "recorder"}));
        QTRY_VERIFY(apps.recorded());
        QCOMPARE(*apps.recorded(), (QStringList{apps.workFolder(), "one two", ";echo", "$(touch pwned)", "'x'"}));
        QVERIFY(!QFile::exists(apps.workFolder() + QStringLiteral("/pwned")));
    }

    void nothingToLaunch_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::newRow("none installed") << QByteArray();
        // An executable whose interpreter is missing: the start itself fails.
        QTest::newRow("start fails") << QByteArray("broken");
    }

    void nothingToLaunch()
    {
        QFETCH(QByteArray, entry);
        FakeApplications apps;
        if (!entry.isEmpty()) {
            const QString program = apps.workFolder() + QStringLiteral("/broken");
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/no/such/interpreter\n");
            file.close();
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            apps.install(QStringLiteral("notes.desktop"),
                         "[Desktop Entry]\nType=Application\nExec=" + QFile::encodeName(program) + "\n");
            QVERIFY(DesktopEntry::find(QStringLiteral("notes.desktop"))->isLaunchable());
        }
        QVERIFY(!DesktopLauncher().openApplication({QStringLiteral("notes.desktop")}));
    }
};

TARNEL_TEST(TstDesktopEntry)
#include "tst_desktopentry.moc"
