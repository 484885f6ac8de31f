/*
 * Checks how SkillCoding turns a JSON array of skill objects into a list and back. decode returns
 * no value as soon as any element breaks a key rule, and encode writes compact JSON that decodes
 * to equal skills. Two fixture builders give a minimal and a full skill object, and the
 * data-driven tests replace or remove one key of the full one per row. Also covered are the file
 * order and text of preferenceLines, map-style equality of SkillPreferences, and the tool group
 * catalogue, whose names depend on the app language set through TextLanguage.
 */
#include "core/TextLanguage.h"
#include "skills/SkillCoding.h"
#include "skills/SkillPreferences.h"
#include "TestRegistry.h"
#include "skills/ToolGroupInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Registers SkillPreferences with the meta-type system, which QTest needs before
// addColumn<SkillPreferences> and QFETCH can carry it in preferenceLinesText_data.
Q_DECLARE_METATYPE(SkillPreferences)

namespace {

// The seven keys that memberRules_data treats as required. The timestamps have fractions (.25, .5)
// so that tests reading them back check the double value exactly, not only its whole part.
QJsonObject requiredKeysOnly()
{
    return QJsonObject{
        {QStringLiteral("id"), QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301")},
        {QStringLiteral("name"), QStringLiteral("Coach")},
        {QStringLiteral("icon"), QStringLiteral("🍳")},
        {QStringLiteral("prompt"), QStringLiteral("Tu es le coach cuisine.")},
        {QStringLiteral("isEnabled"), true},
        {QStringLiteral("createdAt"), 700000000.25},
        {QStringLiteral("updatedAt"), 700000100.5},
    };
}

// Adds the seven optional keys to the required ones, each with a valid value, so a memberRules row
// that changes a single key tests only that key's rule.
QJsonObject allKeys()
{
    QJsonObject object = requiredKeysOnly();
    object.insert(QStringLiteral("category"), QStringLiteral("cooking"));
    object.insert(QStringLiteral("isBuiltIn"), false);
    object.insert(QStringLiteral("model"), QStringLiteral("gpt-5.4-nano"));
    object.insert(QStringLiteral("toolGroups"), QJsonArray{QStringLiteral("web"), QStringLiteral("notes")});
    object.insert(QStringLiteral("keywords"), QStringLiteral("recette, cuisine"));
    object.insert(QStringLiteral("examples"), QJsonArray{QStringLiteral("une recette")});
    object.insert(QStringLiteral("preferences"), QJsonObject{{QStringLiteral("regime"), QStringLiteral("vegetarien")}});
    return object;
}

// Wraps one object in a one-element array with no white space. wholeFile_data strips the outer
// brackets from this text to reuse the bare object.
QByteArray fileOf(const QJsonObject &object)
{
    return QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Compact);
}

// A skill that exercises the round trip: a quote in the name, a multi-code-point icon, a line feed
// and accents in the prompt, a negative createdAt, a six-digit fraction, a tool group id outside
// the catalogue, an empty example, and preferences inserted out of alphabetical order.
Skill sampleSkill()
{
    Skill skill;
    skill.id = QUuid::fromString(QStringLiteral("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"));
    skill.name = QStringLiteral("Coach \"Cuisine\"");
    skill.icon = QStringLiteral("👩🏽‍🍳");
    skill.prompt = QStringLiteral("Ligne un.\nLigne deux, avec des accents : é à ç.");
    skill.isEnabled = false;
    skill.createdAt = -12.345678; // before 2001
    skill.updatedAt = 700000000.123456;
    skill.category = QStringLiteral("cooking");
    skill.isBuiltIn = true;
    skill.model = QStringLiteral("gpt-5.4-nano");
    // The id not in the catalogue must come back unchanged, because the decoded skill is compared
    // to this one with ==.
    skill.toolGroups = {QStringLiteral("notes"), QStringLiteral("web"), QStringLiteral("not-a-group")};
    skill.keywords = QStringLiteral("recette, recipe");
    // The empty example string must survive decoding as an element, not be dropped.
    skill.examples = {QStringLiteral("une idée de dessert"), QString()};
    skill.preferences = {{QStringLiteral("zeta"), QStringLiteral("1")},
                         {QStringLiteral("alpha"), QStringLiteral("2")},
                         {QStringLiteral("mid"), QStringLiteral("3")}};
    return skill;
}

} // namespace

// Each test builds its input in memory and calls the static SkillCoding functions directly, so no
// test depends on another or on a file on disk.
class TstSkillCoding : public QObject
{
    Q_OBJECT

private slots:
    // One key of an otherwise complete skill is replaced (or removed, for an
    // undefined value); the whole file loads or fails with it.
    void memberRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("loads");

        // An undefined value marks a row that removes the key, since a JSON object cannot hold
        // undefined.
        const QJsonValue missing(QJsonValue::Undefined);
        const QJsonValue null(QJsonValue::Null);
        // For the required keys, both a missing key and an explicit null make the whole file fail.
        for (const char *key : {"id", "name", "icon", "prompt", "isEnabled", "createdAt", "updatedAt"}) {
            QTest::addRow("%s missing", key) << QString::fromLatin1(key) << missing << false;
            QTest::addRow("%s null", key) << QString::fromLatin1(key) << null << false;
        }
        // For the optional keys, a missing key and a null are both read as absent, and the file
        // still loads.
        for (const char *key : {"category", "isBuiltIn", "model", "toolGroups", "keywords", "examples", "preferences"}) {
            QTest::addRow("%s missing", key) << QString::fromLatin1(key) << missing << true;
            QTest::addRow("%s null", key) << QString::fromLatin1(key) << null << true;
        }
        // The id must be the bare 36-character hyphenated form. Lower case is accepted, but
        // braces, missing hyphens, a short value or trailing white space are not.
        QTest::newRow("id lower case") << "id" << QJsonValue("3f2504e0-4f89-41d3-9a0c-0305e82c3301") << true;
        QTest::newRow("id in braces") << "id" << QJsonValue("{3F2504E0-4F89-41D3-9A0C-0305E82C3301}") << false;
        QTest::newRow("id without hyphens") << "id" << QJsonValue("3F2504E04F8941D39A0C0305E82C3301") << false;
        QTest::newRow("id too short") << "id" << QJsonValue("3F2504E0-4F89-41D3-9A0C-0305E82C330") << false;
        QTest::newRow("id with a trailing line feed") << "id" << QJsonValue("3F2504E0-4F89-41D3-9A0C-0305E82C3301\n")
                                                      << false;
        // Types are not coerced: a boolean field rejects both the text "true" and the number 1.
        QTest::newRow("isEnabled as text") << "isEnabled" << QJsonValue("true") << false;
        QTest::newRow("isEnabled as number") << "isEnabled" << QJsonValue(1) << false;
        QTest::newRow("isBuiltIn as number") << "isBuiltIn" << QJsonValue(0) << false;
        QTest::newRow("createdAt as text") << "createdAt" << QJsonValue("2024-01-01T00:00:00Z") << false;
        // A whole number is accepted where a timestamp is expected, since JSON has a single number
        // type.
        QTest::newRow("createdAt whole number") << "createdAt" << QJsonValue(700000000) << true;
        QTest::newRow("name as number") << "name" << QJsonValue(3) << false;
        QTest::newRow("category as number") << "category" << QJsonValue(3) << false;
        QTest::newRow("keywords as list") << "keywords" << QJsonValue(QJsonArray{QStringLiteral("a")}) << false;
        QTest::newRow("toolGroups as text") << "toolGroups" << QJsonValue("web") << false;
        // A single non-text element is enough to reject the whole toolGroups list.
        QTest::newRow("toolGroups holding a number") << "toolGroups" << QJsonValue(QJsonArray{QStringLiteral("web"), 2}) << false;
        // Every preferences value must be text; a boolean value rejects the file.
        QTest::newRow("preferences value not text") << "preferences" << QJsonValue(QJsonObject{{QStringLiteral("a"), true}}) << false;
        QTest::newRow("preferences as list") << "preferences" << QJsonValue(QJsonArray{}) << false;
        // A key outside the known set is ignored on decode rather than rejected.
        QTest::newRow("unknown key") << "ttsInstruction" << QJsonValue("calm") << true;
    }

    void memberRules()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, loads);

        QJsonObject object = allKeys();
        // Applies this row's change to a fresh copy of the full object, either deleting the key or
        // overwriting its value.
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        const auto skills = SkillCoding::decode(fileOf(object));
        // Loading means the optional holds a value; when it does, the single element must come
        // back as one skill.
        QCOMPARE(skills.has_value(), loads);
        if (loads)
            QCOMPARE(skills->size(), 1);
    }

    void wholeFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("count"); // -1: fails

        // Turns the compact "[{...}]" into the bare "{...}" so the rows can build arrays of any
        // shape around it.
        const QByteArray good = fileOf(allKeys()).mid(1).chopped(1);
        QTest::newRow("empty list") << QByteArray("[]") << 0;
        QTest::newRow("two skills") << "[" + good + "," + good + "]" << 2;
        // One bad element fails the whole file; decode never returns only the good elements.
        QTest::newRow("second element broken") << "[" + good + ",{\"name\":\"x\"}]" << -1;
        QTest::newRow("element not an object") << "[" + good + ",3]" << -1;
        // A single object at the top level is refused: the file must be an array.
        QTest::newRow("object at top level") << good << -1;
        QTest::newRow("not JSON") << QByteArray("[{\"id\":") << -1;
        // Empty bytes are not JSON and fail, unlike "[]", which loads as zero skills.
        QTest::newRow("empty file") << QByteArray() << -1;
    }

    void wholeFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, count);
        const auto skills = SkillCoding::decode(file);
        // A count of -1 in the data stands for a decode that returns no value.
        QCOMPARE(skills.has_value(), count >= 0);
        if (skills)
            QCOMPARE(skills->size(), count);
    }

    // With only the required keys, each optional field reads as its empty default. On encode,
    // category and model are left out, while isBuiltIn and the four collections are written even
    // when empty.
    void requiredKeysGiveDefaultsAndSaveTheRest()
    {
        const auto skills = SkillCoding::decode(fileOf(requiredKeysOnly()));
        QVERIFY(skills);
        const Skill &skill = skills->first();
        QCOMPARE(skill.id, QUuid::fromString(QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301")));
        QCOMPARE(skill.createdAt, 700000000.25);
        QVERIFY(!skill.category);
        QVERIFY(!skill.isBuiltIn);
        QVERIFY(!skill.model);
        QVERIFY(skill.toolGroups.isEmpty());
        QVERIFY(skill.keywords.isEmpty());
        QVERIFY(skill.examples.isEmpty());
        QVERIFY(skill.preferences.isEmpty());

        const auto encoded = SkillCoding::encode(*skills);
        QVERIFY(encoded);
        const QJsonObject written = QJsonDocument::fromJson(*encoded).array().first().toObject();
        QStringList keys = written.keys();
        keys.sort();
        // Twelve keys: the absent optionals category and model are omitted rather than written as
        // null.
        QCOMPARE(keys, QStringList({"createdAt", "examples", "icon", "id", "isBuiltIn", "isEnabled", "keywords", "name",
                                    "preferences", "prompt", "toolGroups", "updatedAt"}));
    }

    void roundTripKeepsEveryField()
    {
        const Skill skill = sampleSkill();
        // A second, freshly made skill checks that encoding handles more than one element and the
        // defaults of a new skill.
        const auto encoded = SkillCoding::encode({skill, Skill::makeNew()});
        QVERIFY(encoded);
        // The output is compact (no line feeds), contains no null literal, and writes the id in
        // upper case without braces, even though sampleSkill parsed it from a lower-case braced
        // string.
        QVERIFY(encoded->startsWith("[{"));
        QVERIFY(!encoded->contains('\n'));
        QVERIFY(!encoded->contains("null"));
        QVERIFY(encoded->contains("\"6BA7B810-9DAD-11D1-80B4-00C04FD430C8\""));

        const auto decoded = SkillCoding::decode(*encoded);
        QVERIFY(decoded);
        QCOMPARE(decoded->size(), 2);
        // Skill equality compares preferences as maps, so the entries() check below is what proves
        // their order survives too.
        QVERIFY(decoded->first() == skill);
        // The timestamps are compared exactly: both values must survive their text form without
        // rounding.
        QCOMPARE(decoded->first().createdAt, -12.345678);
        QCOMPARE(decoded->first().updatedAt, 700000000.123456);
        QCOMPARE(decoded->first().preferences.entries(), skill.preferences.entries());
        // An empty list encodes to the two bytes "[]".
        QVERIFY(SkillCoding::encode({}) == std::optional<QByteArray>("[]"));
    }

    void preferencesKeepTheFileOrder()
    {
        QByteArray file = fileOf(requiredKeysOnly());
        // Removes the closing "}]" of the compact output so a preferences member can be appended
        // inside the object, then closed again.
        file.chop(2);
        file += R"(,"preferences":{"zeta":"1","alpha":"2","mid":"3"}}])";
        const auto skills = SkillCoding::decode(file);
        QVERIFY(skills);
        // Preferences come back in file order, not sorted: zeta before alpha. preferenceLines
        // joins "key : value" pairs with line feeds.
        QCOMPARE(preferenceLines(skills->first().preferences), QStringLiteral("zeta : 1\nalpha : 2\nmid : 3"));
    }

    // preferenceLines trims each value of white space, including Unicode separators, and drops an
    // entry whose value is then empty. It keeps the key as stored and keeps line breaks inside a
    // value.
    void preferenceLinesText_data()
    {
        QTest::addColumn<SkillPreferences>("preferences");
        QTest::addColumn<QString>("lines");

        // No preferences, or only blank ones, give an empty string.
        QTest::newRow("empty") << SkillPreferences() << QString();
        QTest::newRow("all blank") << SkillPreferences{{"a", " "}, {"b", "\n\t"}} << QString();
        QTest::newRow("blank and padded") << SkillPreferences{{"ton", "   "}, {"langue", "  francais \n"}}
                                          << QStringLiteral("langue : francais");
        QTest::newRow("unicode separators") << SkillPreferences{{"k", QStringLiteral("\u00a0\u2028v\u2029\u0085\u3000")}}
                                            << QStringLiteral("k : v");
        // The key is not trimmed: " k " followed by " : " gives two spaces before the colon.
        QTest::newRow("key kept as stored") << SkillPreferences{{" k ", "v"}} << QStringLiteral(" k  : v");
        QTest::newRow("inner line break kept") << SkillPreferences{{"z", "a\nb"}, {"a", "c"}}
                                               << QStringLiteral("z : a\nb\na : c");
    }

    void preferenceLinesText()
    {
        QFETCH(SkillPreferences, preferences);
        QFETCH(QString, lines);
        QCOMPARE(preferenceLines(preferences), lines);
    }

    // Equality ignores insertion order but needs the same keys with the same values; a missing key
    // or a different value makes the maps unequal.
    void preferencesCompareAsMaps()
    {
        const SkillPreferences a{{"x", "1"}, {"y", "2"}};
        QVERIFY(a == (SkillPreferences{{"y", "2"}, {"x", "1"}}));
        QVERIFY(!(a == (SkillPreferences{{"x", "1"}, {"y", "3"}})));
        QVERIFY(!(a == (SkillPreferences{{"x", "1"}})));
    }

    // ToolGroupInfo::all reads the app language at call time, so two calls made under different
    // languages return translated names. The language is reset to nullopt afterwards so later
    // tests start from the default.
    void toolGroupNamesFollowTheLanguage()
    {
        TextLanguage::setAppLanguage(QStringLiteral("fr"));
        const QList<ToolGroupInfo> french = ToolGroupInfo::all();
        TextLanguage::setAppLanguage(QStringLiteral("en"));
        const QList<ToolGroupInfo> english = ToolGroupInfo::all();
        TextLanguage::setAppLanguage(std::nullopt);

        QStringList ids;
        for (const ToolGroupInfo &group : english)
            ids.append(group.id);
        // Seven groups in a fixed order; the ids do not depend on the language.
        QCOMPARE(ids, QStringList({"web", "email", "notion", "notes", "calendar", "music", "maps"}));
        QCOMPARE(french.at(0).name, QStringLiteral("Recherche web"));
        QCOMPARE(english.at(0).name, QStringLiteral("Web search"));
        QCOMPARE(french.at(3).name, QStringLiteral("Notes & Rappels"));
        QCOMPARE(english.at(3).name, QStringLiteral("Notes & Reminders"));
        // Only the email group has a subtitle, and it is not translated; the web group has none.
        QCOMPARE(french.at(1).subtitle, std::optional<QString>(QStringLiteral("Maildir")));
        QCOMPARE(english.at(1).subtitle, french.at(1).subtitle);
        QVERIFY(!english.at(0).subtitle);
    }
};

TARNEL_TEST(TstSkillCoding)
#include "tst_skillcoding.moc"
