/*
 * Tests FABState on its own: how it picks the button's picture from its flags, and how refreshes
 * of the picture are announced. It also checks that the agent look is stored in the settings and
 * that an unchanged look leaves the settings file alone. The remaining tests cover the agent
 * state's text form and the round cropping of each picture. The settings live in a file inside a
 * temporary folder, and init() removes the agent-look key before each row.
 */
#include "dictation/AgentFABState.h"
#include "dictation/FABState.h"
#include "dictation/ImageCache.h"
#include "dictation/RoundImage.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(AgentFABState)

class TstFABState : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // Built after m_folder, which is declared first, so the temporary folder exists when the file
    // path is formed.
    UserDefaults m_settings{m_folder.filePath(QStringLiteral("Tarnel.conf"))};

private slots:
    void init()
    {
        m_settings.remove(QStringLiteral("fab_agent_mode"));
    }

    // First match wins, from the agent's running states down to idle.
    void imageTable_data()
    {
        QTest::addColumn<bool>("agentRunning");
        QTest::addColumn<AgentFABState>("agentState");
        QTest::addColumn<bool>("agentMode");
        QTest::addColumn<bool>("processing");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("image");
        using S = AgentFABState;
        // Rows from top to bottom turn on more of the flags, showing which flag wins when several
        // are set.
        QTest::newRow("idle") << false << S::Idle << false << false << false << false << "dictee_sleeping";
        QTest::newRow("recording") << false << S::Idle << false << false << false << true << "dictee_listening";
        QTest::newRow("processing") << false << S::Idle << false << true << false << false << "dictee_working";
        QTest::newRow("success") << false << S::Idle << false << false << true << false << "dictee_working";
        QTest::newRow("processing beats recording") << false << S::Idle << false << true << false << true << "dictee_working";
        // With the agent off, its Speaking state is ignored, and the agent look wins over
        // processing and recording.
        QTest::newRow("agent look, agent off") << false << S::Speaking << true << true << false << true << "agent_sleeping";
        QTest::newRow("agent idle") << true << S::Idle << false << false << false << false << "agent_sleeping";
        QTest::newRow("agent listening") << true << S::Listening << false << false << false << true << "agent_listening";
        QTest::newRow("agent processing") << true << S::Processing << false << true << false << false << "agent_processing";
        // A running agent that is speaking wins over every other flag.
        QTest::newRow("agent speaking whatever else") << true << S::Speaking << true << true << true << true << "agent_speaking";
    }

    void imageTable()
    {
        QFETCH(bool, agentRunning);
        QFETCH(AgentFABState, agentState);
        QFETCH(bool, agentMode);
        QFETCH(bool, processing);
        QFETCH(bool, success);
        QFETCH(bool, recording);
        QFETCH(QString, image);
        FABState state(m_settings);
        state.setAgentRunning(agentRunning);
        state.setAgentState(agentState);
        state.setAgentMode(agentMode);
        state.setProcessing(processing);
        state.setShowSuccess(success);
        state.setRecording(recording);
        // imageName() follows the flags at once; currentImage() is checked only after
        // updateImage().
        QCOMPARE(state.imageName(), image);
        state.updateImage();
        QCOMPARE(state.currentImage(), ImageCache(ImageCache::kApplicationFolder).image(image));
        QVERIFY(!state.currentImage().isEmpty());
    }

    // Missing pictures leave the button without one (a grey disc); every
    // refresh is announced, changed or not.
    void missingPicturesGiveNone()
    {
        ImageCache empty{QString()};
        FABState state(m_settings, &empty);
        QVERIFY(state.currentImage().isEmpty());
        // The spy starts after construction, so it counts only the two refreshes below; both are
        // announced though the picture stays the same.
        QSignalSpy changes(&state, &FABState::currentImageChanged);
        state.updateImage();
        state.updateImage();
        QCOMPARE(changes.count(), 2);
    }

    // The agent look survives restarts; every assignment is stored, even
    // one that changes nothing.
    void agentLookIsStored()
    {
        UserDefaults &defaults = m_settings;
        // A temporary FABState with nothing stored reads the look as off.
        QCOMPARE(FABState(m_settings).isAgentMode(), false);
        FABState state(m_settings);
        // Assigning the value that was already read still writes the key.
        state.setAgentMode(false);
        QVERIFY(defaults.contains(QStringLiteral("fab_agent_mode")));
        QCOMPARE(defaults.boolValue(QStringLiteral("fab_agent_mode")), false);
        state.setAgentMode(true);
        QCOMPARE(defaults.boolValue(QStringLiteral("fab_agent_mode")), true);
        FABState restarted(m_settings);
        QCOMPARE(restarted.isAgentMode(), true);
        // The stored look also sets the picture of the restarted state.
        QCOMPARE(restarted.imageName(), QStringLiteral("agent_sleeping"));
    }

    // Each dictation press assigns the look: one that is already stored
    // leaves the settings file alone (a write syncs it to disk, on the road
    // from the stop press to the text); a change is written.
    void unchangedLookLeavesTheFileAlone()
    {
        const QString file = m_folder.filePath(QStringLiteral("Tarnel.conf"));
        const QString otherName = m_folder.filePath(QStringLiteral("old-link"));
        FABState state(m_settings);
        state.setAgentMode(false);
        // Writes the file to disk before the link is made, so both names start on the same file.
        QVERIFY(m_settings.sync());
        QFile::remove(otherName);
        // A hard link keeps a second name on the file. When the file is written anew, the path
        // gets a new inode while the link keeps the old one, so sameFile() tells whether the file
        // was rewritten.
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(otherName).constData()) == 0);
        const auto sameFile = [&] {
            struct stat a {}, b {};
            return ::stat(QFile::encodeName(file).constData(), &a) == 0
                && ::stat(QFile::encodeName(otherName).constData(), &b) == 0 && a.st_ino == b.st_ino;
        };

        state.setAgentMode(false);
        // A second FABState assigning the same value must not rewrite the file either.
        FABState(m_settings).setAgentMode(false);
        QVERIFY(m_settings.sync());
        QVERIFY(sameFile());

        state.setAgentMode(true);
        QVERIFY(m_settings.sync());
        QVERIFY(!sameFile());
        // A fresh UserDefaults on the same path reads back the changed value.
        QCOMPARE(UserDefaults(file).boolValue(QStringLiteral("fab_agent_mode")), true);
    }

    void agentStateTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("known");
        QTest::addColumn<AgentFABState>("state");
        QTest::newRow("idle") << "idle" << true << AgentFABState::Idle;
        QTest::newRow("listening") << "listening" << true << AgentFABState::Listening;
        QTest::newRow("processing") << "processing" << true << AgentFABState::Processing;
        QTest::newRow("speaking") << "speaking" << true << AgentFABState::Speaking;
        // Parsing is case sensitive, and a text that is not known gives no value.
        QTest::newRow("other case") << "Idle" << false << AgentFABState::Idle;
        QTest::newRow("empty") << "" << false << AgentFABState::Idle;
    }

    void agentStateTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, known);
        QFETCH(AgentFABState, state);
        const auto parsed = agentFABStateFromRawValue(text);
        QCOMPARE(parsed.has_value(), known);
        if (known) {
            QCOMPARE(*parsed, state);
            // For a known text, rawValue() gives back the same text.
            QCOMPARE(rawValue(state), text);
        }
    }

    // Each picture is there and is drawn 1.2 times the button, cropped to
    // its circle: filled within, transparent at the corners.
    void picturesDrawRound_data()
    {
        QTest::addColumn<QString>("name");
        // One row per picture name, so each picture is checked on its own.
        for (const QString &name : ImageCache::kImageNames)
            QTest::newRow(qPrintable(name)) << name;
    }

    void picturesDrawRound()
    {
        QFETCH(QString, name);
        const QUrl source = ImageCache(ImageCache::kApplicationFolder).image(name);
        QVERIFY(!source.isEmpty());
        const QImage image = RoundImage::render(source, 100);
        QCOMPARE(image.size(), QSize(100, 100));
        // Points 3 or 4 pixels in from the middle of each side lie 46 to 47 from the centre (50,
        // 50), inside the radius of 50, so they must be opaque.
        for (const QPoint &inside : {QPoint(50, 50), QPoint(50, 3), QPoint(3, 50), QPoint(96, 50), QPoint(50, 96)})
            QCOMPARE(qAlpha(image.pixel(inside)), 255);
        // A corner point such as (2, 2) lies about 67.9 from the centre, outside the circle, so it
        // must be fully transparent.
        for (const QPoint &corner : {QPoint(2, 2), QPoint(97, 2), QPoint(2, 97), QPoint(97, 97)})
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
    }
};

TARNEL_TEST(TstFABState)
#include "tst_fabstate.moc"
