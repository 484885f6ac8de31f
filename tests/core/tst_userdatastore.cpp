/*
 * Tests how UserDataStore reads, checks, seeds and writes back the vocabulary and template
 * variable lists that it keeps as JSON in a UserDefaults file, and how it applies vocabulary
 * corrections to text. Each test first writes raw bytes under the store's keys, then constructs a
 * UserDataStore, then compares what the store exposes with what is left on disk. The JSON helpers
 * below produce the same shape that the store is expected to write. The temporary folder lives as
 * long as the test object. init and cleanup give every test function and data row a fresh
 * UserDefaults over a deleted file.
 */
#include "TestRegistry.h"
#include "core/UserDataStore.h"
#include "core/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Detected and correction texts, in list order.
using Corrections = QList<QPair<QString, QString>>;

// Builds a compact JSON array with one object per pair, in list order. Each object gets a fresh
// random id, so two calls never produce the same bytes.
QByteArray vocabularyJson(const Corrections &corrections)
{
    QJsonArray array;
    for (const auto &[detected, correction] : corrections) {
        // The id is written upper-case and without braces, which is the form
        // firstRunSeedsFiveEmptyVariables expects the store to write.
        array.append(QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                                 {QStringLiteral("detected"), detected},
                                 {QStringLiteral("correction"), correction}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Reads the list as alternating name and value. Because the loop needs both i and i + 1, an odd
// trailing element is dropped: {"n", "v", "x"} gives a single object, n = v.
QByteArray variablesJson(const QStringList &namesAndValues)
{
    QJsonArray array;
    for (qsizetype i = 0; i + 1 < namesAndValues.size(); i += 2) {
        array.append(QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
                                 {QStringLiteral("name"), namesAndValues.at(i)},
                                 {QStringLiteral("value"), namesAndValues.at(i + 1)}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The seeded variable names, in the order the store must produce them. Tests compare against this
// list in order, not as a set.
const QStringList kDefaultNames{QStringLiteral("nom"), QStringLiteral("entreprise"), QStringLiteral("poste"),
                                QStringLiteral("signature"), QStringLiteral("ton")};

QStringList names(const QList<TemplateVariable> &variables)
{
    QStringList result;
    for (const TemplateVariable &variable : variables)
        result << variable.name;
    return result;
}

} // namespace

// The temporary folder is created once per test object and shared by every test function. Only the
// config file inside it is reset between tests.
class TstUserDataStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Held by pointer so that init can replace it with a store over a freshly deleted file.
    std::unique_ptr<UserDefaults> m_defaults;

private slots:
    void init()
    {
        // The file is removed before the new UserDefaults is constructed, so the new one starts
        // with no keys, including no seeded flag.
        QFile::remove(m_dir.filePath(QStringLiteral("Tarnel.conf")));
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("Tarnel.conf")));
    }

    void cleanup()
    {
        // Destroys the UserDefaults before the next init deletes its file.
        m_defaults.reset();
    }

    void applyVocabulary_data()
    {
        QTest::addColumn<Corrections>("corrections");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // Converts UTF-8 literals, so the accented and non-Latin rows compare as real characters
        // and not as Latin-1 bytes.
        const auto c = [](const char *detected, const char *correction) {
            return QPair<QString, QString>(QString::fromUtf8(detected), QString::fromUtf8(correction));
        };
        // With no entries, text full of pattern characters comes back unchanged.
        QTest::newRow("empty vocabulary") << Corrections{} << QStringLiteral("Gpt a.b $1") << QStringLiteral("Gpt a.b $1");
        // Matching ignores case and is not bound to word edges, so the "gpt" inside "chatgpt" is
        // replaced too.
        QTest::newRow("any case, inside words") << Corrections{c("gpt", "GPT")}
                                                << QStringLiteral("Gpt, gPT et gpt dans chatgpt")
                                                << QStringLiteral("GPT, GPT et GPT dans chatGPT");
        // Detected text is matched literally, so "axb" does not match "a.b", while "A.B" does,
        // because case is ignored.
        QTest::newRow("dot is literal") << Corrections{c("a.b", "X")} << QStringLiteral("axb a.b A.B")
                                        << QStringLiteral("axb X X");
        QTest::newRow("plus is literal") << Corrections{c("1+1", "deux")} << QStringLiteral("1+1 11 111")
                                         << QStringLiteral("deux 11 111");
        // Pattern syntax inside detected text is treated as plain characters: "\d (x)*" matches
        // only itself, not "1 x".
        QTest::newRow("pattern syntax in detected") << Corrections{c("\\d (x)*", "ok")}
                                                    << QStringLiteral("1 x \\d (x)*") << QStringLiteral("1 x ok");
        // The correction is inserted verbatim, with no group references expanded: "$1", "\1" and
        // "$0" appear as typed.
        QTest::newRow("dollar and backslash in correction") << Corrections{c("prix", "$1 \\1 \\ $0")}
                                                            << QStringLiteral("le prix")
                                                            << QStringLiteral("le $1 \\1 \\ $0");
        // Case folding has to work beyond ASCII, so "ÉLISE" matches "élise".
        QTest::newRow("accented capitals") << Corrections{c("élise", "Élise")} << QStringLiteral("ÉLISE et élise")
                                           << QStringLiteral("Élise et Élise");
        QTest::newRow("non-latin letters") << Corrections{c("москва", "Москва")} << QStringLiteral("МОСКВА")
                                           << QStringLiteral("Москва");
        // Both characters of the text are outside the basic plane, each is a surrogate pair, and
        // each matches the detected text once case is ignored. The expected "DD" shows that whole
        // pairs are compared, not single UTF-16 units.
        QTest::newRow("outside the basic plane") << Corrections{c("\xf0\x90\x90\xa8", "D")}
                                                 << QString::fromUtf8("\xf0\x90\x90\x80\xf0\x90\x90\xa8")
                                                 << QStringLiteral("DD");
        // Scanning goes left to right without overlap: in "aaa", the first "aa" becomes "b" and
        // the last "a" has no partner, giving "ba".
        QTest::newRow("left to right, no overlap") << Corrections{c("aa", "b")} << QStringLiteral("aaa")
                                                   << QStringLiteral("ba");
        // Corrections run in list order, each on the previous result: "a" becomes "b", then "b"
        // becomes "c".
        QTest::newRow("corrections chain") << Corrections{c("a", "b"), c("b", "c")} << QStringLiteral("a")
                                           << QStringLiteral("c");
        // In reverse order, "b" to "c" finds nothing in "a", and only then does "a" become "b", so
        // the result stays "b".
        QTest::newRow("reverse order does not chain") << Corrections{c("b", "c"), c("a", "b")} << QStringLiteral("a")
                                                      << QStringLiteral("b");
        // An entry with empty detected text or an empty correction is skipped, not applied. "a" is
        // therefore not deleted, and only "b" to "c" changes "ab" into "ac".
        QTest::newRow("empty detected or correction skipped") << Corrections{c("", "x"), c("a", ""), c("b", "c")}
                                                              << QStringLiteral("ab") << QStringLiteral("ac");
        // Only the empty string counts as empty. A single space is a valid detected text.
        QTest::newRow("a space is not empty") << Corrections{c(" ", "_")} << QStringLiteral("a b")
                                              << QStringLiteral("a_b");
    }

    void applyVocabulary()
    {
        QFETCH(Corrections, corrections);
        QFETCH(QString, text);
        QFETCH(QString, expected);

        m_defaults->setValue(UserDataStore::vocabularyKey, vocabularyJson(corrections));
        UserDataStore store(*m_defaults);
        // All entries are loaded, even the empty ones that applying skips, so the count always
        // matches the input.
        QCOMPARE(store.vocabulary().size(), corrections.size());
        QCOMPARE(store.applyVocabulary(text), expected);
    }

    // Each row appends one hand-written element, second, after a valid generated element. The row
    // says whether the whole list is accepted (two entries) or rejected (none).
    void storedListsReadWholeOrNotAtAll_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("second"); // the element after a readable one
        QTest::addColumn<bool>("readable");

        const QString vocabulary = UserDataStore::vocabularyKey;
        const QString variables = UserDataStore::variablesKey;
        // A fixed, well-formed upper-case id, reused by the rows that must fail for another
        // reason.
        const QByteArray id = "\"id\":\"0A1B2C3D-0000-4000-8000-00000000000F\"";
        QTest::newRow("entry") << vocabulary << QByteArray("{" + id + ",\"detected\":\"a\",\"correction\":\"b\"}") << true;
        // Lower-case ids and unknown extra keys must still be accepted.
        QTest::newRow("entry, lower-case id, extra key")
            << vocabulary << QByteArray("{\"id\":\"0a1b2c3d-0000-4000-8000-00000000000f\",\"detected\":\"a\","
                                        "\"correction\":\"b\",\"note\":1}")
            << true;
        // A missing field and a null field both make the element, and so the whole list,
        // unreadable.
        QTest::newRow("entry without correction") << vocabulary << QByteArray("{" + id + ",\"detected\":\"a\"}") << false;
        QTest::newRow("entry with null detected")
            << vocabulary << QByteArray("{" + id + ",\"detected\":null,\"correction\":\"b\"}") << false;
        QTest::newRow("entry without id") << vocabulary << QByteArray("{\"detected\":\"a\",\"correction\":\"b\"}")
                                          << false;
        QTest::newRow("variable") << variables << QByteArray("{" + id + ",\"name\":\"nom\",\"value\":\"\"}") << true;
        // A variable's value must be a JSON string: the number 42 is rejected rather than
        // converted.
        QTest::newRow("variable with numeric value")
            << variables << QByteArray("{" + id + ",\"name\":\"age\",\"value\":42}") << false;
        // An id that does not parse as a UUID rejects the list.
        QTest::newRow("variable with bad id")
            << variables << QByteArray("{\"id\":\"42\",\"name\":\"nom\",\"value\":\"\"}") << false;
    }

    void storedListsReadWholeOrNotAtAll()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, second);
        QFETCH(bool, readable);

        const bool isVocabulary = key == UserDataStore::vocabularyKey;
        // A one-element array from the matching helper, so the first element is always readable
        // and only second decides the outcome.
        const QByteArray first = isVocabulary ? vocabularyJson({{QStringLiteral("x"), QStringLiteral("y")}})
                                              : variablesJson({QStringLiteral("n"), QStringLiteral("v")});
        // Compact JSON ends with "]". Chopping that and appending gives "[{first}," + second +
        // "]", a valid two-element array.
        const QByteArray data = first.chopped(1) + ',' + second + ']';
        m_defaults->setValue(key, data);
        // Marks the store as already seeded, so the five default variables are not appended and
        // the variable count reflects only the stored list.
        m_defaults->setValue(UserDataStore::seededKey, true);

        UserDataStore store(*m_defaults);
        const qsizetype count = isVocabulary ? store.vocabulary().size() : store.variables().size();
        // All or nothing: one bad element means zero entries, never just the one good entry.
        QCOMPARE(count, readable ? 2 : 0);
        // A rejected list is left on disk byte for byte, not rewritten or cleared.
        QCOMPARE(m_defaults->data(key), std::optional<QByteArray>(data));
    }

    // With an empty file, the store creates the five default variables with empty values and
    // distinct ids, sets the seeded flag and persists them.
    void firstRunSeedsFiveEmptyVariables()
    {
        UserDataStore store(*m_defaults);
        QCOMPARE(names(store.variables()), kDefaultNames);
        QSet<QUuid> ids;
        for (const TemplateVariable &variable : store.variables()) {
            QVERIFY(variable.value.isEmpty());
            QVERIFY(!variable.id.isNull());
            ids.insert(variable.id);
        }
        // Five distinct non-null ids, since the set drops duplicates.
        QCOMPARE(ids.size(), 5);
        QVERIFY(m_defaults->boolValue(UserDataStore::seededKey));

        // Stored in the shared JSON form: upper-case ids, every key written.
        const QJsonArray stored =
            QJsonDocument::fromJson(m_defaults->data(UserDataStore::variablesKey).value_or(QByteArray())).array();
        QCOMPARE(stored.size(), 5);
        // Anchored with \A and \z, so the whole id must be upper-case hex in 8-4-4-4-12 groups.
        static const QRegularExpression upperId(QStringLiteral("\\A[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\z"));
        for (int i = 0; i < 5; ++i) {
            const QJsonObject object = stored.at(i).toObject();
            QVERIFY(upperId.match(object.value(QStringLiteral("id")).toString()).hasMatch());
            QCOMPARE(object.value(QStringLiteral("name")).toString(), kDefaultNames.at(i));
            // The value must be written as an empty string, not omitted or null.
            QCOMPARE(object.value(QStringLiteral("value")), QJsonValue(QString()));
        }

        // A second store over the same file reads the saved list instead of seeding again.
        UserDataStore restarted(*m_defaults);
        QCOMPARE(restarted.variables(), store.variables());
    }

    // Existing variables come first and the defaults are appended after them. Names are not
    // de-duplicated, so "nom" appears twice among the seven entries.
    void seedingAppendsToStoredVariables()
    {
        m_defaults->setValue(UserDataStore::variablesKey,
                             variablesJson({QStringLiteral("nom"), QStringLiteral("Alice"), QStringLiteral("ville"),
                                            QStringLiteral("Lyon")}));
        UserDataStore store(*m_defaults);
        QCOMPARE(names(store.variables()), QStringList({QStringLiteral("nom"), QStringLiteral("ville")}) + kDefaultNames);
        QCOMPARE(store.variables().first().value, QStringLiteral("Alice"));

        // On restart the seeded flag stops a second append, so the seven entries stay seven.
        UserDataStore restarted(*m_defaults);
        QCOMPARE(restarted.variables(), store.variables());
    }

    void undecodableVariables_data()
    {
        QTest::addColumn<bool>("seeded");
        QTest::newRow("before seeding: defaults replace it") << false;
        QTest::newRow("after seeding: empty list, data kept") << true;
    }

    // Unparsable variable bytes are handled by the seeded flag. Before seeding, the defaults
    // replace them and are saved, which the restart confirms. After seeding, the list is empty and
    // the bytes are kept as they were.
    void undecodableVariables()
    {
        QFETCH(bool, seeded);
        const QByteArray garbage("{not json");
        m_defaults->setValue(UserDataStore::variablesKey, garbage);
        if (seeded)
            m_defaults->setValue(UserDataStore::seededKey, true);

        UserDataStore store(*m_defaults);
        if (seeded) {
            QVERIFY(store.variables().isEmpty());
            QCOMPARE(m_defaults->data(UserDataStore::variablesKey), std::optional<QByteArray>(garbage));
        } else {
            QCOMPARE(names(store.variables()), kDefaultNames);
            UserDataStore restarted(*m_defaults);
            QCOMPARE(restarted.variables(), store.variables());
        }
    }
};

TARNEL_TEST(TstUserDataStore)
#include "tst_userdatastore.moc"
