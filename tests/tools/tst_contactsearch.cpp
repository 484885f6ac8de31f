/*
 * Exercises the contact search tool against a folder of vCard fixtures, checking the exact text it
 * answers for hits, no hits, withheld consent, a missing folder and an unreadable one. Each case
 * builds a settings store through defaults(), which writes the consent status and the book folder
 * into a config file inside m_settings. It then calls runContactSearch with that store and the
 * shared m_workers pool. The unreadable-folder case has two branches: the current user prepares
 * folders and starts AsNobody::run on the same test, while a run where AsNobody::isChild() is true
 * takes the other branch. Separate cases check how the folder setting is resolved and how
 * VCard::parse splits raw card text.
 */
#include "AsNobody.h"
#include "tools/ContactSearchTool.h"
#include "core/Paths.h"
#include "TestRegistry.h"
#include "ToolTestSupport.h"
#include "core/UserDefaults.h"
#include "platform/personal/VCard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {

QString fixtureFolder()
{
    // If TARNEL_TEST_FIXTURES is unset, the empty value leaves the path as "/fixtures/contacts"
    // from the root.
    return qEnvironmentVariable("TARNEL_TEST_FIXTURES") + QStringLiteral("/fixtures/contacts");
}

} // namespace

class ContactSearchTest : public QObject
{
    Q_OBJECT

    // Where the address book is read; waited for when the test goes.
    QThreadPool m_workers;

    // Every config file the tests write goes here; QTemporaryDir removes it with the test object,
    // so no setting reaches the user's own configuration.
    QTemporaryDir m_settings;

    // Both keys are written on every call, so each case's consent and folder come from its own
    // arguments, whatever an earlier case left in the same Tarnel.conf.
    std::unique_ptr<UserDefaults> defaults(bool granted, const QString &folder = fixtureFolder())
    {
        auto store = std::make_unique<UserDefaults>(m_settings.filePath(QStringLiteral("Tarnel.conf")));
        // Consent is stored as one of the Permissions values, not as a bool;
        // withoutConsentNothingIsRead relies on that difference.
        store->setValue(QLatin1String(ContactsAccess::kStatusKey), granted ? Permissions::granted : Permissions::denied);
        store->setValue(QLatin1String(ContactsAccess::kFolderKey), folder);
        return store;
    }

private slots:
    void search_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("answer");
        // Matching is by substring and ignores case: "jean" finds both "Jean Dupont" and "Zoé
        // Jeanneau". Each hit is one line "name | phone | email", and an absent field leaves its
        // slot empty, as in "0601020304 | " with no email.
        QTest::newRow("part of a name, any case")
            << "jean" << QString::fromUtf8("Jean Dupont | +33 6 12 34 56 78 | jean.dupont@exemple.fr\n"
                                           "Zoé Jeanneau | +33-7-00-00-00-01 | zoe@exemple.fr\n");
        // "hélène lef" can only match if the card's folded name line is joined back before
        // comparing.
        QTest::newRow("folded name") << "hélène lef" << QString::fromUtf8("Marie-Hélène Lefebvre | 0601020304 | \n");
        // Upper-case "MÜLLER" must match a name decoded from quoted-printable text spread over two
        // lines.
        QTest::newRow("quoted-printable over two lines")
            << QString::fromUtf8("MÜLLER") << QString::fromUtf8("Jürgen Müller | +49 30 1234567 | \n");
        QTest::newRow("name from N in Latin-1") << "René" << QString::fromUtf8("René Chérif |  | rene@exemple.fr\n");
        // With no hit, the answer is "Aucun résultat: " followed by the query, with no trailing
        // newline.
        QTest::newRow("nobody") << "Personne" << QString::fromUtf8("Aucun résultat: Personne");
        // The query is echoed verbatim, so the quote and backslash come back unescaped.
        QTest::newRow("quotes stay as written") << "\"x\\" << QString::fromUtf8("Aucun résultat: \"x\\");
        QTest::newRow("empty name lists everyone")
            << "" << QString::fromUtf8("Jean Dupont | +33 6 12 34 56 78 | jean.dupont@exemple.fr\n"
                                       "Marie-Hélène Lefebvre | 0601020304 | \n"
                                       "Jürgen Müller | +49 30 1234567 | \n"
                                       "René Chérif |  | rene@exemple.fr\n"
                                       "Zoé Jeanneau | +33-7-00-00-00-01 | zoe@exemple.fr\n");
    }

    void search()
    {
        QFETCH(QString, name);
        QFETCH(QString, answer);
        const auto store = defaults(true);
        // The arguments object is built directly rather than parsed with toolArguments, so an
        // empty or odd string reaches the tool unchanged.
        QCOMPARE(answerOf(runContactSearch(QJsonObject{{QStringLiteral("name"), name}}, *store, m_workers)), answer);
    }

    void withoutConsentNothingIsRead()
    {
        // Denied consent, an absent status and a bare true all give "Aucun résultat" without the
        // name echoed, unlike a book searched with no hit.
        const auto store = defaults(false);
        QCOMPARE(answerOf(runContactSearch(toolArguments("{\"name\":\"Jean\"}"), *store, m_workers)),
                 QString::fromUtf8("Aucun résultat"));
        store->remove(QLatin1String(ContactsAccess::kStatusKey));
        QCOMPARE(answerOf(runContactSearch(toolArguments("{\"name\":\"Jean\"}"), *store, m_workers)),
                 QString::fromUtf8("Aucun résultat"));
        // The consent is a status: a bare "yes" is not one.
        store->setValue(QLatin1String(ContactsAccess::kStatusKey), true);
        QCOMPARE(answerOf(runContactSearch(toolArguments("{\"name\":\"Jean\"}"), *store, m_workers)),
                 QString::fromUtf8("Aucun résultat"));
    }

    void aMissingBookHasNobody()
    {
        // A folder that does not exist counts as an empty book: the answer is the ordinary no-hit
        // text, not an error.
        const auto store = defaults(true, m_settings.filePath(QStringLiteral("no-such-folder")));
        QCOMPARE(answerOf(runContactSearch(toolArguments("{\"name\":\"Jean\"}"), *store, m_workers)),
                 QString::fromUtf8("Aucun résultat: Jean"));
    }

    // A book that could not be read is said so, naming its folder; one that
    // was read has nobody of that name.
    void aBookThatCannotBeRead()
    {
        QString locked;
        if (AsNobody::isChild()) {
            // Made by root, out of this user's reach.
            const QString base = qEnvironmentVariable("HOME") + QStringLiteral("/..");
            // "empty" is a readable folder with no cards, so it must give the plain no-hit text
            // rather than a read error.
            QCOMPARE(answerOf(runContactSearch(toolArguments("{\"name\":\"Jean\"}"), *defaults(true, base + "/empty"),
                                               m_workers)),
                     QString::fromUtf8("Aucun résultat: Jean"));
            // base points one level above HOME; the other branch makes "empty" and "locked" as
            // siblings of the home folder it passes to AsNobody::run.
            locked = QDir::cleanPath(base + QStringLiteral("/locked"));
        } else {
            // A file where the folder should be needs no permission to show.
            const QString file = m_settings.filePath(QStringLiteral("book"));
            // An empty file at the folder path gives a folder setting that is not a directory; the
            // answer is the read error naming that path.
            QFile(file).open(QIODevice::WriteOnly);
            QCOMPARE(answerOf(runContactSearch(toolArguments("{\"name\":\"Jean\"}"), *defaults(true, file), m_workers)),
                     QString::fromUtf8("Erreur Contacts: le dossier des contacts ne peut pas être lu : ") + file);

            // Without that setup nothing more can be checked, so the test skips after the file
            // case has already passed.
            if (!AsNobody::available())
                QSKIP("Needs root, a \"nobody\" account and an executable others can run, to make folders another "
                      "user cannot read");
            QTemporaryDir dir;
            QVERIFY(AsNobody::letIn(dir.path()));
            const QString home = dir.filePath(QStringLiteral("home"));
            QVERIFY(QDir().mkpath(home));
            QVERIFY(AsNobody::giveAway(home));
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("empty"))));
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("locked"))));
            // locked holds a real card, so if the folder could be read, the child's "Zo" query
            // would find Zoé instead of reporting an error.
            QVERIFY(QFile::copy(fixtureFolder() + QStringLiteral("/zoe.vcf"), dir.filePath(QStringLiteral("locked/zoe.vcf"))));
            QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("locked")), QFileDevice::Permissions(0x7700)));
            QByteArray output;
            // The child's output is shown on failure; the child's own comparison at the end is
            // what checks the locked folder.
            QVERIFY2(AsNobody::run("ContactSearchTest", "aBookThatCannotBeRead", home, &output), output.constData());
            return;
        }
        // Reached only in the child, with locked naming the parent's folder.
        QCOMPARE(answerOf(runContactSearch(toolArguments("{\"name\":\"Zo\"}"), *defaults(true, locked), m_workers)),
                 QString::fromUtf8("Erreur Contacts: le dossier des contacts ne peut pas être lu : ") + locked);
    }

    void folderSetting_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("folder");
        const QString fallback = Paths::dataDirPath() + QStringLiteral("/contacts");
        // An absolute path is kept, with its trailing slash dropped.
        QTest::newRow("absolute") << QVariant(QStringLiteral("/srv/book/")) << "/srv/book";
        QTest::newRow("absent") << QVariant() << fallback;
        // A relative path is treated like an absent value or one that is not text: the folder
        // falls back to contacts under the data directory.
        QTest::newRow("relative") << QVariant(QStringLiteral("book")) << fallback;
        QTest::newRow("not a text") << QVariant(3) << fallback;
    }

    void folderSetting()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, folder);
        UserDefaults store(m_settings.filePath(QStringLiteral("folder.conf")));
        store.setValue(QLatin1String(ContactsAccess::kFolderKey), stored);
        QCOMPARE(ContactsAccess(store).folder(), folder);
    }

    void cardsKeepEveryNumberInOrder()
    {
        // The input mixes an escaped comma, a grouped TEL with parameters, an empty TEL, a stray
        // line between cards and a card with no END.
        const QList<Contact> cards = VCard::parse("BEGIN:VCARD\r\nFN:A\\, B\r\nTEL:1\r\nitem2.TEL;TYPE=WORK:2\r\nTEL:\r\n"
                                                  "EMAIL:a@b\r\nEND:VCARD\r\nnoise\r\nBEGIN:VCARD\r\nFN:C\r\n");
        QCOMPARE(cards.size(), 1); // the second card never ends
        QCOMPARE(cards.first().name, QStringLiteral("A, B"));
        // Both numbers are kept in file order, the grouped one included and the empty one dropped.
        QCOMPARE(cards.first().phones, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(cards.first().emails, QStringList{QStringLiteral("a@b")});
    }
};

TARNEL_TEST(ContactSearchTest)

#include "tst_contactsearch.moc"
