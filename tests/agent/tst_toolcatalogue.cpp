/*
 * Checks the tool definitions that the chat model is offered. It covers each category set's names
 * and order, the shared definitions built once, when a "required" list appears, the flat
 * function-tool form, travel's simpler wording, the stored chat model and the tools that come only
 * through groups. Definitions are read through the ToolDefinitionReading helpers (names, toolName,
 * required, parameters, properties, description, find). everyDefinition joins the seven category
 * sets with the two group-only definitions, so a loop over it visits each copy of a tool that
 * several sets share.
 */
#include "TestRegistry.h"
#include "agent/ToolCatalogue.h"
#include "ToolDefinitionReading.h"
#include "agent/ToolsetSelection.h"
#include "core/UserDefaults.h"
#include "skills/SkillManager.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace ToolDefinitionReading;

namespace {

const QStringList categories{QStringLiteral("email"),  QStringLiteral("music"),  QStringLiteral("calendar"),
                             QStringLiteral("travel"), QStringLiteral("notion"), QStringLiteral("system"),
                             QStringLiteral("general")};

// Splits on spaces and skips empty parts, so the concatenated literals below, with their trailing
// spaces, give clean name lists.
QStringList split(const char *names)
{
    return QString::fromLatin1(names).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The chat model the sets below name where only their tools count.
const QString anyModel = QStringLiteral("gpt-5.4-mini");

// Every definition a request can carry: the seven sets and the two
// definitions only tool groups make.
ToolDefinitions everyDefinition()
{
    // Duplicates are kept: memory appears once per set, so every copy is checked, not just the
    // first.
    ToolDefinitions all;
    for (const QString &category : categories)
        all << ToolsetSelection::categoryToolset(category, anyModel).tools;
    // The group web reader shares its name with system_web_fetch from the system set. That shared
    // name is why the distinct-name count below comes to 49.
    all << ToolCatalogue::webFetchGroupToolDefinition() << ToolCatalogue::wellbeingFlagToolDefinition();
    return all;
}

} // namespace

class TstToolCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void eachSetOffersItsToolsInOrder_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("expected");
        // Lists are compared in order, so moving a tool within a set fails the test.
        QTest::newRow("email") << "email"
                               << split("apple_mail_draft apple_mail_list apple_mail_read apple_mail_search "
                                        "gmail_list_messages gmail_read_message gmail_draft memory");
        QTest::newRow("music") << "music"
                               << split("spotify_search spotify_play spotify_pause spotify_next spotify_volume "
                                        "spotify_status spotify_playlists spotify_toggle_like "
                                        "spotify_get_show_episodes apple_music_play apple_podcast_episodes memory");
        QTest::newRow("calendar") << "calendar"
                                  << split("apple_calendar_list apple_calendar_create apple_calendar_update "
                                           "apple_calendar_delete calendar_list_events calendar_create_event "
                                           "calendar_update_event calendar_delete_event memory");
        QTest::newRow("travel") << "travel"
                                << split("system_apple_maps system_write_to_app notion_search notion_create_page "
                                         "notion_get_content apple_calendar_create calendar_create_event "
                                         "apple_notes_read memory");
        QTest::newRow("notion") << "notion"
                                << split("notion_search notion_query_database notion_get_content notion_create_page "
                                         "notion_update_page notion_create_database memory");
        QTest::newRow("system") << "system"
                                << split("system_open_app system_open_url system_web_fetch clipboard "
                                         "system_write_to_app system_set_timer system_volume system_run_shortcut "
                                         "apple_notes_read apple_reminder_create apple_contact_search "
                                         "system_apple_maps drive_search drive_list_recent drive_read_document memory");
        QTest::newRow("general") << "general"
                                 << split("system_open_url system_open_app memory system_write_to_app apple_notes_read "
                                          "notion_search notion_query_database notion_get_content notion_create_page "
                                          "notion_update_page notion_create_database apple_calendar_list "
                                          "apple_calendar_create apple_calendar_update apple_calendar_delete "
                                          "calendar_list_events calendar_create_event calendar_update_event "
                                          "calendar_delete_event apple_mail_draft apple_mail_list apple_mail_read "
                                          "apple_mail_search gmail_list_messages gmail_read_message gmail_draft");
    }

    void eachSetOffersItsToolsInOrder()
    {
        QFETCH(QString, category);
        QFETCH(QStringList, expected);
        const ToolSet set = ToolsetSelection::categoryToolset(category, anyModel);
        QCOMPARE(names(set.tools), expected);
        // The serialised array must have the same length, so no tool is added or dropped when the
        // set is turned into an array.
        QCOMPARE(set.toolsArray().size(), expected.size());
        // Every memory entry is the one shared definition.
        for (const ToolDefinition &tool : set.tools) {
            if (toolName(tool) == QLatin1String("memory"))
                QCOMPARE(tool, ToolCatalogue::memoryToolDefinition());
        }
    }

    // The shared definitions are made once and handed out unchanged.
    void sharedDefinitionsAreBuiltOnce()
    {
        // Equal addresses show that the same static object is returned on every call.
        QCOMPARE(&ToolCatalogue::memoryToolDefinition(), &ToolCatalogue::memoryToolDefinition());
        QCOMPARE(&ToolCatalogue::systemToolDefinitions(), &ToolCatalogue::systemToolDefinitions());
        // Index 1 of the system definitions is the open-URL tool, the same object the general set
        // starts with.
        QCOMPARE(ToolCatalogue::systemToolDefinitions().at(1), ToolCatalogue::openURLToolDefinition());
        QCOMPARE(ToolCatalogue::generalToolset(anyModel).tools.at(0), ToolCatalogue::openURLToolDefinition());
    }

    // "required" is left out, not sent empty, where nothing is required.
    void requiredListsOnlyWhatIsRequired()
    {
        // Names missing from this table must carry no "required" member at all; required then
        // returns nullopt.
        const QHash<QString, QStringList> requiredByName{
            {"apple_mail_draft", split("to subject body")},
            {"apple_mail_search", split("query")},
            {"gmail_read_message", split("message_id")},
            {"gmail_draft", split("to subject body")},
            {"spotify_search", split("query")},
            {"spotify_volume", split("percent")},
            {"spotify_toggle_like", split("action")},
            {"spotify_get_show_episodes", split("show_id")},
            {"apple_calendar_create", split("title start_date end_date")},
            {"apple_calendar_update", split("event_id")},
            {"apple_calendar_delete", split("event_id")},
            {"calendar_create_event", split("summary start_datetime end_datetime")},
            {"calendar_update_event", split("event_id")},
            {"calendar_delete_event", split("event_id")},
            {"notion_search", split("query")},
            {"notion_query_database", split("database_id")},
            {"notion_get_content", split("page_id")},
            {"notion_create_page", split("parent_id title")},
            {"notion_update_page", split("page_id")},
            {"notion_create_database", split("parent_id title")},
            {"system_open_app", split("app_name")},
            {"system_open_url", split("url")},
            {"system_web_fetch", split("url")},
            {"system_write_to_app", split("text")},
            {"system_set_timer", split("seconds")},
            {"system_volume", split("level")},
            {"system_run_shortcut", split("name")},
            {"apple_reminder_create", split("title")},
            {"apple_contact_search", split("name")},
            {"drive_search", split("query")},
            {"drive_read_document", split("file_id")},
            {"memory", split("action")},
            {"wellbeing_flag", split("action")},
        };
        QSet<QString> seen;
        for (const ToolDefinition &definition : everyDefinition()) {
            const QString name = toolName(definition);
            seen << name;
            // An entry in the table means an exact list, in order; its absence means no member at
            // all.
            const std::optional<QStringList> expected =
                requiredByName.contains(name) ? std::optional(requiredByName.value(name)) : std::nullopt;
            QVERIFY2(required(definition) == expected, qPrintable(name));
        }
        // 49 distinct names: 8 email, 11 more from music, 8 calendar, 6 notion, 3 new in travel,
        // 12 new in system, and wellbeing_flag. The general set adds no new names.
        QCOMPARE(seen.size(), 49);
        // Every name in the table must actually occur, so a stale entry fails the test too.
        for (auto it = requiredByName.cbegin(); it != requiredByName.cend(); ++it)
            QVERIFY2(seen.contains(it.key()), qPrintable(it.key()));
    }

    // Function tools in the flat form: each parameter is a type and a
    // description, nothing more.
    void definitionsHaveTheFunctionToolForm()
    {
        for (const ToolDefinition &definition : everyDefinition()) {
            const QString name = toolName(definition);
            QCOMPARE(definition.value(QStringLiteral("type")).toString(), QStringLiteral("function"));
            QVERIFY2(!description(definition).isEmpty(), qPrintable(name));
            QCOMPARE(parameters(definition).value(QStringLiteral("type")).toString(), QStringLiteral("object"));
            QVERIFY(parameters(definition).value(QStringLiteral("properties")).isObject());
            const QJsonObject props = properties(definition);
            for (auto it = props.begin(); it != props.end(); ++it) {
                const QJsonObject schema = it.value().toObject();
                // QJsonObject::keys returns its keys sorted, so this requires exactly
                // "description" and "type" and nothing else, such as an enum or a default.
                QVERIFY2(schema.keys() == split("description type"), qPrintable(name + QLatin1Char('.') + it.key()));
                // Only these three JSON types are allowed for parameters.
                QVERIFY2(split("string integer boolean").contains(schema.value(QStringLiteral("type")).toString()),
                         qPrintable(name + QLatin1Char('.') + it.key()));
                QVERIFY(!schema.value(QStringLiteral("description")).toString().isEmpty());
            }
        }
        const ToolDefinitions music = ToolCatalogue::musicToolset(anyModel).tools;
        const ToolDefinition &pause = *find(music, QStringLiteral("spotify_pause"));
        // A tool without parameters still sends an empty properties object and no "required"
        // member. The keys appear sorted in the compact output.
        QCOMPARE(QJsonDocument(parameters(pause)).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"properties":{},"type":"object"})"));
    }

    // The travel wording leaves out the calendar choice and the attendees.
    void travelEventsAreSimpler()
    {
        const ToolDefinitions travel = ToolCatalogue::travelToolset(anyModel).tools;
        const ToolDefinitions calendar = ToolCatalogue::calendarToolset(anyModel).tools;
        // Expected key lists are alphabetical because keys() returns sorted keys. The travel form
        // lacks "calendar"; the calendar form below lacks nothing.
        QCOMPARE(properties(*find(travel, QStringLiteral("apple_calendar_create"))).keys(),
                 split("end_date location notes start_date title"));
        QCOMPARE(properties(*find(calendar, QStringLiteral("apple_calendar_create"))).keys(),
                 split("calendar end_date location notes start_date title"));
        QCOMPARE(properties(*find(travel, QStringLiteral("calendar_create_event"))).keys(),
                 split("description end_datetime location start_datetime summary"));
        QCOMPARE(properties(*find(calendar, QStringLiteral("calendar_create_event"))).keys(),
                 split("attendees description end_datetime location start_datetime summary"));
        // Travel's notion_search has its own shorter description.
        QCOMPARE(description(*find(travel, QStringLiteral("notion_search"))), QStringLiteral("Search Notion pages by keyword"));
    }

    // Parameters are those the tools read, with the types they read them as.
    void definitionsOfferWhatTheToolsRead_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("typedParameters");
        // Each entry is "name:type", in the sorted key order that iterating a QJsonObject gives.
        QTest::newRow("mail list counts") << "apple_mail_list" << split("count:integer");
        QTest::newRow("reminder words") << "apple_reminder_create"
                                        << split("due_date:string early_reminder:string location:string notes:string "
                                                 "priority:string repeat_frequency:string title:string");
        QTest::newRow("shortcut without input") << "system_run_shortcut" << split("name:string");
        QTest::newRow("memory expiry") << "memory"
                                       << split("action:string category:string content:string expires_at:string "
                                                "query:string");
        QTest::newRow("volume actions") << "system_volume" << split("action:string level:integer");
        QTest::newRow("clipboard") << "clipboard" << split("action:string text:string");
    }

    void definitionsOfferWhatTheToolsRead()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, typedParameters);
        // The email set is added because apple_mail_list is not in the system set.
        const ToolDefinitions system = ToolsetSelection::categoryToolset(QStringLiteral("system"), anyModel).tools
            + ToolCatalogue::emailToolset(anyModel).tools;
        const ToolDefinition *definition = find(system, tool);
        // This guards against null before the definition is dereferenced below.
        QVERIFY(definition);
        QStringList typed;
        const QJsonObject props = properties(*definition);
        for (auto it = props.begin(); it != props.end(); ++it)
            typed << it.key() + QLatin1Char(':') + it.value().toObject().value(QStringLiteral("type")).toString();
        QCOMPARE(typed, typedParameters);
    }

    // The clipboard tool copies only on the word "copy".
    void theClipboardAsksForCopy()
    {
        const ToolDefinition *clipboard = find(ToolCatalogue::systemToolDefinitions(), QStringLiteral("clipboard"));
        // The wording of the action description ("read or copy") is what tells the model to use
        // the word "copy".
        QCOMPARE(properties(*clipboard).value(QStringLiteral("action")).toObject().value(QStringLiteral("description")).toString(),
                 QStringLiteral("read or copy"));
    }

    void setsNameTheStoredModel_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("model");
        QTest::newRow("nothing stored") << QVariant() << "gpt-5.4-mini";
        QTest::newRow("stored") << QVariant(QStringLiteral("gpt-5.4")) << "gpt-5.4";
        // Empty stored text counts as nothing stored, so the default gpt-5.4-mini applies.
        QTest::newRow("empty text") << QVariant(QString()) << "gpt-5.4-mini";
    }

    void setsNameTheStoredModel()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, model);
        // A fresh temporary directory means the settings file starts with nothing stored.
        QTemporaryDir dir;
        UserDefaults settings(dir.filePath(QStringLiteral("Tarnel.conf")));
        if (stored.isValid())
            settings.setValue(QLatin1String(ToolCatalogue::modelKey), stored);
        const SkillManager noSkills{QString()};
        // Every category set names the same model, taken from the modelKey setting.
        for (const QString &category : categories)
            QCOMPARE(ToolsetSelection::toolsetForCategory(category, noSkills, settings).model, model);
    }

    // The wellbeing flag and the searching web reader come only through
    // tool groups.
    void someToolsComeOnlyThroughGroups()
    {
        for (const QString &category : categories) {
            const ToolDefinitions tools = ToolsetSelection::categoryToolset(category, anyModel).tools;
            QVERIFY(!find(tools, QStringLiteral("wellbeing_flag")));
            // The web reader inside a set keeps its short description; only the group definition
            // below mentions searching.
            if (const ToolDefinition *fetch = find(tools, QStringLiteral("system_web_fetch")))
                QCOMPARE(description(*fetch), QStringLiteral("Fetch web page content"));
        }
        // The group description names a search URL, which the set's short description does not.
        QCOMPARE(description(ToolCatalogue::webFetchGroupToolDefinition()),
                 QStringLiteral("Read a web page content and return text. Use to search: fetch "
                                "www.mojeek.com/search?q=... or any URL."));
    }
};

TARNEL_TEST(TstToolCatalogue)
#include "tst_toolcatalogue.moc"
