/*
 * Checks how tool sets are chosen for a request. One part covers which definitions each named tool
 * group yields. Another covers how an enabled skill, matched by category or by name, replaces the
 * built-in set for a category and may choose the model. Each test gets fresh settings in its own
 * temporary directory, so the model key starts unset and the default "gpt-5.4-mini" applies.
 * Skills go into a SkillManager built with an empty path, and results are compared through the
 * names of the returned definitions.
 */
#include "SkillFixtures.h"
#include "skills/SkillManager.h"
#include "TestRegistry.h"
#include "agent/ToolCatalogue.h"
#include "ToolDefinitionReading.h"
#include "agent/ToolsetSelection.h"
#include "core/UserDefaults.h"

#include <QTemporaryDir>
#include <QTest>

using namespace ToolDefinitionReading;

namespace {

// Splits on single spaces and drops empty pieces, so the long literals below can be written across
// several lines.
QStringList split(const char *names)
{
    return QString::fromLatin1(names).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The built-in music set when no skill applies: the music group's tools in a different order,
// followed by memory.
const char *const musicNames = "spotify_search spotify_play spotify_pause spotify_next spotify_volume spotify_status "
                               "spotify_playlists spotify_toggle_like spotify_get_show_episodes apple_music_play "
                               "apple_podcast_episodes memory";

} // namespace

class TstToolsetSelection : public QObject
{
    Q_OBJECT

private:
    // Each test's own settings, no model stored at first.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_settings;

private slots:
    void init()
    {
        // A new directory and settings file for each test, so a model stored by one test never
        // reaches the next.
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("Tarnel.conf")));
    }
    void cleanup()
    {
        // The settings object is released before the directory that holds its file is removed.
        m_settings.reset();
        m_dir.reset();
    }

    void eachGroupGivesItsTools_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("apple_mail") << "apple_mail"
                                    << split("apple_mail_draft apple_mail_list apple_mail_read apple_mail_search");
        QTest::newRow("gmail") << "gmail" << split("gmail_list_messages gmail_read_message gmail_draft");
        QTest::newRow("spotify") << "spotify"
                                 << split("spotify_search spotify_play spotify_pause spotify_next spotify_volume "
                                          "spotify_status spotify_playlists spotify_toggle_like");
        QTest::newRow("apple_music") << "apple_music" << split("apple_music_play");
        QTest::newRow("podcasts") << "podcasts" << split("spotify_get_show_episodes apple_podcast_episodes");
        QTest::newRow("apple_calendar") << "apple_calendar"
                                        << split("apple_calendar_list apple_calendar_create apple_calendar_update "
                                                 "apple_calendar_delete");
        QTest::newRow("google_calendar") << "google_calendar"
                                         << split("calendar_list_events calendar_create_event calendar_update_event "
                                                  "calendar_delete_event");
        QTest::newRow("maps") << "maps" << split("system_apple_maps");
        QTest::newRow("drive") << "drive" << split("drive_search drive_list_recent drive_read_document");
        QTest::newRow("notes") << "notes" << split("system_write_to_app apple_notes_read apple_reminder_create");
        QTest::newRow("web") << "web" << split("system_web_fetch");
        QTest::newRow("memory") << "memory" << split("memory");
        // Composite groups join their parts in order: email is the two mail groups, calendar the
        // two calendar groups, and music the three music groups.
        QTest::newRow("email") << "email"
                               << split("apple_mail_draft apple_mail_list apple_mail_read apple_mail_search "
                                        "gmail_list_messages gmail_read_message gmail_draft");
        QTest::newRow("notion") << "notion"
                                << split("notion_search notion_query_database notion_get_content notion_create_page "
                                         "notion_update_page notion_create_database");
        QTest::newRow("calendar") << "calendar"
                                  << split("apple_calendar_list apple_calendar_create apple_calendar_update "
                                           "apple_calendar_delete calendar_list_events calendar_create_event "
                                           "calendar_update_event calendar_delete_event");
        QTest::newRow("music") << "music"
                               << split("spotify_search spotify_play spotify_pause spotify_next spotify_volume "
                                        "spotify_status spotify_playlists spotify_toggle_like apple_music_play "
                                        "spotify_get_show_episodes apple_podcast_episodes");
        // The system group gathers device tools together with maps, notes and drive tools, so one
        // definition can belong to several groups.
        QTest::newRow("system") << "system"
                                << split("system_open_app system_open_url system_web_fetch clipboard "
                                         "system_write_to_app system_set_timer system_volume system_run_shortcut "
                                         "apple_notes_read apple_reminder_create apple_contact_search "
                                         "system_apple_maps drive_search drive_list_recent drive_read_document");
        QTest::newRow("wellbeing") << "wellbeing" << split("wellbeing_flag");
        // A name that is no group, or a group id in other letter case, gives an empty list rather
        // than an error.
        QTest::newRow("a category that is no group") << "travel" << QStringList();
        QTest::newRow("capitalised") << "Web" << QStringList();
    }

    void eachGroupGivesItsTools()
    {
        QFETCH(QString, group);
        QFETCH(QStringList, expected);
        QCOMPARE(names(ToolsetSelection::toolsForGroup(group)), expected);
        // Only a non-empty result must be a listed group id; empty rows are not checked against
        // the list.
        if (!expected.isEmpty())
            QVERIFY(ToolsetSelection::toolGroupIds().contains(group));
    }

    void groupsKeepTheirForms()
    {
        // Eighteen ids, one for each row above with a non-empty list.
        QCOMPARE(ToolsetSelection::toolGroupIds().size(), 18);
        // The maps group hands back the same definition as the system catalogue, while web hands
        // back the catalogue's dedicated group definition of the fetch tool.
        QCOMPARE(ToolsetSelection::toolsForGroup(QStringLiteral("maps")).first(),
                 *find(ToolCatalogue::systemToolDefinitions(), QStringLiteral("system_apple_maps")));
        QCOMPARE(ToolsetSelection::toolsForGroup(QStringLiteral("web")).first(), ToolCatalogue::webFetchGroupToolDefinition());
        // Groups follow one another in the skill's order, duplicates kept.
        QCOMPARE(names(ToolsetSelection::toolsForGroups(split("memory travel maps memory"))),
                 split("memory system_apple_maps memory"));
    }

    void skillsShapeTheToolSet_data()
    {
        QTest::addColumn<QList<Skill>>("skills");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("tools");
        const QString mini = QStringLiteral("gpt-5.4-mini");
        const QString big = QStringLiteral("gpt-5.4");

        // Without a skill, the built-in set and the default model apply.
        QTest::newRow("no skill") << QList<Skill>() << "music" << mini << split(musicNames);
        QTest::newRow("by category, no groups")
            << QList<Skill>{makeSkill("DJ", "music", {}, big)} << "music" << big << split(musicNames);
        QTest::newRow("by category, web group")
            << QList<Skill>{makeSkill("DJ", "music", {"web"}, big)} << "music" << big << split("system_web_fetch memory");
        // On a category match, memory already brought by a group is not appended again.
        QTest::newRow("by category, group with memory")
            << QList<Skill>{makeSkill("DJ", "music", {"memory", "maps"})} << "music" << mini
            << split("memory system_apple_maps");
        // Unknown group names are dropped, leaving only the appended memory.
        QTest::newRow("by category, unknown groups")
            << QList<Skill>{makeSkill("DJ", "music", {"nothing"})} << "music" << mini << split("memory");
        // An empty skill model falls back to the default.
        QTest::newRow("by category, empty model")
            << QList<Skill>{makeSkill("DJ", "music", {}, QString())} << "music" << mini << split(musicNames);
        Skill disabled = makeSkill("DJ", "music", {"web"}, big);
        disabled.isEnabled = false;
        // A disabled skill is ignored entirely: built-in tools and default model.
        QTest::newRow("disabled") << QList<Skill>{disabled} << "music" << mini << split(musicNames);
        // A name match compares the category with the skill's name, ignoring letter case and
        // surrounding whitespace, and appends memory and system_open_url after the groups' tools.
        QTest::newRow("by name")
            << QList<Skill>{makeSkill("Coach Cuisine", std::nullopt, {"notes"}, big)} << "coach cuisine" << big
            << split("system_write_to_app apple_notes_read apple_reminder_create memory system_open_url");
        QTest::newRow("by name, no groups") << QList<Skill>{makeSkill("Coach Cuisine")} << " Coach Cuisine\n" << mini
                                            << split("memory system_open_url");
        // On a name match memory is appended even when a group already brought it, so it appears
        // twice.
        QTest::newRow("by name, memory twice")
            << QList<Skill>{makeSkill("Coach Cuisine", std::nullopt, {"memory"})} << "coach cuisine" << mini
            << split("memory memory system_open_url");
        // A category that names a skill's category wins over one naming a skill.
        QTest::newRow("category before name")
            << QList<Skill>{makeSkill("email", std::nullopt, {"web"}), makeSkill("Courrier", "email", {"gmail"})} << "email"
            << mini << split("gmail_list_messages gmail_read_message gmail_draft memory");
        // Built-in categories match case-sensitively: "Email" matches neither a built-in set nor a
        // skill, so the general toolset is used.
        QTest::newRow("capitalised built-in")
            << QList<Skill>() << "Email" << mini << names(ToolCatalogue::generalToolset(mini).tools);
        QTest::newRow("unknown") << QList<Skill>() << "weather" << mini
                                 << names(ToolCatalogue::generalToolset(mini).tools);
    }

    void skillsShapeTheToolSet()
    {
        QFETCH(QList<Skill>, skills);
        QFETCH(QString, category);
        QFETCH(QString, model);
        QFETCH(QStringList, tools);
        SkillManager store{QString()};
        for (const Skill &s : skills)
            store.add(s);

        const ToolSet set = ToolsetSelection::toolsetForCategory(category, store, *m_settings);

        QCOMPARE(set.model, model);
        QCOMPARE(names(set.tools), tools);
        // Every resulting set holds the memory definition, whichever path chose it.
        QVERIFY(set.tools.contains(ToolCatalogue::memoryToolDefinition()));
    }

    // Each request reads the model afresh.
    void theStoredModelIsReadAtEachCall()
    {
        SkillManager store{QString()};
        store.add(makeSkill(QStringLiteral("Coach")));
        const auto modelFor = [&](const char *category) {
            return ToolsetSelection::toolsetForCategory(QLatin1String(category), store, *m_settings).model;
        };
        // With nothing stored, the default model.
        QCOMPARE(modelFor("coach"), QStringLiteral("gpt-5.4-mini"));
        // Storing the key changes the very next call, both for the skill's category and for a
        // built-in one.
        m_settings->setValue(QLatin1String(ToolCatalogue::modelKey), QStringLiteral("gpt-5.4"));
        QCOMPARE(modelFor("coach"), QStringLiteral("gpt-5.4"));
        QCOMPARE(modelFor("system"), QStringLiteral("gpt-5.4"));
    }
};

TARNEL_TEST(TstToolsetSelection)
#include "tst_toolsetselection.moc"
