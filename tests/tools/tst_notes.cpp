/*
 * Checks how notes are written and read, down to the Markdown in the files. notesMarkdown turns
 * spoken text into escaped Markdown, notePlainText reads it back, and NotesFolder::safeFileName
 * turns a title into a file name. The tool tests write notes through runSystemWriteToApp and read
 * them with runNotesRead, both given a folder and the m_workers pool. Reading is tested on a copy
 * of the fixture notes, whose modification times set the newest-first order, and on files made in
 * temporary folders. One test reruns itself as another account to meet a folder it cannot enter.
 */
#include "AsNobody.h"
#include "platform/personal/NotesFolder.h"
#include "tools/NotesMailTools.h"
#include "tools/NotesMarkdown.h"
#include "RecordingLauncher.h"
#include "TestRegistry.h"
#include "core/TextLanguage.h"
#include "core/UserDefaults.h"
#include "ToolTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {

using MaybeText = std::optional<QString>;

// The notes fixture copied where its files can be given their times: the
// newest note first is what the reader promises.
class NotesCopy
{
public:
    // Copies every fixture file, hidden ones included, then gives each the time one day ago plus
    // 60 seconds times (its index in order + 1). "Courses de Noël.md", at index 3, gets start plus
    // 4 minutes, the newest. A file not in the list has index -1, so it gets exactly start, older
    // than all four.
    NotesCopy()
    {
        const QDir fixture(qEnvironmentVariable("TARNEL_TEST_FIXTURES") + QStringLiteral("/fixtures/notes"));
        const QStringList order = {QStringLiteral("idées.md"), QStringLiteral("Courses.md"),
                                   QStringLiteral("Réunion équipe.md"), QStringLiteral("Courses de Noël.md")};
        const QDateTime start = QDateTime::currentDateTime().addDays(-1);
        for (const QString &name :
             fixture.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const QString target = m_dir.filePath(name);
            QFile::copy(fixture.filePath(name), target);
            QFile file(target);
            // setFileTime works only on an open file, hence the open.
            file.open(QIODevice::ReadWrite);
            // Oldest to newest in the order above; the others oldest of all.
            file.setFileTime(start.addSecs(60 * (order.indexOf(name) + 1)), QFileDevice::FileModificationTime);
        }
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Gives "(missing)" when the file cannot be opened, so a comparison fails on a visible marker
// instead of matching an empty note.
QString noteFile(const QString &folder, const QString &name)
{
    QFile file(QDir(folder).filePath(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(missing)");
}

QCoro::Task<QString> writeNote(const char *json, const QString &folder, QThreadPool &workers)
{
    RecordingLauncher launcher;
    WriteToAppOptions options;
    options.notesFolder = folder;
    options.workers = &workers;
    // Notes never reach the desktop: a desktop that would fail the test.
    struct NoDesktop final : WriteToAppDesktop
    {
        std::optional<WindowOwner> activeWindow() override { return std::nullopt; }
        bool pressKey(quint32, Qt::KeyboardModifiers) override
        {
            QTest::qFail("a key was pressed for a note", __FILE__, __LINE__);
            return false;
        }
    };
    static NoDesktop desktop;
    const QJsonObject arguments = toolArguments(json);
    QCoro::Task<QString> writing = runSystemWriteToApp(arguments, launcher, desktop, options);
    const QString answer = co_await writing;
    if (!launcher.applications().isEmpty() || !launcher.urls().isEmpty())
        QTest::qFail("a note opened something", __FILE__, __LINE__);
    co_return answer;
}

} // namespace

class NotesTest : public QObject
{
    Q_OBJECT

    // Where the notes are read and written; waited for when the test goes.
    QThreadPool m_workers;

private slots:
    // The answers are checked in French, the tools' own language, whatever
    // a test before left.
    void init() { TextLanguage::setAppLanguage(QStringLiteral("fr")); }

    void markdown_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<MaybeText>("title");
        QTest::addColumn<QString>("markdown");

        const MaybeText none;
        // The line ending with a colon turns bold, the bullet • becomes "- ", the blank line
        // stays, and the dot after the number is escaped so that no numbered list starts.
        QTest::newRow("list with a heading line, a blank and a numbered line")
            << "Courses:\n- pain\n\n• lait\n1. oeufs" << none << "**Courses:**\n- pain\n\n- lait\n1\\. oeufs\n";
        // A non-empty title becomes a level-one heading on the first line.
        QTest::newRow("title in front") << "Bonjour" << MaybeText("Liste") << "# Liste\nBonjour\n";
        QTest::newRow("empty title is no heading") << "Bonjour" << MaybeText("") << "Bonjour\n";
        QTest::newRow("no text is one empty line") << "" << none << "\n";
        QTest::newRow("blanks and tabs trimmed") << "  \tCourses:  \n   - pain\t" << none << "**Courses:**\n- pain\n";
        // Length counts characters after trimming. 58 letters plus the colon make 59, which is
        // bold; 59 letters plus the colon make 60, which is plain. The accented row checks that
        // one visible character counts once, whatever its encoded size.
        QTest::newRow("59 characters ending with a colon is bold")
            << QString(58, QLatin1Char('a')) + ":" << none << "**" + QString(58, QLatin1Char('a')) + ":**\n";
        QTest::newRow("60 is a plain line")
            << QString(59, QLatin1Char('a')) + ":" << none << QString(59, QLatin1Char('a')) + ":\n";
        QTest::newRow("characters as the user sees them")
            << QString(58, QChar(0x00E9)) + ":" << none << "**" + QString(58, QChar(0x00E9)) + ":**\n";
        // The colon rule takes the whole line, bullet included, so "- à faire:" turns bold and
        // loses its list mark.
        QTest::newRow("short item ending with a colon is bold, not an item") << "- à faire:" << none
                                                                              << "**- à faire:**\n";
        // After a bullet only one space is kept, and a leading # or number-dot in the item is
        // escaped.
        QTest::newRow("item text starting with a mark stays text") << "- # pas un titre\n-    1. un" << none
                                                                   << "- \\# pas un titre\n- 1\\. un\n";
        // Every mark that Markdown or HTML could act on gets a backslash, so the file shows
        // exactly the characters that were said.
        QTest::newRow("tags stay text") << "<script>alert(1)</script><img src=x onerror=y>" << none
                                        << "\\<script\\>alert(1)\\</script\\>\\<img src=x onerror=y\\>\n";
        QTest::newRow("images and links stay text")
            << "![pixel](https://tracker.example/p.png) [clic](javascript:alert(1)) <https://example.org>" << none
            << "!\\[pixel\\](https://tracker.example/p.png) \\[clic\\](javascript:alert(1)) "
               "\\<https://example.org\\>\n";
        QTest::newRow("entities stay text") << "&lt;b&gt; &amp;" << none << "\\&lt;b\\&gt; \\&amp;\n";
        QTest::newRow("emphasis, code and tables stay text") << "*gras* _it_ `code` ~~x~~ a|b" << none
                                                             << "\\*gras\\* \\_it\\_ \\`code\\` \\~\\~x\\~\\~ a\\|b\n";
        QTest::newRow("line marks stay text") << "# titre\n> cité\n+ plus\n---\n===\n12) douze" << none
                                              << "\\# titre\n\\> cité\n\\+ plus\n\\---\n\\===\n12\\) douze\n";
        // Backslashes are doubled, and the star after them is still escaped.
        QTest::newRow("backslashes stay") << "C:\\dossier\\*" << none << "C:\\\\dossier\\\\\\*\n";
        // The title's line break becomes a space. Its second # is no longer at a line start, so it
        // stays unescaped.
        QTest::newRow("title stays text and on one line")
            << "x" << MaybeText("<b>Titre</b>\n# deux") << "# \\<b\\>Titre\\</b\\> # deux\nx\n";
    }

    void markdown()
    {
        QFETCH(QString, text);
        QFETCH(MaybeText, title);
        QFETCH(QString, markdown);
        QCOMPARE(notesMarkdown(text, title), markdown);
    }

    // What was written reads back as written: the title, then the lines
    // (trimmed, bullets as "- ").
    void plainTextReadsBackWhatWasWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<MaybeText>("title");
        QTest::addColumn<QString>("plain");
        // The title comes back as the first line, bold marks are dropped, and the • comes back as
        // "- ".
        QTest::newRow("layout") << "Courses:\n- pain\n\n• lait\n1. oeufs" << MaybeText("Liste")
                                << "Liste\nCourses:\n- pain\n\n- lait\n1. oeufs";
        QTest::newRow("markup") << "<b>x</b> [a](b) *c* \\ & # d:" << MaybeText("# T*")
                                << "# T*\n<b>x</b> [a](b) *c* \\ & # d:";
        // "**x**:" is escaped and made bold on writing. Reading takes off only the bold and the
        // escapes, giving the same characters back.
        QTest::newRow("bold with marks") << "**x**:" << MaybeText() << "**x**:";
    }

    void plainTextReadsBackWhatWasWritten()
    {
        QFETCH(QString, text);
        QFETCH(MaybeText, title);
        QFETCH(QString, plain);
        QCOMPARE(notePlainText(notesMarkdown(text, title)), plain);
    }

    void safeFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << "Courses de Noël" << "Courses de Noël";
        // Both slash and backslash become '-'.
        QTest::newRow("separators") << "a/b\\c" << "a-b-c";
        // Separators become '-' and then the leading dots go: "..-..-etc-passwd" ends as
        // "-..-etc-passwd".
        QTest::newRow("climbing out") << "../../etc/passwd" << "-..-etc-passwd";
        QTest::newRow("leading dots and blanks") << " . .cache" << "cache";
        // Line breaks and tabs become spaces, and the control character at the end leaves nothing
        // behind.
        QTest::newRow("control characters and line breaks") << "un\ndeux\ttrois\x01" << "un deux trois";
        // When nothing is left, the name falls back to "Note".
        QTest::newRow("nothing left") << "..." << "Note";
        QTest::newRow("empty") << "" << "Note";
        // A file name holds 255 bytes, of which " 999.md" is kept for the
        // number and the extension.
        QTest::newRow("long") << QString(300, QLatin1Char('x')) << QString(248, QLatin1Char('x'));
        // 255 bytes less the 7 of " 999.md" leave 248, so 300 x's are cut to 248 and 248 stay
        // whole.
        QTest::newRow("248 bytes kept whole") << QString(248, QLatin1Char('x')) << QString(248, QLatin1Char('x'));
        // 246 x's plus two 4-byte characters make 254 bytes. The first emoji would end at 250,
        // past 248, so both emoji go and 246 x's remain.
        QTest::newRow("long, not cut inside a character")
            << QString(246, QLatin1Char('x')) + QString::fromUcs4(U"😀😀") << QString(246, QLatin1Char('x'));
        // 82 characters of 3 bytes make 246 bytes; an 83rd would make 249.
        QTest::newRow("85 characters of 3 bytes") << QString(85, QChar(0x6F22)) << QString(82, QChar(0x6F22));
        // Each e with its combining accent takes 3 bytes. 82 pairs make 246, and the cut never
        // leaves an e without its accent.
        QTest::newRow("an accent stays with its letter")
            << QStringLiteral("e\u0301").repeated(100) << QStringLiteral("e\u0301").repeated(82);
    }

    void safeFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        QCOMPARE(NotesFolder::safeFileName(name), fileName);
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("answer");
        // Each note found shows as its name between dashes, then its text read back as plain
        // (escapes off), then a blank line.
        const QString noel = QStringLiteral("--- Courses de Noël ---\nCourses de Noël\n- foie gras\n- chocolat *noir*\n\n");
        const QString courses = QStringLiteral("--- Courses ---\nCourses\nPour ce soir:\n- pain\n- lait\n\n");
        const QString reunion = QStringLiteral("--- Réunion équipe ---\nRéunion équipe\nPoints :\n1. budget\n\n");
        // Matched against the name in any case, newest file first by the times NotesCopy set.
        QTest::newRow("name contains, any case, newest first")
            << QByteArray("{\"query\":\"COURSES\"}") << noel + courses;
        QTest::newRow("count") << QByteArray("{\"query\":\"courses\",\"count\":1}") << noel;
        QTest::newRow("accents") << QByteArray("{\"query\":\"équipe\"}") << reunion;
        // Without a query, the three newest notes by modification time.
        QTest::newRow("empty query: the newest three") << QByteArray("{\"query\":\"\"}") << noel + reunion + courses;
        QTest::newRow("no query: the same") << QByteArray("{}") << noel + reunion + courses;
        // A count past the number of notes gives all four; the files that are not notes stay out.
        QTest::newRow("count past the notes") << QByteArray("{\"query\":\"\",\"count\":50}")
                                              << noel + reunion + courses
                + QStringLiteral("--- idées ---\nUne idée sans titre.\n\n");
        // A count of zero or less with matches gives an empty answer, while no match gives the
        // not-found text whatever the count.
        QTest::newRow("count 0 with matches is empty") << QByteArray("{\"query\":\"courses\",\"count\":0}") << "";
        QTest::newRow("negative count with matches is empty") << QByteArray("{\"query\":\"courses\",\"count\":-2}")
                                                              << "";
        // A count that is not a whole number, whether text or 1.5, is ignored and the default of
        // three applies.
        QTest::newRow("count as text is the default")
            << QByteArray("{\"query\":\"\",\"count\":\"1\"}") << noel + reunion + courses;
        QTest::newRow("fractional count is the default")
            << QByteArray("{\"query\":\"\",\"count\":1.5}") << noel + reunion + courses;
        QTest::newRow("no match") << QByteArray("{\"query\":\"vacances\"}") << "Aucune note trouvée pour: vacances";
        QTest::newRow("no match, count 0") << QByteArray("{\"query\":\"vacances\",\"count\":0}")
                                           << "Aucune note trouvée pour: vacances";
        QTest::newRow("other files are not notes") << QByteArray("{\"query\":\"readme\"}")
                                                   << "Aucune note trouvée pour: readme";
        QTest::newRow("hidden files are not notes") << QByteArray("{\"query\":\"cache\"}")
                                                    << "Aucune note trouvée pour: cache";
    }

    void read()
    {
        QFETCH(QByteArray, arguments);
        QFETCH(QString, answer);
        NotesCopy notes;
        QCOMPARE(answerOf(runNotesRead(toolArguments(arguments), notes.path(), m_workers)), answer);
    }

    void readWithoutFolder()
    {
        QTemporaryDir dir;
        // A folder that does not exist reads as empty: the not-found answer, not an error.
        QCOMPARE(answerOf(runNotesRead(toolArguments("{\"query\":\"x\"}"), dir.filePath("missing"), m_workers)),
                 QStringLiteral("Aucune note trouvée pour: x"));
        // A folder that cannot be read as one.
        QFile file(dir.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A path that exists but is a file gives the error naming that path.
        QCOMPARE(answerOf(runNotesRead(toolArguments("{\"query\":\"x\"}"), file.fileName(), m_workers)),
                 QStringLiteral("Erreur Notes: le dossier des notes ne peut pas être lu : ") + file.fileName());
    }

    // Notes written elsewhere are read as they are: UTF-8, else Latin-1; a
    // file that is not text is no note.
    void readsNotesInTheirEncoding_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("answer");
        const QString found = QStringLiteral("--- Menu ---\n%1\n\n");
        // The same words in UTF-8 bytes and in Latin-1 bytes read back as the same text.
        QTest::newRow("UTF-8") << QByteArray("Caf\xc3\xa9 cr\xc3\xa8me") << found.arg(QStringLiteral("Café crème"));
        QTest::newRow("Latin-1") << QByteArray("Caf\xe9 cr\xe8me") << found.arg(QStringLiteral("Café crème"));
        // Bytes that are not text under a .md name are skipped, so the file name alone does not
        // make it match.
        QTest::newRow("an image named .md")
            << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0\x1f\xf3\xff", 32)
            << QStringLiteral("Aucune note trouvée pour: menu");
    }

    void readsNotesInTheirEncoding()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, answer);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("Menu.md")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QCOMPARE(answerOf(runNotesRead(toolArguments("{\"query\":\"menu\"}"), dir.path(), m_workers)), answer);
    }

    // A note is found by what reading it shows: its name or its text, as
    // decoded and shown, letter case aside, however its accents are written.
    void searchFindsWhatReadingShows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("shown"); // empty: not found

        // The same two lines as Latin-1 bytes and as UTF-8 bytes. decomposed holds them with each
        // accent as a separate mark after its letter.
        const QByteArray latin1 = "Cr\xe8me br\xfbl\xe9\x65\nCaf\xe9 cr\xe8me";
        const QByteArray utf8 = "Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9\x65\nCaf\xc3\xa9 cr\xc3\xa8me";
        const QString dessert = QStringLiteral("Crème brûlée\nCafé crème");
        const QString decomposed = dessert.normalized(QString::NormalizationForm_D);
        QTest::newRow("Latin-1 text") << "Dessert" << latin1 << "Crème" << dessert;
        QTest::newRow("Latin-1 text, other case") << "Dessert" << latin1 << "CAFÉ CRÈME" << dessert;
        QTest::newRow("UTF-8 text") << "Dessert" << utf8 << "brûlée" << dessert;
        // Composed or decomposed forms in the text, the query or the name still match. The answer
        // shows the text as decoded, separate marks kept.
        QTest::newRow("UTF-8 text with separate accent marks")
            << "Dessert" << decomposed.toUtf8() << "crème" << decomposed;
        QTest::newRow("query with separate accent marks")
            << "Dessert" << utf8 << QStringLiteral("Crème").normalized(QString::NormalizationForm_D) << dessert;
        QTest::newRow("name with separate accent marks")
            << QStringLiteral("Crème").normalized(QString::NormalizationForm_D) << QByteArray("Recette") << "crème"
            << "Recette";
        // Matching is done on the text with escapes taken off, so *noir* and 1. find \*noir\* and
        // 1\. in the file.
        QTest::newRow("text as shown, escapes taken off")
            << "Courses" << QByteArray("- chocolat \\*noir\\*\n1\\. oeufs") << "*noir*\n1. oeufs"
            << "- chocolat *noir*\n1. oeufs";
        QTest::newRow("elsewhere, not found") << "Dessert" << latin1 << "tarte" << "";
    }

    void searchFindsWhatReadingShows()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, query);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        QFile file(dir.filePath(name + QStringLiteral(".md")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const QJsonObject arguments{{QStringLiteral("query"), query}};
        // An empty shown means the not-found answer with the query. Otherwise the answer is the
        // name between dashes, then the text, then a blank line.
        QCOMPARE(answerOf(runNotesRead(arguments, dir.path(), m_workers)),
                 shown.isEmpty() ? QStringLiteral("Aucune note trouvée pour: ") + query
                                 : QStringLiteral("--- ") + name + QStringLiteral(" ---\n") + shown
                         + QStringLiteral("\n\n"));
    }

    // Names that can be listed but files that cannot be opened are not an
    // empty folder.
    void folderThatCannotBeSearched()
    {
        QString folder;
        // This function runs twice. The first run, as the current account, builds the folders and
        // reruns it as nobody. The child run finds the notes folder beside its home through HOME.
        if (AsNobody::isChild()) {
            folder = qEnvironmentVariable("HOME") + QStringLiteral("/../notes");
        } else {
            if (!AsNobody::available())
                QSKIP("Needs root, a \"nobody\" account and an executable others can run, to make folders another "
                      "user cannot read");
            QTemporaryDir dir;
            QVERIFY(AsNobody::letIn(dir.path()));
            const QString home = dir.filePath(QStringLiteral("home"));
            QVERIFY(QDir().mkpath(home));
            QVERIFY(AsNobody::giveAway(home));
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("notes"))));
            QFile note(dir.filePath(QStringLiteral("notes/Courses.md")));
            QVERIFY(note.open(QIODevice::WriteOnly));
            note.write("pain");
            note.close();
            // Others may list it, not go in.
            QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("notes")), QFileDevice::Permissions(0x7744)));
            QByteArray output;
            // The child's output is shown if it fails. The first run stops here; the check below
            // runs only in the child.
            QVERIFY2(AsNobody::run("NotesTest", "folderThatCannotBeSearched", home, &output), output.constData());
            return;
        }
        // The folder can be listed but Courses.md cannot be opened, and the reader must report an
        // error rather than an empty folder.
        QCOMPARE(answerOf(runNotesRead(toolArguments("{\"query\":\"courses\"}"), folder, m_workers)),
                 QStringLiteral("Erreur Notes: le dossier des notes ne peut pas être lu : ") + folder);
    }

    // However long the title, the note is written, named by as much of the
    // title as a file name holds; the whole title is the note's heading.
    void longTitleNoteIsWritten()
    {
        QTemporaryDir dir;
        // 100 characters of 3 bytes make 300 bytes, too long for one file name.
        const QString title = QString(100, QChar(0x6F22));
        const QByteArray arguments =
            "{\"app_name\":\"Notes\",\"title\":\"" + title.toUtf8() + "\",\"text\":\"Le texte.\"}";
        // Three writes with one title must leave three files, none overwritten.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(answerOf(writeNote(arguments.constData(), dir.path(), m_workers)),
                     QStringLiteral("Note créée dans Notes"));
        QStringList files = QDir(dir.path()).entryList(QDir::Files);
        files.sort();
        const QString name = QString(82, QChar(0x6F22));
        // Cut to 82 characters, 246 bytes. Sorting puts " 2.md" and " 3.md" before ".md" because a
        // space sorts before a dot.
        QCOMPARE(files, (QStringList{name + " 2.md", name + " 3.md", name + ".md"}));
        // The heading keeps all 100 characters, with the text under it.
        QCOMPARE(noteFile(dir.path(), name + ".md"), QStringLiteral("# ") + title + QStringLiteral("\nLe texte.\n"));
    }

    // "Notes" in any case writes a note file, named by its title, that the
    // reader finds again with the text as it was written.
    void writtenNoteReadsBack()
    {
        QTemporaryDir dir;
        // Two folder levels that do not exist yet; the write must create them.
        const QString folder = dir.filePath(QStringLiteral("notes/inner"));
        // app_name matches in any case, and the title keeps its quotes in the file name.
        QCOMPARE(answerOf(writeNote("{\"app_name\":\"NOTES\",\"title\":\"Idées \\\"cadeaux\\\"\","
                                    "\"text\":\"Pour Zoé:\\n- un livre\\n<b>surtout</b> \\\\ pas de \\\"bonbons\\\"\"}",
                                    folder, m_workers)),
                 QStringLiteral("Note créée dans Notes"));
        // The short line ending with a colon is bold, and the tags and the backslash are escaped,
        // while the quotes are written as they are.
        QCOMPARE(noteFile(folder, QStringLiteral("Idées \"cadeaux\".md")),
                 QStringLiteral("# Idées \"cadeaux\"\n**Pour Zoé:**\n- un livre\n\\<b\\>surtout\\</b\\> \\\\ pas de "
                                "\"bonbons\"\n"));
        // The file must give no read right to group or others.
        QCOMPARE(QFile::permissions(QDir(folder).filePath(QStringLiteral("Idées \"cadeaux\".md")))
                     & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        // Reading shows the title as the first line, then the text exactly as it was given.
        QCOMPARE(answerOf(runNotesRead(toolArguments("{\"query\":\"cadeaux\"}"), folder, m_workers)),
                 QStringLiteral("--- Idées \"cadeaux\" ---\nIdées \"cadeaux\"\nPour Zoé:\n- un livre\n<b>surtout</b> \\ "
                                "pas de \"bonbons\"\n\n"));
    }

    void notesOfTheSameNameAreKeptApart()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 3; ++i) {
            // The title's "../" leaves "-Liste". The later notes get " 2" and " 3" before the
            // extension, and none overwrites the first.
            QCOMPARE(answerOf(writeNote("{\"app_name\":\"notes\",\"title\":\"../Liste\",\"text\":\"x\"}", dir.path(),
                                        m_workers)),
                     QStringLiteral("Note créée dans Notes"));
        }
        // Hidden files are listed too, so a name left starting with a dot would show up here.
        QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        QCOMPARE(files, (QStringList{"-Liste 2.md", "-Liste 3.md", "-Liste.md"}));
    }

    // No arguments: a note in Notes, named by the date and time, holding one
    // empty line.
    void noteWithoutArguments()
    {
        QTemporaryDir dir;
        QCOMPARE(answerOf(writeNote("{}", dir.path(), m_workers)), QStringLiteral("Note créée dans Notes"));
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        // Year with four digits, then month and day with dashes, a space, then hours, minutes and
        // seconds with dots.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d\\.md$"))
                     .match(files.first())
                     .hasMatch(),
                 qPrintable(files.first()));
        // With no text, the content is the Markdown of empty text: one empty line.
        QCOMPARE(noteFile(dir.path(), files.first()), QStringLiteral("\n"));
    }

    void noteThatCannotBeWritten()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The folder would have to be made under a regular file, so creating it fails and the tool
        // answers that the note cannot be created.
        QCOMPARE(answerOf(writeNote("{\"app_name\":\"Notes\",\"text\":\"x\"}", file.fileName() + "/notes", m_workers)),
                 QStringLiteral("Impossible de créer la note"));
    }

    void record()
    {
        QTemporaryDir dir;
        // Settings are kept in a file in the temporary folder.
        UserDefaults settings(dir.filePath(QStringLiteral("Tarnel.conf")));
        const AgentTool tool = makeNotesReadTool(settings, m_workers);
        QCOMPARE(tool.id, QStringLiteral("apple_notes_read"));
        QCOMPARE(tool.name, tool.id);
        QCOMPARE(tool.category, QStringLiteral("system"));
        QCOMPARE(tool.description, QStringLiteral("Search and read Apple Notes"));
        const QJsonObject properties = tool.parametersSchema.value(QStringLiteral("properties")).toObject();
        // QJsonObject gives its keys sorted, so this checks which parameters exist, not their
        // order in the schema.
        QCOMPARE(properties.keys(), (QStringList{"count", "query"}));
        QCOMPARE(properties.value(QStringLiteral("count")).toObject().value(QStringLiteral("type")).toString(),
                 QStringLiteral("integer"));
        // With no required list, count and query may both be left out, as the read rows do.
        QVERIFY(!tool.parametersSchema.contains(QStringLiteral("required")));
    }
};

TARNEL_TEST(NotesTest)
#include "tst_notes.moc"
