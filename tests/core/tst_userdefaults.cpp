#include "TestRegistry.h"
#include "UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

class TstUserDefaults : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("Tarnel/Tarnel.conf")); }

private slots:
    void init()
    {
        QFile::remove(path());
    }

    void absentKeyReadsAsNothing()
    {
        UserDefaults defaults(path());
        const QString key = QStringLiteral("never_written");
        QVERIFY(!defaults.contains(key));
        QVERIFY(!defaults.value(key).isValid());
        QVERIFY(!defaults.stringValue(key).has_value());
        QCOMPARE(defaults.boolValue(key), false);
        QCOMPARE(defaults.integerValue(key), 0);
        QCOMPARE(defaults.doubleValue(key), 0.0);
        QVERIFY(!defaults.data(key).has_value());
    }

    void typedReads_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("isString");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<qint64>("asInteger");
        QTest::addColumn<bool>("isData");

        QTest::newRow("text") << QVariant(QStringLiteral("fr")) << true << false << qint64(0) << false;
        QTest::newRow("empty text") << QVariant(QString()) << true << false << qint64(0) << false;
        QTest::newRow("numeric text") << QVariant(QStringLiteral("42")) << true << false << qint64(42) << false;
        QTest::newRow("text yes") << QVariant(QStringLiteral("YES")) << true << true << qint64(0) << false;
        QTest::newRow("true") << QVariant(true) << false << true << qint64(1) << false;
        QTest::newRow("false") << QVariant(false) << false << false << qint64(0) << false;
        QTest::newRow("integer") << QVariant(7) << false << true << qint64(7) << false;
        QTest::newRow("zero") << QVariant(0) << false << false << qint64(0) << false;
        QTest::newRow("double") << QVariant(2.75) << false << true << qint64(2) << false;
        QTest::newRow("data") << QVariant(QByteArray("\x00\x01\xff", 3)) << false << false << qint64(0) << true;
    }

    // Values keep their type after a restart: the file is read back by a new store.
    void typedReads()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, isString);
        QFETCH(bool, asBool);
        QFETCH(qint64, asInteger);
        QFETCH(bool, isData);

        const QString key = QStringLiteral("some_key");
        {
            UserDefaults writer(path());
            writer.setValue(key, stored);
        }
        UserDefaults defaults(path());
        QVERIFY(defaults.contains(key));
        QCOMPARE(defaults.stringValue(key).has_value(), isString);
        if (isString)
            QCOMPARE(*defaults.stringValue(key), stored.toString());
        QCOMPARE(defaults.boolValue(key), asBool);
        QCOMPARE(defaults.integerValue(key), asInteger);
        QCOMPARE(defaults.data(key).has_value(), isData);
        if (isData)
            QCOMPARE(*defaults.data(key), stored.toByteArray());
    }

    void structuredValuesSurviveRestart()
    {
        const QVariantMap map{{QStringLiteral("carbonKeyCode"), 49}, {QStringLiteral("name"), QStringLiteral("é")}};
        const QVariantList list{QStringLiteral("a"), 2, true};
        {
            UserDefaults writer(path());
            writer.setValue(QStringLiteral("map"), map);
            writer.setValue(QStringLiteral("list"), list);
        }
        UserDefaults defaults(path());
        QCOMPARE(defaults.value(QStringLiteral("map")).toMap(), map);
        QCOMPARE(defaults.value(QStringLiteral("list")).toList(), list);
    }

    void removeAndChangeSignal()
    {
        UserDefaults defaults(path());
        QSignalSpy spy(&defaults, &UserDefaults::valueChanged);
        defaults.setValue(QStringLiteral("fab_hidden"), true);
        defaults.remove(QStringLiteral("fab_hidden"));
        defaults.remove(QStringLiteral("fab_hidden")); // absent: no signal
        defaults.setValue(QStringLiteral("fab_size"), QVariant()); // invalid value removes
        QVERIFY(!defaults.contains(QStringLiteral("fab_hidden")));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("fab_hidden"));
    }

    // A file that is not ours (or was damaged) reads as empty and is
    // replaced on the next write instead of crashing the app.
    void unreadableFileCountsAsEmpty()
    {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nnot=json\n");
        file.close();

        UserDefaults defaults(path());
        QVERIFY(!defaults.contains(QStringLiteral("not")));
        defaults.setValue(QStringLiteral("app_language"), QStringLiteral("en"));
        defaults.sync();
        UserDefaults reread(path());
        QCOMPARE(reread.stringValue(QStringLiteral("app_language")), std::optional<QString>(QStringLiteral("en")));
    }

    void concurrentWritersAndReaders()
    {
        UserDefaults defaults(path());
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back(QThread::create([&defaults, t] {
                for (int i = 0; i < 200; ++i) {
                    defaults.setValue(QStringLiteral("key_%1").arg(t), i);
                    (void)defaults.integerValue(QStringLiteral("key_%1").arg((t + 1) % 4));
                }
            }));
            threads.back()->start();
        }
        for (auto &thread : threads)
            QVERIFY(thread->wait());
        for (int t = 0; t < 4; ++t)
            QCOMPARE(defaults.integerValue(QStringLiteral("key_%1").arg(t)), 199);
    }
};

TARNEL_TEST(TstUserDefaults)
#include "tst_userdefaults.moc"
