/*
 * Checks CustomPromptStore, which keeps the profile list as one JSON array under storageKey in
 * UserDefaults, next to a flag under seededKey. The tests write that array by hand through
 * store(), build a store over the same defaults, and then read both the store's prompts and the
 * raw stored bytes. They cover first-launch seeding of six built-ins in the app language, a
 * reseeding that keeps custom profiles, a list that is read whole or not at all, defaults for
 * optional keys, lookup by id and by builtInKey, and how fullSystemPrompt joins the instructions,
 * context and documents.
 */
#include "core/CustomPromptStore.h"
#include "core/TextLanguage.h"
#include "core/Localization.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds the smallest profile the tests use: the four required string keys plus isBuiltIn.
// builtInKey is added only when it is given, so the undefined default leaves the key out instead
// of storing null.
QJsonObject profile(const QString &id, const QString &name, bool builtIn = false,
                    const QJsonValue &builtInKey = QJsonValue::Undefined)
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("systemPrompt"), QStringLiteral("Instructions of ") + name},
                       {QStringLiteral("icon"), QStringLiteral("star")},
                       {QStringLiteral("isBuiltIn"), builtIn}};
    if (!builtInKey.isUndefined())
        object.insert(QStringLiteral("builtInKey"), builtInKey);
    return object;
}

// Compact output, so the bytes the tests store are the same bytes they later compare.
QByteArray json(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Upper-case UUID text; the reading and lookup rows compare its lower-case form against it.
const QString kCustomId = QStringLiteral("ABCDEF01-2345-4678-9ABC-DEF012345678");

} // namespace

class TstCustomPrompts : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;

    // The stored list as the store finds it at start-up.
    void store(const QByteArray &data, bool seeded)
    {
        // When seeded is false no flag is written at all, and the store then behaves as if it had
        // never seeded.
        m_defaults->setValue(CustomPromptStore::storageKey, data);
        if (seeded)
            m_defaults->setValue(CustomPromptStore::seededKey, true);
    }

    QJsonArray storedArray() const
    {
        // Missing data becomes an empty byte array, which parses to an empty array, so a store
        // that wrote nothing reads back as size zero.
        return QJsonDocument::fromJson(m_defaults->data(CustomPromptStore::storageKey).value_or(QByteArray())).array();
    }

private slots:
    void init()
    {
        // The file is removed before it is opened, because the temporary folder lives as long as
        // the class; every test therefore starts with no stored list and no seeded flag.
        QFile::remove(m_dir.filePath(QStringLiteral("Tarnel.conf")));
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("Tarnel.conf")));
    }

    void cleanup()
    {
        // The language is reset so that the next test seeds in a language it chooses itself.
        m_defaults.reset();
        TextLanguage::setAppLanguage(std::nullopt);
    }

    // Only the names and the start of the cleanup instructions depend on the language; the ids,
    // keys, icons and colours checked below are the same for both rows.
    void firstLaunchSeedsBuiltIns_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("cleanupStart");
        QTest::newRow("fr") << QStringLiteral("fr")
                            << QStringList{QStringLiteral("Dictée"), QStringLiteral("Nettoyage"),
                                           QStringLiteral("Traduction"), QStringLiteral("LinkedIn"),
                                           QStringLiteral("Message"), QStringLiteral("Email")}
                            << QStringLiteral("Nettoie cette transcription vocale.\n\n");
        QTest::newRow("en") << QStringLiteral("en")
                            << QStringList{QStringLiteral("Dictation"), QStringLiteral("Cleanup"),
                                           QStringLiteral("Translation"), QStringLiteral("LinkedIn"),
                                           QStringLiteral("Message"), QStringLiteral("Email")}
                            << QStringLiteral("Clean up this voice transcription.\n\n");
    }

    void firstLaunchSeedsBuiltIns()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, names);
        QFETCH(QString, cleanupStart);

        TextLanguage::setAppLanguage(language);
        // With empty defaults and no flag, constructing the store seeds the built-ins in the
        // current app language.
        CustomPromptStore store(*m_defaults);

        const QStringList keys{QStringLiteral("dictation"), QStringLiteral("none"), QStringLiteral("translate"),
                               QStringLiteral("creator"), QStringLiteral("networker"), QStringLiteral("mailer")};
        // The id ending in 2 is skipped; newSeedingKeepsCustomProfiles uses it for an old built-in
        // that must vanish.
        const QStringList ids{QStringLiteral("00000000-0000-0000-0000-000000000000"),
                              QStringLiteral("00000000-0000-0000-0000-000000000001"),
                              QStringLiteral("00000000-0000-0000-0000-000000000003"),
                              QStringLiteral("00000000-0000-0000-0000-000000000004"),
                              QStringLiteral("00000000-0000-0000-0000-000000000005"),
                              QStringLiteral("00000000-0000-0000-0000-000000000006")};
        const QStringList icons{QStringLiteral("mic.fill"), QStringLiteral("eraser.line.dashed"),
                                QStringLiteral("globe"), QStringLiteral("doc.richtext"),
                                QStringLiteral("message"), QStringLiteral("envelope")};
        const QStringList colors{QStringLiteral("blue"), QStringLiteral("orange"), QStringLiteral("green"),
                                 QStringLiteral("purple"), QStringLiteral("pink"), QStringLiteral("red")};

        const QList<CustomPrompt> &prompts = store.prompts();
        QCOMPARE(prompts.size(), 6);
        for (int i = 0; i < 6; ++i) {
            const CustomPrompt &builtIn = prompts.at(i);
            QCOMPARE(builtIn.idText(), ids.at(i));
            QCOMPARE(builtIn.builtInKey, std::optional<QString>(keys.at(i)));
            QCOMPARE(builtIn.name, names.at(i));
            QCOMPARE(builtIn.icon, icons.at(i));
            QCOMPARE(builtIn.color, colors.at(i));
            QVERIFY(builtIn.isBuiltIn);
            QVERIFY(!builtIn.providerOverride && !builtIn.modelOverride);
            QVERIFY(builtIn.userContext.isEmpty() && builtIn.userDocuments.isEmpty());
        }
        // The first built-in has no instructions, and with no context or documents its full prompt
        // stays empty too.
        QCOMPARE(prompts.at(0).systemPrompt, QString());
        QCOMPARE(prompts.at(0).fullSystemPrompt(), QString());
        QVERIFY(prompts.at(1).systemPrompt.startsWith(cleanupStart));
        // Seeding sets the flag and writes all six profiles. Unset overrides are left out of the
        // JSON, while userContext is written as an empty string.
        QVERIFY(m_defaults->boolValue(CustomPromptStore::seededKey));

        const QJsonArray stored = storedArray();
        QCOMPARE(stored.size(), 6);
        for (int i = 0; i < 6; ++i) {
            const QJsonObject object = stored.at(i).toObject();
            QCOMPARE(object.value(QStringLiteral("id")).toString(), ids.at(i));
            QCOMPARE(object.value(QStringLiteral("builtInKey")).toString(), keys.at(i));
            QCOMPARE(object.value(QStringLiteral("isBuiltIn")), QJsonValue(true));
            QCOMPARE(object.value(QStringLiteral("userContext")), QJsonValue(QString()));
            QVERIFY(!object.contains(QStringLiteral("providerOverride")));
            QVERIFY(!object.contains(QStringLiteral("modelOverride")));
        }

        // Seeded once: a later language change renames nothing.
        TextLanguage::setAppLanguage(language == QLatin1String("fr") ? QStringLiteral("en") : QStringLiteral("fr"));
        // After switching to the other language, a new store must give an equal list, so seeding
        // is not repeated once the flag is set.
        CustomPromptStore restarted(*m_defaults);
        QCOMPARE(restarted.prompts(), prompts);
    }

    // Built-ins of an earlier seeding are replaced; custom profiles follow
    // the new built-ins in their former order, every field kept.
    void newSeedingKeepsCustomProfiles()
    {
        // One custom profile carries every optional field, so the copy kept after reseeding can be
        // checked field by field.
        QJsonObject withOverrides = profile(kCustomId, QStringLiteral("Mine"));
        withOverrides.insert(QStringLiteral("providerOverride"), QStringLiteral("openai"));
        withOverrides.insert(QStringLiteral("modelOverride"), QStringLiteral("gpt-4o"));
        withOverrides.insert(QStringLiteral("color"), QStringLiteral("teal"));
        withOverrides.insert(QStringLiteral("userContext"), QStringLiteral("Je suis avocate."));
        withOverrides.insert(QStringLiteral("userDocuments"), QStringLiteral("Doc"));
        // Stored without the flag: an old built-in with a key the current definitions lack, then a
        // custom profile, an old built-in that reuses the cleanup id, and a second custom profile.
        store(json({profile(QStringLiteral("00000000-0000-0000-0000-000000000002"), QStringLiteral("Old"), true,
                            QStringLiteral("old")),
                    withOverrides,
                    profile(QStringLiteral("00000000-0000-0000-0000-000000000001"), QStringLiteral("Old cleanup"),
                            true, QStringLiteral("none")),
                    profile(QStringLiteral("11111111-2222-4333-8444-555555555555"), QStringLiteral("Second"))}),
              false);

        CustomPromptStore store(*m_defaults);
        const QList<CustomPrompt> &prompts = store.prompts();
        // Eight prompts: the six current built-ins, then the two custom profiles. Both old
        // built-ins are gone, including the one whose id matches a current built-in.
        QCOMPARE(prompts.size(), 8);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(prompts.at(i).builtInKey, std::optional<QString>(CustomPromptStore::builtInDefinitions().at(i).builtInKey));
        // The cleanup slot takes the localized name, not the stored "Old cleanup".
        QCOMPARE(prompts.at(1).name, L(QStringLiteral("prompt_cleanup")));
        QCOMPARE(prompts.at(6).name, QStringLiteral("Mine"));
        QCOMPARE(prompts.at(6).providerOverride, std::optional<QString>(QStringLiteral("openai")));
        QCOMPARE(prompts.at(6).modelOverride, std::optional<QString>(QStringLiteral("gpt-4o")));
        QCOMPARE(prompts.at(6).color, QStringLiteral("teal"));
        QCOMPARE(prompts.at(7).name, QStringLiteral("Second"));

        // A second store over the same defaults reads an equal list, so the reseeded list was
        // written back.
        CustomPromptStore reread(*m_defaults);
        QCOMPARE(reread.prompts(), prompts);
    }

    void storedListReadsWholeOrNotAtAll_data()
    {
        QTest::addColumn<QByteArray>("second"); // the element after a readable one
        QTest::addColumn<bool>("readable");

        // Each helper starts from a valid profile and removes or replaces a single key, so every
        // row breaks exactly one rule.
        auto without = [](const QString &key) {
            QJsonObject object = profile(kCustomId, QStringLiteral("P"));
            object.remove(key);
            return QJsonDocument(object).toJson(QJsonDocument::Compact);
        };
        auto with = [](const QString &key, const QJsonValue &value) {
            QJsonObject object = profile(kCustomId, QStringLiteral("P"));
            object.insert(key, value);
            return QJsonDocument(object).toJson(QJsonDocument::Compact);
        };
        QTest::newRow("complete") << with(QStringLiteral("color"), QStringLiteral("red")) << true;
        // An extra key and a lower-case id are accepted, and a null optional counts as absent.
        QTest::newRow("unknown key") << with(QStringLiteral("emoji"), 3) << true;
        QTest::newRow("lower-case id") << with(QStringLiteral("id"), kCustomId.toLower()) << true;
        QTest::newRow("null optional") << with(QStringLiteral("builtInKey"), QJsonValue::Null) << true;
        // Missing or null required keys, an id that is not a bare UUID, and optional keys of the
        // wrong JSON type each make the whole list unreadable.
        QTest::newRow("no id") << without(QStringLiteral("id")) << false;
        QTest::newRow("no name") << without(QStringLiteral("name")) << false;
        QTest::newRow("no systemPrompt") << without(QStringLiteral("systemPrompt")) << false;
        QTest::newRow("no icon") << without(QStringLiteral("icon")) << false;
        QTest::newRow("null name") << with(QStringLiteral("name"), QJsonValue::Null) << false;
        QTest::newRow("id not a uuid") << with(QStringLiteral("id"), QStringLiteral("profile-1")) << false;
        QTest::newRow("id in braces") << with(QStringLiteral("id"), QLatin1Char('{') + kCustomId + QLatin1Char('}'))
                                      << false;
        QTest::newRow("colour as number") << with(QStringLiteral("color"), 3) << false;
        QTest::newRow("isBuiltIn as number") << with(QStringLiteral("isBuiltIn"), 1) << false;
        QTest::newRow("providerOverride as bool") << with(QStringLiteral("providerOverride"), true) << false;
        QTest::newRow("userContext as list") << with(QStringLiteral("userContext"), QJsonArray{}) << false;
        // A JSON string where an object is expected.
        QTest::newRow("not an object") << QByteArray("\"text\"") << false;
    }

    void storedListReadsWholeOrNotAtAll()
    {
        QFETCH(QByteArray, second);
        QFETCH(bool, readable);

        const QByteArray first = QJsonDocument(profile(QStringLiteral("11111111-2222-4333-8444-555555555555"),
                                                       QStringLiteral("First")))
                                     .toJson(QJsonDocument::Compact);
        // The first element is always valid, so two prompts mean the list was read whole and zero
        // means one bad element rejected all of it.
        const QByteArray data = '[' + first + ',' + second + ']';
        // The flag is set, so an unreadable list is not replaced by reseeding.
        store(data, true);

        CustomPromptStore store(*m_defaults);
        QCOMPARE(store.prompts().size(), readable ? 2 : 0);
        // Whatever was read, the stored bytes stay exactly as written: loading a seeded list
        // neither rewrites nor repairs it.
        QCOMPARE(m_defaults->data(CustomPromptStore::storageKey), std::optional<QByteArray>(data));
    }

    void absentOptionalKeysTakeDefaults_data()
    {
        QTest::addColumn<QJsonValue>("fill"); // what the optional keys hold
        // In the absent row the optional keys are not written at all; in the null row each one is
        // present holding JSON null.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
    }

    void absentOptionalKeysTakeDefaults()
    {
        QFETCH(QJsonValue, fill);
        QJsonObject object{{QStringLiteral("id"), kCustomId},
                           {QStringLiteral("name"), QStringLiteral("P")},
                           {QStringLiteral("systemPrompt"), QStringLiteral("S")},
                           {QStringLiteral("icon"), QStringLiteral("star")}};
        if (!fill.isUndefined()) {
            // These are the seven optional keys; id, name, systemPrompt and icon are required and
            // are always set above.
            for (const char *key : {"providerOverride", "modelOverride", "color", "isBuiltIn", "builtInKey",
                                    "userContext", "userDocuments"})
                object.insert(QLatin1String(key), fill);
        }
        store(json({object}), true);

        CustomPromptStore store(*m_defaults);
        QCOMPARE(store.prompts().size(), 1);
        const CustomPrompt &read = store.prompts().first();
        QCOMPARE(read.idText(), kCustomId);
        // The defaults are an orange colour, not built-in, empty context and documents, and no
        // overrides or builtInKey.
        QCOMPARE(read.color, QStringLiteral("orange"));
        QCOMPARE(read.isBuiltIn, false);
        QCOMPARE(read.userContext, QString());
        QCOMPARE(read.userDocuments, QString());
        QVERIFY(!read.providerOverride && !read.modelOverride && !read.builtInKey);
    }

    void undecodableData_data()
    {
        QTest::addColumn<bool>("seeded");
        QTest::newRow("before seeding: built-ins replace it") << false;
        QTest::newRow("after seeding: empty list, data kept") << true;
    }

    void undecodableData()
    {
        QFETCH(bool, seeded);
        // A JSON array with no closing bracket, so the text does not parse.
        const QByteArray garbage("[{\"id\": 1}");
        store(garbage, seeded);

        CustomPromptStore store(*m_defaults);
        // After seeding, the store shows an empty list, finds nothing and keeps the bytes. Before
        // seeding, it replaces them with the six built-ins and writes those back.
        if (seeded) {
            QVERIFY(store.prompts().isEmpty());
            QVERIFY(!store.prompt(QStringLiteral("none")));
            QCOMPARE(m_defaults->data(CustomPromptStore::storageKey), std::optional<QByteArray>(garbage));
        } else {
            QCOMPARE(store.prompts().size(), 6);
            QCOMPARE(storedArray().size(), 6);
        }
    }

    // Every profile is tried by id before any is tried by builtInKey; within
    // each pass the first in list order wins.
    void lookupByKey_data()
    {
        // In the lookup below, the first pass compares the key with each id in list order, and the
        // second compares it with each builtInKey.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("foundName"); // empty: nothing found
        QTest::newRow("built-in key") << QStringLiteral("none") << QStringLiteral("Cleanup");
        QTest::newRow("built-in id") << QStringLiteral("00000000-0000-0000-0000-000000000003")
                                     << QStringLiteral("Translation");
        QTest::newRow("custom id") << kCustomId << QStringLiteral("Custom");
        // The id match is case-sensitive, and a lower-case id does not fall back to any other
        // match.
        QTest::newRow("custom id in lower case") << kCustomId.toLower() << QString();
        // This key is the builtInKey of the earlier custom profile and also the id of a later
        // built-in; the id pass runs first, so the built-in is found.
        QTest::newRow("id wins over an earlier builtInKey")
            << QStringLiteral("00000000-0000-0000-0000-000000000004") << QStringLiteral("LinkedIn");
        // No profile has this id, so the builtInKey pass finds the custom profile that uses it as
        // a key.
        QTest::newRow("builtInKey that looks like an id") << QStringLiteral("00000000-0000-0000-0000-000000000009")
                                                          << QStringLiteral("Lookalike");
        QTest::newRow("first of two equal keys") << QStringLiteral("mailer") << QStringLiteral("Email");
        QTest::newRow("unknown") << QStringLiteral("podcast") << QString();
        // An empty key finds nothing, even though several profiles have no builtInKey.
        QTest::newRow("empty") << QString() << QString();
    }

    void lookupByKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, foundName);

        // The two custom profiles whose keys look like built-in ids come before the built-ins, and
        // a second "mailer" comes after the first, so order and pass can be told apart.
        store(json({profile(QStringLiteral("22222222-2222-4222-8222-222222222222"), QStringLiteral("Impostor"), false,
                            QStringLiteral("00000000-0000-0000-0000-000000000004")),
                    profile(QStringLiteral("33333333-3333-4333-8333-333333333333"), QStringLiteral("Lookalike"),
                            false, QStringLiteral("00000000-0000-0000-0000-000000000009")),
                    profile(QStringLiteral("00000000-0000-0000-0000-000000000001"), QStringLiteral("Cleanup"), true,
                            QStringLiteral("none")),
                    profile(QStringLiteral("00000000-0000-0000-0000-000000000003"), QStringLiteral("Translation"),
                            true, QStringLiteral("translate")),
                    profile(QStringLiteral("00000000-0000-0000-0000-000000000004"), QStringLiteral("LinkedIn"), true,
                            QStringLiteral("creator")),
                    profile(QStringLiteral("00000000-0000-0000-0000-000000000006"), QStringLiteral("Email"), true,
                            QStringLiteral("mailer")),
                    profile(QStringLiteral("44444444-4444-4444-8444-444444444444"), QStringLiteral("Second mailer"),
                            false, QStringLiteral("mailer")),
                    profile(kCustomId, QStringLiteral("Custom"))}),
              true);

        // The flag is set, so the list is read as stored rather than reseeded.
        CustomPromptStore store(*m_defaults);
        const std::optional<CustomPrompt> found = store.prompt(key);
        QCOMPARE(found ? found->name : QString(), foundName);
    }

    // Context or documents that are only whitespace, a no-break space included, are skipped.
    // Otherwise each is appended as stored after a "---" separator and its heading. Example:
    // "Rewrite." with context "x" gives "Rewrite.", a blank line, "---", a blank line, the context
    // heading, a newline and "x".
    void fullSystemPrompt_data()
    {
        QTest::addColumn<QString>("systemPrompt");
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("documents");
        QTest::addColumn<QString>("expected");

        const QString s = QStringLiteral("Rewrite.");
        QTest::newRow("instructions only") << s << QString() << QString() << s;
        QTest::newRow("blank context and documents") << s << QStringLiteral(" \n\t\u00a0\r\n ") << QStringLiteral("\n")
                                                     << s;
        QTest::newRow("context") << s << QStringLiteral("x") << QString()
                                 << QStringLiteral("Rewrite.\n\n---\n\nContexte de l'utilisateur :\nx");
        QTest::newRow("documents") << s << QString() << QStringLiteral("d")
                                   << QStringLiteral("Rewrite.\n\n---\n\nDocuments de référence :\nd");
        // Leading and trailing spaces are kept, and a context that ends in a newline still gets
        // the full blank-line separator before the documents.
        QTest::newRow("both, kept as stored")
            << s << QStringLiteral(" x\n") << QStringLiteral("d ")
            << QStringLiteral("Rewrite.\n\n---\n\nContexte de l'utilisateur :\n x\n\n\n---\n\n"
                              "Documents de référence :\nd ");
        // Empty instructions still get the separator before the context, so the result starts with
        // two newlines.
        QTest::newRow("empty instructions with context")
            << QString() << QStringLiteral("x") << QString()
            << QStringLiteral("\n\n---\n\nContexte de l'utilisateur :\nx");
        QTest::newRow("nothing at all") << QString() << QString() << QString() << QString();
    }

    void fullSystemPrompt()
    {
        QFETCH(QString, systemPrompt);
        QFETCH(QString, context);
        QFETCH(QString, documents);
        QFETCH(QString, expected);

        // A default CustomPrompt is enough, because the test sets only the three text fields that
        // fullSystemPrompt joins.
        CustomPrompt prompt;
        prompt.systemPrompt = systemPrompt;
        prompt.userContext = context;
        prompt.userDocuments = documents;
        QCOMPARE(prompt.fullSystemPrompt(), expected);
    }
};

TARNEL_TEST(TstCustomPrompts)
#include "tst_customprompts.moc"
