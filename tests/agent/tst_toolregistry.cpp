/*
 * Checks the agent tool registry and the static tool records it is built from. Small coroutine
 * helpers act as tool bodies: one echoes its arguments, one throws, and one waits until a Gate
 * emits opened. Each test builds its own AgentToolRegistry, sometimes with provider functions
 * whose records replace built-in slots. Tools are run through awaitTask, which drives the returned
 * task to its end and reports either a value or the thrown error. The slot list is compared with
 * ToolList and AgentToolRecords so the registry, the records and the definitions stay in step.
 */
#include "agent/AgentToolRecords.h"
#include "agent/AgentToolRegistry.h"
#include "AwaitTask.h"
#include "TestRegistry.h"
#include "agent/ToolError.h"
#include "agent/ToolList.h"

#include <QJsonArray>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroSignal>

namespace {

// Opens once the test says so; a tool body waits for it.
class Gate : public QObject
{
    Q_OBJECT
signals:
    void opened();
};

// Returns the prefix followed by the arguments as compact JSON, so a test can compare the exact
// text and see that nothing was added, dropped or changed on the way in.
QCoro::Task<QString> echo(QString prefix, QJsonObject arguments)
{
    co_return prefix + QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
}

// Suspends on the gate's opened signal, so the call stays running until the test emits it; the
// shared pointer keeps the gate alive while the body waits.
QCoro::Task<QString> waitThenAnswer(std::shared_ptr<Gate> gate, QString answer)
{
    co_await qCoro(gate.get(), &Gate::opened);
    co_return answer;
}

// The co_return below makes this a coroutine, so the exception is raised inside the task body and
// carried to whoever awaits the task, not thrown by the call that creates it.
QCoro::Task<QString> fail(QJsonObject)
{
    throw std::runtime_error("tool failed");
    co_return QString();
}

QStringList names(const AgentToolList &tools)
{
    QStringList list;
    for (const AgentTool &tool : tools)
        list << tool.name;
    return list;
}

// Runs one tool to its end and returns its text; a task with no value yields the marker text,
// which no tool here returns, so string comparisons fail visibly.
QString run(AgentToolRegistry &registry, const QString &name, const QJsonObject &arguments = {})
{
    const TaskOutcome<QString> outcome = awaitTask(registry.executeTool(name, arguments));
    return outcome.value.value_or(QStringLiteral("<threw>"));
}

} // namespace

class TstToolRegistry : public QObject
{
    Q_OBJECT

private slots:
    // All 49 in the fixed order, once each, also after registering again;
    // each record's id is its name and its category is its slot's.
    void holdsTheFortyNineToolsInOrder()
    {
        AgentToolRegistry registry;
        QSignalSpy changes(&registry, &AgentToolRegistry::toolsChanged);
        // Each registerTools call emits toolsChanged, and registering twice must leave 49 entries,
        // not double them.
        registry.registerTools();
        registry.registerTools();
        QCOMPARE(changes.count(), 2);

        const AgentToolList &tools = registry.tools();
        QCOMPARE(tools.size(), 49);
        const QStringList list = names(tools);
        QCOMPARE(list.first(), QStringLiteral("clipboard"));
        // The slices pin the fixed order at group boundaries, from index 10 through to the last
        // four slots.
        QCOMPARE(list.mid(10, 6),
                 (QStringList{"notion_search", "notion_query_database", "notion_get_content", "notion_create_page",
                              "notion_update_page", "notion_create_database"}));
        QCOMPARE(list.mid(16, 3), (QStringList{"apple_music_play", "apple_podcast_episodes", "spotify_search"}));
        QCOMPARE(list.mid(27, 8),
                 (QStringList{"apple_calendar_list", "apple_calendar_create", "apple_calendar_update",
                              "apple_calendar_delete", "calendar_list_events", "calendar_create_event",
                              "calendar_update_event", "calendar_delete_event"}));
        QCOMPARE(list.mid(35, 10),
                 (QStringList{"drive_search", "drive_list_recent", "drive_read_document", "gmail_list_messages",
                              "gmail_read_message", "gmail_draft", "apple_mail_list", "apple_mail_read",
                              "apple_mail_search", "apple_mail_draft"}));
        QCOMPARE(list.mid(45),
                 (QStringList{"apple_reminder_create", "memory", "wellbeing_flag", "apple_contact_search"}));
        // The set drops duplicates, so a size of 49 proves no name appears twice.
        QCOMPARE(QSet<QString>(list.begin(), list.end()).size(), 49);
        for (const AgentTool &tool : tools) {
            QCOMPARE(tool.id, tool.name);
            QVERIFY2(!tool.category.isEmpty(), qPrintable(tool.name));
            // Every slot carries a callable body, even when no provider supplied one.
            QVERIFY2(tool.execute, qPrintable(tool.name));
        }
        QCOMPARE(tools.at(2).category, QStringLiteral("navigation"));
        QCOMPARE(tools.at(35).category, QStringLiteral("drive"));
        QCOMPARE(tools.at(46).category, QStringLiteral("system"));
    }

    // "required": a list, an empty list, or no key at all; the one array
    // parameter carries the type of its items.
    void desktopRecordSchemas_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("required"); // invalid: no "required" key
        QTest::addColumn<QStringList>("properties");
        QTest::newRow("clipboard") << "clipboard" << QVariant() << QStringList{"action", "text"};
        QTest::newRow("write to app") << "system_write_to_app" << QVariant(QStringList{"text"})
                                      << QStringList{"app_name", "text", "title"};
        QTest::newRow("volume") << "system_volume" << QVariant(QStringList{"level"}) << QStringList{"action", "level"};
        QTest::newRow("music") << "apple_music_play" << QVariant() << QStringList{"action", "query"};
        QTest::newRow("podcasts") << "apple_podcast_episodes" << QVariant()
                                  << QStringList{"limit", "open_url", "podcast_id", "query"};
        QTest::newRow("calendar list") << "apple_calendar_list" << QVariant() << QStringList{"end_date", "start_date"};
        QTest::newRow("mail list") << "apple_mail_list" << QVariant() << QStringList{"count"};
        QTest::newRow("memory") << "memory" << QVariant(QStringList{"action"})
                                << QStringList{"action", "category", "content", "expires_at", "query"};
    }
    void desktopRecordSchemas()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, required);
        QFETCH(QStringList, properties);
        const AgentTool tool = AgentToolRecords::record(name);
        QCOMPARE(tool.parametersSchema.value("type").toString(), QStringLiteral("object"));
        // The expected lists are alphabetical because QJsonObject::keys() returns keys sorted, not
        // in schema order.
        QCOMPARE(tool.parametersSchema.value("properties").toObject().keys(), properties);
        // An invalid QVariant in the row demands that the key be absent; a valid one demands that
        // it be present and equal, in order, to the listed names.
        QCOMPARE(tool.parametersSchema.contains("required"), required.isValid());
        if (required.isValid())
            QCOMPARE(tool.parametersSchema.value("required").toArray().toVariantList(),
                     QJsonArray::fromStringList(required.toStringList()).toVariantList());
        QVERIFY(!tool.description.isEmpty());
    }

    // Each tool is written once: its record says what a request offers the
    // model for it (the main form where a set offers another wording), and
    // every slot has a definition.
    void recordsCarryTheirDefinition()
    {
        // The counts agree and the set below rules out duplicates, so each slot has exactly one
        // entry.
        QCOMPARE(ToolList::names().size(), AgentToolRecords::toolCount);
        QCOMPARE(QSet<QString>(ToolList::names().begin(), ToolList::names().end()).size(),
                 AgentToolRecords::toolCount);
        for (const QString &name : ToolList::names()) {
            const ToolEntry *entry = ToolList::find(name);
            QVERIFY2(entry, qPrintable(name));
            QCOMPARE(toolName(entry->definition), name);
            // Alternative forms offered in some sets must still carry the slot's name; only the
            // main definition feeds the record.
            for (const ToolDefinition &form : entry->forms)
                QCOMPARE(toolName(form), name);
            const AgentTool tool = AgentToolRecords::record(name);
            const QJsonObject function = entry->definition.value("function").toObject();
            // Category, description and schema are all taken from the entry, so editing a
            // definition changes what the registry exposes.
            QCOMPARE(tool.category, entry->group);
            QCOMPARE(tool.description, function.value("description").toString());
            QCOMPARE(tool.parametersSchema, function.value("parameters").toObject());
        }
        QCOMPARE(AgentToolRecords::record("system_volume").description, QStringLiteral("Set system volume"));
        QCOMPARE(AgentToolRecords::record("wellbeing_flag").description,
                 QStringLiteral("Set/check wellbeing follow-up"));
        QCOMPARE(AgentToolRecords::record("system_open_app").description, QStringLiteral("Open macOS app"));
        // An unknown name yields a record with an empty description rather than an error.
        QVERIFY(AgentToolRecords::record("not_a_tool").description.isEmpty());
    }

    // Names match exactly: letter case and blanks count; nothing matches the
    // empty name. The error carries the name as asked.
    void unknownNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("capital") << "Clipboard";
        QTest::newRow("trailing blank") << "clipboard ";
        QTest::newRow("empty") << "";
        QTest::newRow("made up") << "system_reboot";
    }
    void unknownNames()
    {
        QFETCH(QString, name);
        AgentToolRegistry registry;
        // The unknown-name error is carried by the returned task, so awaitTask can catch it.
        const TaskOutcome<QString> outcome = awaitTask(registry.executeTool(name, {}));
        const std::optional<ToolError> error = outcome.errorAs<ToolError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), ToolError::Kind::UnknownTool);
        QCOMPARE(error->name(), name);
        // The description is the fixed prefix plus the name exactly as given, so a trailing blank
        // stays in the message.
        QCOMPARE(error->description(), QStringLiteral("Outil inconnu: ") + name);
    }

    // Without its area's body a tool answers that the action is impossible;
    // a provided record takes its slot, gets the arguments unchanged (unknown
    // keys included), and what it throws reaches the caller unchanged.
    void providedRecordsTakeTheirSlots()
    {
        {
            AgentToolRegistry bare;
            // Without providers each body answers with its name and "action impossible.", whatever
            // the arguments.
            QCOMPARE(run(bare, "notion_search"), QStringLiteral("notion_search: action impossible."));
            QCOMPARE(run(bare, "clipboard", {{"action", "read"}}), QStringLiteral("clipboard: action impossible."));
        }

        // Each provider returns records that replace the slots of the same name. A record whose
        // name matches no slot is dropped: the size stays 49, and calling it gives a ToolError.
        AgentToolRegistry registry({[] {
            return AgentToolList{
                AgentToolRecords::record("clipboard", [](QJsonObject a) { return echo("clip:", std::move(a)); }),
                AgentToolRecords::record("notion_search", &fail),
                AgentToolRecords::record("not_a_slot", [](QJsonObject a) { return echo("x", std::move(a)); }),
            };
        }});
        QCOMPARE(registry.tools().size(), 49);
        // The clipboard slot takes the record's description from its definition, while its body is
        // the provided echo.
        QCOMPARE(registry.tools().first().description, QStringLiteral("Read clipboard or copy text to it"));
        // The non-ASCII text and the unlisted "extra" key check that arguments reach the body
        // unchanged and are not filtered by the schema.
        const QJsonObject arguments{{"action", "copy"}, {"text", "é"}, {"extra", QJsonArray{1, 2}}};
        QCOMPARE(run(registry, "clipboard", arguments),
                 QStringLiteral("clip:") + QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));

        const TaskOutcome<QString> failed = awaitTask(registry.executeTool("notion_search", {}));
        // The runtime_error from fail reaches the caller as itself, not wrapped in a ToolError.
        const std::optional<std::runtime_error> error = failed.errorAs<std::runtime_error>();
        QVERIFY(error);
        QCOMPARE(QString::fromLatin1(error->what()), QStringLiteral("tool failed"));
        QVERIFY(awaitTask(registry.executeTool("not_a_slot", {})).errorAs<ToolError>());
    }

    // A running call keeps the record it started with when the list is
    // registered again with other records meanwhile.
    void runningCallKeepsItsRecord()
    {
        auto gate = std::make_shared<Gate>();
        int generation = 0;
        // The provider runs at each registration and counts them; the constructor's registration
        // is generation 1, so each answer names the registration that built its record.
        AgentToolRegistry registry({[&generation, gate] {
            const QString answer = QStringLiteral("generation %1").arg(++generation);
            return AgentToolList{AgentToolRecords::record(
                "system_open_app", [gate, answer](QJsonObject) { return waitThenAnswer(gate, answer); })};
        }});

        std::optional<QString> result;
        // The lambda is invoked at once, and QCoro tasks start eagerly, so the call is already
        // suspended on the gate when the tools are registered again; `call` holds the task for the
        // rest of the test.
        auto call = [](AgentToolRegistry &r, std::optional<QString> &out) -> QCoro::Task<void> {
            out = co_await r.executeTool("system_open_app", {});
        }(registry, result);
        registry.registerTools();
        // The second registration has replaced the records while the first call is still
        // suspended.
        QCOMPARE(generation, 2);
        emit gate->opened();
        // QTRY_VERIFY spins the event loop until the resumed task writes the result.
        QTRY_VERIFY(result);
        // Generation 1 shows that the running call kept the record it started with, not the one
        // now in the registry.
        QCOMPARE(*result, QStringLiteral("generation 1"));
    }
};

TARNEL_TEST(TstToolRegistry)
#include "tst_toolregistry.moc"
