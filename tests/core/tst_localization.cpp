/*
 * Checks the localization table and the L() lookup. The main rows must match the key list in a
 * fixture file, and every key the app sources name must exist. Each row must have a well-formed
 * key and the same placeholders in French and English, and selected keys must give exact texts.
 * The tests also cover how a language code is chosen from a stored setting or the system's UI
 * languages, how lookups follow changes to the stored language, and how unknown keys come back
 * unchanged. The first test reruns itself in a child process so that several threads can race on
 * the table's first build. cleanup() clears the forced app language after every test function.
 */
#include "core/Localization.h"
#include "core/TextLanguage.h"
#include "core/LocalizationRows.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <latch>
#include <thread>
#include <vector>

namespace {

const QString kAppLanguage = QStringLiteral("app_language");
// Environment variable that marks the child run of the first-use test. When it is present, that
// test races threads instead of launching a child.
const char kFirstUseChild[] = "TARNEL_LOCALIZATION_FIRST_USE_CHILD";

// Uses TARNEL_TEST_FIXTURES as the base folder when it is set, and otherwise lets QFINDTESTDATA
// search for the relative fixtures path.
QString fixturePath(const QString &name)
{
    const QString dir = qEnvironmentVariable("TARNEL_TEST_FIXTURES");
    if (!dir.isEmpty())
        return dir + QStringLiteral("/fixtures/") + name;
    return QFINDTESTDATA(QStringLiteral("fixtures/") + name);
}

// What L() should give for a key when nothing is stored under "app_language".
QString systemLanguage()
{
    // Passing nullopt makes languageCode decide from the system's UI languages alone.
    return Localization::languageCode(std::nullopt, QLocale::system().uiLanguages());
}

} // namespace

class LocalizationTest : public QObject
{
    Q_OBJECT

private slots:
    // Must not look anything up: the first test below relies on the table not
    // being built yet in its child process.
    void cleanup();

    void concurrentFirstLookupsGetFinishedTable();

    void tableHoldsExactlyTheListedKeys();
    void everyKeyTheSourcesNameIsInTheTable();
    void everyRowIsComplete();
    void exactTexts_data();
    void exactTexts();

    void languageCode_data();
    void languageCode();
    void lookupFollowsStoredLanguage_data();
    void lookupFollowsStoredLanguage();
    void languageChangeShowsInNextLookup();
    void unknownKeyComesBackUnchanged_data();
    void unknownKeyComesBackUnchanged();
};

void LocalizationTest::cleanup()
{
    // Clears the language forced by setAppLanguage so the next test function does not inherit it.
    TextLanguage::setAppLanguage(std::nullopt);
}

void LocalizationTest::concurrentFirstLookupsGetFinishedTable()
{
    if (!qEnvironmentVariableIsSet(kFirstUseChild)) {
        // The table is built once per process and other tests of this
        // executable may have built it already, so the first-use race runs in
        // a fresh process of this same executable, limited to this function.
        QProcess child;
        // The child gets this process's environment plus the marker, so it takes the racing branch
        // below.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kFirstUseChild), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        // Merging the channels puts stderr and stdout in one buffer, which is printed when a check
        // fails.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The arguments limit the child to the LocalizationTest class and this single function.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("-class"), QStringLiteral("LocalizationTest"),
                     QStringLiteral("concurrentFirstLookupsGetFinishedTable")});
        // A timeout of -1 waits for the child without limit.
        QVERIFY2(child.waitForFinished(-1), qPrintable(child.errorString()));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        // Guard against the child matching no test function and passing idly.
        QVERIFY2(output.contains("PASS   : LocalizationTest::concurrentFirstLookupsGetFinishedTable"),
                 output.constData());
        return;
    }

    TextLanguage::setAppLanguage(QStringLiteral("fr"));
    // The list includes an unknown key, which must come back as itself even while the table is
    // being built.
    const QStringList keys = {QStringLiteral("menu_quit"), QStringLiteral("status_ready"),
                              QStringLiteral("error_audio"), QStringLiteral("tab_about"),
                              QStringLiteral("api_no_playlist"), QStringLiteral("no_such_key")};
    const QStringList expected = {QStringLiteral("Quitter"), QStringLiteral("Prêt"),
                                  QStringLiteral("Erreur audio : %1"), QStringLiteral("À propos"),
                                  QStringLiteral("Aucune playlist"), QStringLiteral("no_such_key")};

    constexpr int threadCount = 8;
    // The latch releases all eight threads at once, so their first lookups overlap as closely as
    // possible.
    std::latch start(threadCount);
    std::vector<QStringList> results(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // Each thread begins with a different key so the first calls race
            // on different rows of the table being built.
            QStringList texts(keys.size());
            for (qsizetype i = 0; i < keys.size(); ++i) {
                // For t = 2 and six keys, the thread looks up indices 2, 3, 4, 5, 0, 1. Each
                // result is stored at its own index, so every thread's list can be compared with
                // the same expected list.
                const qsizetype k = (i + t) % keys.size();
                texts[k] = L(keys.at(k));
            }
            results[t] = texts;
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    for (int t = 0; t < threadCount; ++t)
        QCOMPARE(results[t], expected);
    // The finished table holds the 291 keys listed in the fixture plus every session row.
    QCOMPARE(Localization::tableKeys().size(), 291 + qsizetype(Localization::sessionTextRows().size()));
}

void LocalizationTest::tableHoldsExactlyTheListedKeys()
{
    QFile file(fixturePath(QStringLiteral("text_keys.txt")));
    QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(file.fileName()));
    QStringList listed;
    while (!file.atEnd()) {
        // Each line is trimmed, and blank lines are skipped so a trailing newline does not count
        // as a key.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.isEmpty())
            listed << line;
    }
    // The fixture must list exactly 291 keys. The first test relies on this same count.
    QCOMPARE(listed.size(), 291);

    const QSet<QString> listedSet(listed.cbegin(), listed.cend());
    // The set and the list have the same size only if no key is listed twice.
    QCOMPARE(listedSet.size(), listed.size());

    // The main rows hold exactly the listed keys; the session rows hold the
    // build's own texts, under keys of their own.
    QSet<QString> mainSet;
    for (const Localization::TextRow &row : Localization::textRows())
        mainSet.insert(QString::fromLatin1(row.key));
    // Differences are taken in both directions and sorted, so a failure message names the extra
    // and the missing keys in a stable order.
    QStringList unlisted = (mainSet - listedSet).values();
    QStringList missing = (listedSet - mainSet).values();
    unlisted.sort();
    missing.sort();
    QCOMPARE(unlisted, QStringList());
    QCOMPARE(missing, QStringList());
    // Session keys must not appear in the fixture list.
    for (const Localization::TextRow &row : Localization::sessionTextRows())
        QVERIFY2(!listedSet.contains(QString::fromLatin1(row.key)), row.key);
    // A key written twice in the rows would silently lose one of its texts.
    QCOMPARE(qsizetype(Localization::textRows().size() + Localization::sessionTextRows().size()),
             Localization::tableKeys().size());
}

void LocalizationTest::everyKeyTheSourcesNameIsInTheTable()
{
    // A key the table lacks is shown to the user as the key itself.
    static const QRegularExpression named(
        QStringLiteral(R"re((?:\bL\(\s*QStringLiteral\(|\bTexts\.l\()"([^"]*)"\))re"));
    // The pattern above captures the literal key in L(QStringLiteral("...")) and Texts.l("...")
    // calls. A key passed through a variable, or split across lines, is not seen.
    const QStringList keys = Localization::tableKeys();
    const QSet<QString> table(keys.cbegin(), keys.cend());
    QStringList unknown;
    int found = 0;
    // Walks every .cpp, .h and .qml file below src in the source tree, including subfolders.
    QDirIterator files(QStringLiteral(TARNEL_SOURCE_DIR "/src"),
                       {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        // Line by line, leaving out comments, which may show a call's shape.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            // Only lines that start with // are skipped. A comment that follows code on the same
            // line is still scanned.
            if (line.trimmed().startsWith(QLatin1String("//")))
                continue;
            for (QRegularExpressionMatchIterator it = named.globalMatch(line); it.hasNext();) {
                const QString key = it.next().captured(1);
                ++found;
                // Each miss is reported as the file's base name, a colon and the key.
                if (!table.contains(key))
                    unknown << QFileInfo(file.fileName()).fileName() + QLatin1Char(':') + key;
            }
        }
    }
    // With a wrong source directory no calls would be found, and the unknown list would pass while
    // empty.
    QVERIFY2(found > 100, qPrintable(QString::number(found))); // the sources were read
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QStringLiteral(", "))));
}

void LocalizationTest::everyRowIsComplete()
{
    // Keys must start with a lowercase letter, continue with lowercase letters or digits, and use
    // single underscores between parts, with none at the end.
    static const QRegularExpression keyShape(QStringLiteral("^[a-z][a-z0-9]*(_[a-z0-9]+)*$"));
    // Matches %@, %d and %1 through %9. The lists are compared in order, so both languages need
    // the same placeholders in the same sequence.
    static const QRegularExpression placeholder(QStringLiteral("%[@d1-9]"));
    const auto placeholders = [](QStringView text) {
        QStringList found;
        QRegularExpressionMatchIterator it = placeholder.globalMatch(text.toString());
        while (it.hasNext())
            found << it.next().captured();
        return found;
    };

    // Main and session rows are checked together in one list.
    std::vector<Localization::TextRow> rows(Localization::textRows().begin(), Localization::textRows().end());
    rows.insert(rows.end(), Localization::sessionTextRows().begin(), Localization::sessionTextRows().end());
    for (const Localization::TextRow &row : rows) {
        const QString key = QString::fromLatin1(row.key);
        QVERIFY2(keyShape.match(key).hasMatch(), qPrintable(key));
        QVERIFY2(!row.fr.trimmed().isEmpty(), qPrintable(key));
        QVERIFY2(!row.en.trimmed().isEmpty(), qPrintable(key));
        // Callers fill placeholders the same way whatever the language.
        QVERIFY2(placeholders(row.fr) == placeholders(row.en), qPrintable(key));
    }
}

void LocalizationTest::exactTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Exact comparisons pin down whitespace, quotes, arrows and line breaks.
    QTest::newRow("cleanup instruction, en")
        << "en" << "prompt_cleanup_system"
        << QStringLiteral(
               "Clean up this voice transcription.\n"
               "\n"
               "- Remove: uh, um, like, you know, so, basically, I mean, repetitions\n"
               "- Self-corrections: if \"no I meant...\", \"actually rather...\", \"sorry,...\" → keep only the final version\n"
               "- Add punctuation\n"
               "- Fix obvious spelling errors\n"
               "- Don't change anything else\n"
               "\n"
               "Output ONLY the cleaned text.");
    // The French instruction keeps the same English last line as the English one.
    QTest::newRow("cleanup instruction, fr")
        << "fr" << "prompt_cleanup_system"
        << QStringLiteral(
               "Nettoie cette transcription vocale.\n"
               "\n"
               "- Supprime : euh, hum, ben, donc, en fait, tu vois, voilà, répétitions\n"
               "- Auto-corrections : si \"non je voulais dire...\", \"enfin plutôt...\", \"pardon,...\" → garde uniquement la version finale\n"
               "- Ajoute la ponctuation\n"
               "- Corrige l'orthographe évidente\n"
               "- Ne change rien d'autre\n"
               "\n"
               "Output ONLY the cleaned text.");
    // In French a third language goes to French, in English to English.
    QTest::newRow("translate instruction, fr")
        << "fr" << "prompt_translate_system"
        << QStringLiteral(
               "Traduis ce texte.\n"
               "\n"
               "Détecte automatiquement :\n"
               "- La langue source\n"
               "- Traduis vers l'autre langue principale (FR ↔ EN)\n"
               "\n"
               "Si français → traduis en anglais.\n"
               "Si anglais → traduis en français.\n"
               "Si autre langue → traduis en français.\n"
               "\n"
               "Règles :\n"
               "- Traduction naturelle\n"
               "- Garde le ton\n"
               "\n"
               "Output ONLY the translation.");
    QTest::newRow("audio error, en") << "en" << "error_audio" << QStringLiteral("Audio error: %1");
    QTest::newRow("audio error, fr") << "fr" << "error_audio" << QStringLiteral("Erreur audio : %1");
    QTest::newRow("pixels, en") << "en" << "settings_pixels" << QStringLiteral("%1 pixels");
    // Here the French and English texts are identical, and each must still be found under its own
    // language.
    QTest::newRow("pixels, fr") << "fr" << "settings_pixels" << QStringLiteral("%1 pixels");
    QTest::newRow("opening quote, en")
        << "en" << "tuto_2_1_ex2"
        << QStringLiteral("\"Play something chill to work to\" — Tarnel starts a playlist.");
    QTest::newRow("opening quote, fr")
        << "fr" << "tuto_2_1_ex2"
        << QStringLiteral("\"Mets un truc calme pour bosser\" — Tarnel lance une playlist.");
    QTest::newRow("Linux key names, en")
        << "en" << "tuto_2_1_text"
        << QStringLiteral("Press Alt+Space to talk to Tarnel. It understands and acts.");
    QTest::newRow("Linux key names, fr")
        << "fr" << "tuto_2_1_text"
        << QStringLiteral("Appuyez sur Alt+Espace pour parler à Tarnel. Il comprend et agit.");
    // The decimal separator differs: a point in English and a comma in French.
    QTest::newRow("minimum recording, en")
        << "en" << "recording_too_short" << QStringLiteral("Recording too short (min. 1.5 sec)");
    QTest::newRow("minimum recording, fr")
        << "fr" << "recording_too_short" << QStringLiteral("Enregistrement trop court (min. 1,5 sec)");
    QTest::newRow("paragraphs, en")
        << "en" << "tuto_3_1_text"
        << QStringLiteral(
               "A skill is a specialized assistant that you create yourself. You define its area of "
               "expertise, and Tarnel takes care of the rest.\n"
               "\n"
               "For example, you can create a \"Cooking Coach\" skill that suggests tailored recipes. "
               "Or a \"Pro Email\" skill that drafts your messages with the right tone.\n"
               "\n"
               "You define the need, Tarnel builds the skill.");
    // The French text has no accent, and the test keeps it that way.
    QTest::newRow("unaccented spelling kept, fr")
        << "fr" << "integration_connected" << QStringLiteral("Connecte");
    QTest::newRow("fragment completed by caller, fr")
        << "fr" << "paste_hint_copied" << QStringLiteral("Copié ! Collez avec");
    // A session row with a %1 placeholder that the caller fills with a path.
    QTest::newRow("session row with a path, fr")
        << "fr" << "storage_memories_set_aside"
        << QStringLiteral("La base des souvenirs de l'agent était illisible : elle est conservée sous %1 et "
                          "l'agent repart sans souvenirs.");
    QTest::newRow("session row with a path, en")
        << "en" << "storage_memories_set_aside"
        << QStringLiteral("The agent's memories database could not be read: it was kept as %1 and the agent "
                          "started with no memories.");
}

void LocalizationTest::exactTexts()
{
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    TextLanguage::setAppLanguage(language);
    // L() uses the language set just above.
    QCOMPARE(L(key), expected);
    // Asked for by name, the text is the same whatever language is in force.
    TextLanguage::setAppLanguage(language == QLatin1String("fr") ? QStringLiteral("en") : QStringLiteral("fr"));
    // text() takes the language as an argument. Forcing the other language just before shows that
    // it ignores the language in force.
    QCOMPARE(Localization::text(key, language), expected);
}

void LocalizationTest::languageCode_data()
{
    QTest::addColumn<QVariant>("appLanguage"); // invalid: nothing stored
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("expected");

    const QVariant none;
    // With nothing stored, only the first system entry counts: a case-sensitive "fr" prefix gives
    // fr, and anything else gives en.
    QTest::newRow("system fr-CA first") << none << QStringList{"fr-CA", "en-US"} << "fr";
    QTest::newRow("system en-GB first") << none << QStringList{"en-GB", "fr-FR"} << "en";
    QTest::newRow("system list empty") << none << QStringList{} << "en";
    QTest::newRow("system bare fr") << none << QStringList{"fr"} << "fr";
    QTest::newRow("prefix test is case-sensitive") << none << QStringList{"FR-fr"} << "en";
    QTest::newRow("other system language") << none << QStringList{"de-DE", "fr-FR"} << "en";
    // A stored value overrides the system list.
    QTest::newRow("stored fr over English system") << QVariant("fr") << QStringList{"en-GB"} << "fr";
    QTest::newRow("stored en over French system") << QVariant("en") << QStringList{"fr-FR", "fr-CA"} << "en";
    // A stored code is returned unchanged, even for a language that has no texts.
    QTest::newRow("stored code kept as is") << QVariant("de") << QStringList{"fr-FR"} << "de";
    // An empty stored string is returned as it is, so only a missing setting falls back to the
    // system list.
    QTest::newRow("stored empty string still wins") << QVariant("") << QStringList{"fr-FR"} << "";
}

void LocalizationTest::languageCode()
{
    QFETCH(QVariant, appLanguage);
    QFETCH(QStringList, preferred);
    QFETCH(QString, expected);

    const std::optional<QString> stored =
        appLanguage.isValid() ? std::optional<QString>(appLanguage.toString()) : std::nullopt;
    QCOMPARE(Localization::languageCode(stored, preferred), expected);
}

void LocalizationTest::lookupFollowsStoredLanguage_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: remove the setting
    QTest::addColumn<QString>("expectedLanguage");

    QTest::newRow("fr") << QVariant("fr") << "fr";
    QTest::newRow("en") << QVariant("en") << "en";
    // A code other than exactly "fr" or "en" reads English texts, even though languageCode keeps
    // the code as stored.
    QTest::newRow("code without texts reads English") << QVariant("de") << "en";
    QTest::newRow("case matters") << QVariant("FR") << "en";
    // With nothing stored the language comes from the system, so the expected value is worked out
    // at run time.
    QTest::newRow("nothing stored") << QVariant() << systemLanguage();
    // Only a stored string counts; anything else is as if nothing were stored.
    QTest::newRow("not a string") << QVariant(42) << systemLanguage();
}

void LocalizationTest::lookupFollowsStoredLanguage()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, expectedLanguage);

    QTemporaryDir folder;
    UserDefaults settings(folder.filePath(QStringLiteral("Tarnel.conf")));
    // follow() makes lookups read app_language from these settings. The value is stored only
    // afterwards, so the lookups must see a change made after follow().
    TextLanguage::follow(settings);
    settings.setValue(kAppLanguage, stored);
    const bool french = expectedLanguage == QLatin1String("fr");
    // Each check picks the French or the English text from the row's expected language.
    QCOMPARE(L(QStringLiteral("menu_quit")), french ? QStringLiteral("Quitter") : QStringLiteral("Quit"));
    // A second main-table key checks the same rule on another row.
    QCOMPARE(L(QStringLiteral("diag_micro_denied")),
             french ? QStringLiteral("Micro non autorisé") : QStringLiteral("Microphone not authorized"));
    // The build's own rows follow the same rule.
    QCOMPARE(L(QStringLiteral("session_paste_unavailable_title")),
             french ? QStringLiteral("Collage automatique indisponible") : QStringLiteral("Automatic paste unavailable"));
}

void LocalizationTest::languageChangeShowsInNextLookup()
{
    const QString key = QStringLiteral("status_transcribing");
    QTemporaryDir folder;
    UserDefaults settings(folder.filePath(QStringLiteral("Tarnel.conf")));
    TextLanguage::follow(settings);
    settings.setValue(kAppLanguage, QStringLiteral("en"));
    // Each setValue below must show up in the very next lookup, without calling follow() again.
    QCOMPARE(L(key), QStringLiteral("Transcribing..."));
    settings.setValue(kAppLanguage, QStringLiteral("fr"));
    QCOMPARE(L(key), QStringLiteral("Transcription en cours..."));
    settings.setValue(kAppLanguage, QStringLiteral("en"));
    // Switching back to English shows that the lookup is not stuck on the first change.
    QCOMPARE(L(key), QStringLiteral("Transcribing..."));
}

void LocalizationTest::unknownKeyComesBackUnchanged_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");

    QTest::newRow("unknown, fr") << "fr" << "no_such_key";
    QTest::newRow("unknown, en") << "en" << "no_such_key";
    // An empty key is unknown and comes back empty.
    QTest::newRow("empty key") << "fr" << "";
    QTest::newRow("keys are case-sensitive") << "fr" << "MENU_QUIT";
    // The trailing space is not trimmed away, so the key is unknown and comes back as given.
    QTest::newRow("no trimming") << "en" << "menu_quit ";
}

void LocalizationTest::unknownKeyComesBackUnchanged()
{
    QFETCH(QString, language);
    QFETCH(QString, key);

    TextLanguage::setAppLanguage(language);
    QCOMPARE(L(key), key);
    // text() with an explicit language falls back to the key in the same way.
    QCOMPARE(Localization::text(key, language), key);
}

TARNEL_TEST(LocalizationTest)

#include "tst_localization.moc"
