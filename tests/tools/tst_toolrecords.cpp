/*
 * Checks the AgentTool record that each tool factory builds. Each record needs matching id and
 * name, its category, a non-empty description, an executor, and a JSON schema of type object whose
 * properties each carry a type and a description. The members are the dependencies the factories
 * take; they are built once for the test object and never driven, since only the records are read.
 * records_data pairs each factory with its expected name, category, property keys and required
 * list, and records compares the record with them field by field.
 */
#include "tools/DesktopTools.h"
#include "platform/desktop/GeoClueLocation.h"
#include "tools/Geocoder.h"
#include "tools/MediaTools.h"
#include "platform/desktop/MprisPlayers.h"
#include "platform/personal/MusicLibrary.h"
#include "platform/desktop/ProcessRunner.h"
#include "ManualScheduler.h"
#include "RecordingLauncher.h"
#include "core/UserDefaults.h"
#include "TestRegistry.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

class ToolRecordsTest : public QObject
{
    Q_OBJECT

    // What the records are made over; they are only read here.
    QTemporaryDir m_settingsDir;
    // Declared after m_settingsDir because members are built in declaration order, so the
    // temporary directory exists when the file path is taken from it.
    UserDefaults m_settings{m_settingsDir.filePath(QStringLiteral("Tarnel.conf"))};
    ManualScheduler m_scheduler;
    RecordingLauncher m_launcher;
    QNetworkAccessManager m_network;
    QThreadPool m_workers;
    const std::unique_ptr<TimerAlerts> m_alerts = TimerAlerts::desktop({});
    const std::unique_ptr<ProcessRunner> m_processes = ProcessRunner::create();
    MprisPlayers m_players;
    MusicFolderLibrary m_library{QString()};
    // m_geocoder uses m_scheduler and m_network, and m_places is made through m_geocoder, so these
    // members must stay declared after the ones they take.
    Geocoder m_geocoder{m_scheduler, m_network};
    const std::unique_ptr<PlaceFinder> m_places = PlaceFinder::through(m_geocoder);
    GeoClueLocation m_here;

private slots:
    void records_data()
    {
        QTest::addColumn<AgentTool>("tool");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("category");
        // Property names are listed in sorted order because QJsonObject::keys returns its keys
        // sorted.
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<QVariant>("required"); // invalid: no "required" key
        QTest::newRow("clipboard, no required key") << makeClipboardTool() << "clipboard"
                                                    << "core" << QStringList{"action", "text"} << QVariant();
        QTest::newRow("open url") << makeSystemOpenUrlTool(m_launcher) << "system_open_url" << "core"
                                  << QStringList{"url"} << QVariant(QStringList{"url"});
        QTest::newRow("web fetch") << makeSystemWebFetchTool(m_network) << "system_web_fetch" << "navigation"
                                   << QStringList{"url"} << QVariant(QStringList{"url"});
        QTest::newRow("open app") << makeSystemOpenAppTool(m_launcher) << "system_open_app" << "system"
                                  << QStringList{"app_name"} << QVariant(QStringList{"app_name"});
        QTest::newRow("timer") << makeSystemSetTimerTool(m_scheduler, *m_alerts) << "system_set_timer" << "system"
                               << QStringList{"label", "seconds"} << QVariant(QStringList{"seconds"});
        QTest::newRow("shortcut") << makeSystemRunShortcutTool(*m_processes) << "system_run_shortcut" << "system"
                                  << QStringList{"name"} << QVariant(QStringList{"name"});
        QTest::newRow("volume") << makeSystemVolumeTool(*m_processes) << "system_volume"
                                << "system" << QStringList{"action", "level"} << QVariant(QStringList{"level"});
        QTest::newRow("maps, no required key")
            << makeMapsTool(*m_places, m_here, m_launcher) << "system_apple_maps"
            << "navigation" << QStringList{"action", "destination", "mode", "query", "source"} << QVariant();
        QTest::newRow("music, no required key")
            << makeMusicPlayTool(m_players, m_library, m_launcher) << "apple_music_play" << "music"
                                                << QStringList{"action", "query"} << QVariant();
        QTest::newRow("podcasts, no required key")
            << makePodcastEpisodesTool(m_network, m_launcher) << "apple_podcast_episodes" << "music"
            << QStringList{"limit", "open_url", "podcast_id", "query"} << QVariant();
        QTest::newRow("contacts") << makeContactSearchTool(m_settings, m_workers) << "apple_contact_search" << "system"
                                  << QStringList{"name"} << QVariant(QStringList{"name"});
    }

    void records()
    {
        QFETCH(AgentTool, tool);
        QFETCH(QString, name);
        QFETCH(QString, category);
        QFETCH(QStringList, parameters);
        QFETCH(QVariant, required);
        QCOMPARE(tool.id, name);
        QCOMPARE(tool.name, name);
        QCOMPARE(tool.category, category);
        QVERIFY(!tool.description.isEmpty());
        QVERIFY(tool.execute);
        const QJsonObject schema = tool.parametersSchema;
        QCOMPARE(schema.value(QStringLiteral("type")).toString(), QStringLiteral("object"));
        const QJsonObject properties = schema.value(QStringLiteral("properties")).toObject();
        // The keys are compared as a whole list, so an extra or a missing property fails as well
        // as a misnamed one.
        QCOMPARE(properties.keys(), parameters);
        for (const QString &parameter : parameters) {
            const QJsonObject property = properties.value(parameter).toObject();
            // Every listed property must have both a non-empty type and a non-empty description.
            QVERIFY(!property.value(QStringLiteral("type")).toString().isEmpty());
            QVERIFY(!property.value(QStringLiteral("description")).toString().isEmpty());
        }
        // Both checks are needed. The first tells an absent key apart from an empty array, and the
        // second compares the contents. With an invalid QVariant the second expects an empty list.
        QCOMPARE(schema.contains(QStringLiteral("required")), required.isValid());
        QCOMPARE(schema.value(QStringLiteral("required")).toVariant().toStringList(), required.toStringList());
    }
};

// Registers AgentTool as a metatype so QTest columns and QFETCH can carry it as row data.
Q_DECLARE_METATYPE(AgentTool)

TARNEL_TEST(ToolRecordsTest)

#include "tst_toolrecords.moc"
