#include "LockedKeyring.h"
#include "platform/desktop/LibsecretStore.h"
#include "PrivateXServer.h"
#include "TestRegistry.h"

#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace std::chrono_literals;

// The unlock prompt of a locked keyring waits for the person in front of it,
// not for the machine: a password typed after the service's time-out still
// unlocks the item. Each row runs in a child with a bus and a keyring of its
// own, whose prompter shows on its private X server and holds its keyboard.
namespace {

const QString kService = QStringLiteral("com.merrow.tarnel.tests.keyringprompt");
const QString kAccount = QStringLiteral("prompt_test_account");
const char kChild[] = "TARNEL_KEYRING_PROMPT_CHILD";

enum class Answer { Password, Dismissal, None, Quit };

} // namespace

Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(SecretStore::ReadStatus)

class TstKeyringPrompt : public QObject
{
    Q_OBJECT

private slots:
    void readWaitsForThePrompt_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("promptTimeoutMs");
        QTest::addColumn<SecretStore::ReadStatus>("status");
        const int unbounded = int(LibsecretStore::promptTimeout.count());
        QTest::newRow("password typed after 8 s") << Answer::Password << unbounded << SecretStore::ReadStatus::Found;
        QTest::newRow("dismissed after 8 s") << Answer::Dismissal << unbounded << SecretStore::ReadStatus::Locked;
        // Given up: the keyring answered, and stays locked.
        QTest::newRow("left unanswered") << Answer::None << 3000 << SecretStore::ReadStatus::Locked;
        // A quit does not wait for the person.
        QTest::newRow("app quits after 8 s") << Answer::Quit << unbounded << SecretStore::ReadStatus::Locked;
    }

    void readWaitsForThePrompt()
    {
        QFETCH(Answer, answer);
        QFETCH(int, promptTimeoutMs);
        QFETCH(SecretStore::ReadStatus, status);
        if (!qEnvironmentVariableIsSet(kChild)) {
            runInChild();
            return;
        }

        LockedKeyring keyring;
        keyring.start();
        if (QTest::currentTestFailed())
            return;
        // Shorter than the 8 s the user takes: only the prompt's own bound
        // lets the answer in.
        LibsecretStore store(kService, 2s, std::chrono::milliseconds(promptTimeoutMs));
        QVERIFY(store.write(kAccount, "sk-behind-the-prompt"));
        keyring.lock();
        if (QTest::currentTestFailed())
            return;

        SecretStore::ReadResult result;
        std::unique_ptr<QThread> reader(QThread::create([&] { result = store.readItem(kAccount); }));
        // However the row ends, the read has stopped writing into it.
        const auto readEnded = qScopeGuard([&] {
            store.endPrompts();
            reader->wait();
        });
        reader->start();
        // The person answers once the prompt is on screen, however late the
        // prompter shows it.
        switch (answer) {
        case Answer::Password:
            QVERIFY2(LockedKeyring::awaitAnswerTime(), "the unlock prompt did not show");
            QVERIFY(LockedKeyring::typePassword());
            break;
        case Answer::Dismissal:
            QVERIFY2(LockedKeyring::awaitAnswerTime(), "the unlock prompt did not show");
            QVERIFY(LockedKeyring::dismiss());
            break;
        case Answer::None:
            break;
        case Answer::Quit:
            QVERIFY2(LockedKeyring::awaitAnswerTime(), "the unlock prompt did not show");
            store.endPrompts();
            break;
        }
        // Well before the prompt's two minutes: a quit ends the wait at once.
        QVERIFY2(QTest::qWaitFor([&reader] { return reader->isFinished(); }, 40000), "the read did not end");
        QCOMPARE(result.status, status);
        if (status == SecretStore::ReadStatus::Found)
            QCOMPARE(result.value, QByteArray("sk-behind-the-prompt"));
    }

private:
    void runInChild()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QDir(home.path()).mkdir(QStringLiteral("run"));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChild), QStringLiteral("1"));
        // In this class's group, the child starts an X server and a bus of
        // its own, where its keyring's prompter shows.
        environment.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));

        const QString function = QString::fromLatin1(QTest::currentTestFunction());
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("-class"), QStringLiteral("TstKeyringPrompt"),
                     function + u':' + QString::fromLatin1(QTest::currentDataTag())});
        if (!child.waitForFinished(90000)) {
            child.kill();
            child.waitForFinished();
            QFAIL(QByteArray("the child did not finish: " + child.readAll()).constData());
        }
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                     && output.contains("PASS   : TstKeyringPrompt::" + function.toUtf8() + '('),
                 output.constData());
    }
};

TARNEL_TEST_IN_GROUP(TstKeyringPrompt, kPrivateDesktopGroup)
#include "tst_keyringprompt.moc"
