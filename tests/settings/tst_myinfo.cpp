#include "ManualScheduler.h"
#include "settings/MyInfoViewModel.h"
#include "TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

QString words(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("mot%1").arg(i);
    return list.join(QLatin1Char(' '));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// The personal-instructions page over a file of its own and a clock moved
// by hand.
class TstMyInfo : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_path = m_dir->filePath(QStringLiteral("tarnel.md"));
    }

    void cleanup() { m_dir.reset(); }

    // No file: an empty one is made, nothing is saved and no notice shows.
    void missingFileStartsEmpty()
    {
        ManualScheduler clock;
        MyInfoViewModel page(m_path, clock);
        QVERIFY(QFile::exists(m_path));
        QCOMPARE(readAll(m_path), QByteArray());
        QCOMPARE(page.content(), QString());
        QVERIFY(page.countText().startsWith(QStringLiteral("0/500 ")));
        QCOMPARE(page.wordCount(), 0);
        QVERIFY(!page.saved());
        QCOMPARE(clock.pendingCount(), 0);
    }

    // Loading counts as a change: the trimmed text is written back, with
    // the notice for 1.5 s.
    void loadingWritesTheTrimmedText()
    {
        QVERIFY(writeFile(m_path, "   deux mots\n"));
        ManualScheduler clock;
        MyInfoViewModel page(m_path, clock);
        QCOMPARE(page.content(), QStringLiteral("deux mots"));
        QCOMPARE(page.wordCount(), 2);
        QCOMPARE(readAll(m_path), QByteArray("deux mots"));
        QVERIFY(page.saved());
        clock.advance(1499ms);
        QVERIFY(page.saved());
        clock.advance(1ms);
        QVERIFY(!page.saved());
        QCOMPARE(QFile(m_path).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    }

    void wordLimit_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("saved");
        QTest::newRow("500 words") << 500 << true;
        QTest::newRow("501 words") << 501 << false;
    }

    void wordLimit()
    {
        QFETCH(int, count);
        QFETCH(bool, saved);
        ManualScheduler clock;
        MyInfoViewModel page(m_path, clock);
        page.setContent(QStringLiteral("avant"));
        clock.advance(2s);
        // Tabs, runs of spaces and line separators part words like a space.
        QString text = words(count);
        text.replace(QStringLiteral(" mot1 "), QStringLiteral("\tmot1\u2028 \n"));
        page.setContent(text);
        clock.advance(MyInfoViewModel::savePause);
        QCOMPARE(page.wordCount(), count);
        QCOMPARE(page.overLimit(), !saved);
        QCOMPARE(page.saved(), saved);
        QCOMPARE(readAll(m_path), saved ? text.toUtf8() : QByteArray("avant"));
    }

    // A file over the limit shows as such and is left as it is.
    void longFileIsNotRewritten()
    {
        const QByteArray original = "  " + words(600).toUtf8() + "\n";
        QVERIFY(writeFile(m_path, original));
        ManualScheduler clock;
        MyInfoViewModel page(m_path, clock);
        QVERIFY(page.overLimit());
        QCOMPARE(page.wordCount(), 600);
        QVERIFY(!page.saved());
        QCOMPARE(readAll(m_path), original);
    }

    // Each save hides the notice on its own schedule: two saves 0.6 s apart
    // show it from the first until 1.5 s after the first.
    void noticeTiming()
    {
        ManualScheduler clock;
        MyInfoViewModel page(m_path, clock);
        QSignalSpy savedChanged(&page, &MyInfoViewModel::savedChanged);
        page.setContent(QStringLiteral("un"));
        clock.advance(MyInfoViewModel::savePause);
        QVERIFY(page.saved());
        clock.advance(100ms);
        page.setContent(QStringLiteral("un deux"));
        clock.advance(MyInfoViewModel::savePause);
        QVERIFY(page.saved());
        clock.advance(899ms);
        QVERIFY(page.saved());
        clock.advance(1ms);
        QVERIFY(!page.saved());
        clock.advance(1000ms);
        QVERIFY(!page.saved());
        QCOMPARE(savedChanged.count(), 2);
        QCOMPARE(clock.pendingCount(), 0);
    }

    // Typing writes the file once it pauses, not at every key; a page
    // closed before the pause still writes what was typed.
    void typingIsWrittenOnceItPauses_data()
    {
        QTest::addColumn<bool>("closeEarly");
        QTest::newRow("pause") << false;
        QTest::newRow("closed within the pause") << true;
    }

    void typingIsWrittenOnceItPauses()
    {
        QFETCH(bool, closeEarly);
        QVERIFY(writeFile(m_path, "avant"));
        ManualScheduler clock;
        auto page = std::make_unique<MyInfoViewModel>(m_path, clock);
        const QString typed = QStringLiteral("Hello there");
        for (int length = 1; length <= typed.size(); ++length) {
            page->setContent(typed.left(length));
            clock.advance(MyInfoViewModel::savePause - 1ms);
            QCOMPARE(readAll(m_path), QByteArray("avant"));
        }
        if (closeEarly) {
            page.reset();
        } else {
            clock.advance(1ms);
            QVERIFY(page->saved());
        }
        QCOMPARE(readAll(m_path), typed.toUtf8());
    }

    // A folder that refuses the file is reported once, not at every save.
    void refusedWriteIsLoggedOnce()
    {
        const QString path = m_dir->filePath(QStringLiteral("gone/tarnel.md"));
        ManualScheduler clock;
        MyInfoViewModel page(path, clock);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be written")));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("could not be written")));
        for (const QString &text : {QStringLiteral("Hello"), QStringLiteral("Hello there")}) {
            page.setContent(text);
            clock.advance(MyInfoViewModel::savePause);
            QVERIFY(!page.saveError().isEmpty());
        }
    }

    // A save that fails says so and never shows "Saved"; the next good
    // save clears the message.
    void failedSaveIsShown()
    {
        // The file's folder is missing: nothing can be written there.
        const QString folder = m_dir->filePath(QStringLiteral("gone"));
        const QString path = folder + QStringLiteral("/tarnel.md");
        ManualScheduler clock;
        MyInfoViewModel page(path, clock);
        page.setContent(QStringLiteral("perdu"));
        clock.advance(MyInfoViewModel::savePause);
        QVERIFY(!page.saved());
        QVERIFY(!page.saveError().isEmpty());
        QCOMPARE(clock.pendingCount(), 0);

        QVERIFY(QDir().mkpath(folder));
        page.setContent(QStringLiteral("retrouvé"));
        clock.advance(MyInfoViewModel::savePause);
        QVERIFY(page.saved());
        QCOMPARE(page.saveError(), QString());
        QCOMPARE(readAll(path), QStringLiteral("retrouvé").toUtf8());
    }

    // A file that cannot be opened is left alone: the page does not save.
    void unopenableFileIsLeftAlone()
    {
        QVERIFY(QDir().mkpath(m_path)); // a folder where the file should be
        ManualScheduler clock;
        MyInfoViewModel page(m_path, clock);
        QVERIFY(!page.loadNotice().isEmpty());
        page.setContent(QStringLiteral("rien"));
        clock.advance(MyInfoViewModel::savePause);
        QVERIFY(!page.saved());
        QVERIFY(!page.saveError().isEmpty());
        QVERIFY(QFileInfo(m_path).isDir());
    }

    // A file that is not UTF-8 text is kept aside, never written over.
    void undecodableFileIsSetAside()
    {
        const QByteArray bytes("notes \xff\xfe en latin-1 \xe9t\xe9");
        QVERIFY(writeFile(m_path, bytes));
        ManualScheduler clock;
        MyInfoViewModel page(m_path, clock);
        QCOMPARE(page.content(), QString());
        QVERIFY(!page.loadNotice().isEmpty());
        const QStringList aside = QDir(m_dir->path()).entryList({QStringLiteral("tarnel.md.unreadable-*")});
        QCOMPARE(aside.size(), 1);
        QVERIFY(page.loadNotice().contains(aside.first()));
        QCOMPARE(readAll(m_dir->filePath(aside.first())), bytes);
        page.setContent(QStringLiteral("neuf"));
        clock.advance(MyInfoViewModel::savePause);
        QCOMPARE(readAll(m_path), QByteArray("neuf"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

TARNEL_TEST(TstMyInfo)
#include "tst_myinfo.moc"
