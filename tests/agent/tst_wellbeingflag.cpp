/*
 * Tests the wellbeing flag tool against a per-test settings file and a clock the test sets. A set
 * action stores the current time (seconds since the epoch, as a double) and a context. Any other
 * action, or none, checks: it reports the flag's age in whole days with its context, then removes
 * both keys. A flag 15 days old or more, or a stored date no day count can come from, is removed
 * without a report.
 */
#include "AwaitTask.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"
#include "agent/WellbeingFlagTool.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Every test's clock starts here, since init resets m_now to it before each row.
const QDateTime start(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
const QString kDate = QString::fromLatin1(WellbeingFlagTool::dateKey);
const QString kContext = QString::fromLatin1(WellbeingFlagTool::contextKey);
const QString kNothing = QStringLiteral("Aucun suivi en cours");

// The check's answer for a pending flag, with `days` as whole days elapsed.
QString pending(int days, const QString &context)
{
    return QStringLiteral("Suivi en attente depuis %1 jour(s). Contexte: %2. Demande comment la personne va.")
        .arg(days)
        .arg(context);
}

} // namespace

class TstWellbeingFlag : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    QDateTime m_now;

    // Runs the tool to completion with m_now as its clock. A task ending without a value yields
    // "<threw>", so the comparison fails instead of the test aborting.
    QString call(const QJsonObject &arguments)
    {
        return awaitTask(WellbeingFlagTool::run(arguments, *m_defaults, [this] { return m_now; }))
            .value.value_or(QStringLiteral("<threw>"));
    }

private slots:
    void init()
    {
        // The data tag is added so each row gets its own file and never sees a flag left by
        // another row.
        const QString name = QString::fromLatin1(QTest::currentTestFunction()) + QString::fromLatin1(QTest::currentDataTag());
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(name + QStringLiteral(".conf")));
        m_now = start;
    }

    // A check consumes the flag whatever its age; younger than 15 whole
    // days it is reported with its age and context.
    void checkAfterSet_data()
    {
        QTest::addColumn<QJsonObject>("set");
        QTest::addColumn<qint64>("elapsedSeconds");
        QTest::addColumn<QJsonObject>("check");
        QTest::addColumn<QString>("answer");
        const QJsonObject set{{"action", "set"}, {"context", "stress"}};
        QTest::newRow("right away, empty arguments check")
            << set << qint64(0) << QJsonObject{} << pending(0, "stress");
        QTest::newRow("capital SET, no context") << QJsonObject{{"action", "SET"}} << qint64(2 * 86400 + 5)
                                                 << QJsonObject{{"action", "check"}} << pending(2, "general");
        QTest::newRow("any other word checks")
            << set << qint64(86400) << QJsonObject{{"action", "reset"}} << pending(1, "stress");
        // 14.9 × 86400 = 1287360 seconds, reported as 14 whole days.
        QTest::newRow("14.9 days") << set << qint64(14.9 * 86400) << QJsonObject{} << pending(14, "stress");
        QTest::newRow("15 days") << set << qint64(15 * 86400) << QJsonObject{} << kNothing;
        // -259210 seconds is reported as -3 days, not -4, so the day count is truncated toward
        // zero.
        QTest::newRow("clock set back") << set << qint64(-3 * 86400 - 10) << QJsonObject{} << pending(-3, "stress");
    }
    void checkAfterSet()
    {
        QFETCH(QJsonObject, set);
        QFETCH(qint64, elapsedSeconds);
        QFETCH(QJsonObject, check);
        QFETCH(QString, answer);
        QCOMPARE(call(set), QStringLiteral("Flag enregistre"));
        // The stored date is the set time itself, in seconds.
        QCOMPARE(m_defaults->value(kDate).toDouble(), double(start.toSecsSinceEpoch()));
        m_now = start.addSecs(elapsedSeconds);
        QCOMPARE(call(check), answer);
        QVERIFY(!m_defaults->contains(kDate));
        QVERIFY(!m_defaults->contains(kContext));
        // The first check removed the flag, so a second one finds nothing.
        QCOMPARE(call(check), kNothing);
    }

    void settingAgainReplaces()
    {
        call({{"action", "set"}, {"context", "deuil"}});
        m_now = start.addDays(3);
        call({{"action", "set"}, {"context", "crisis"}});
        m_now = start.addDays(4);
        // The second set replaced both date and context: one day from day 3 to day 4, with
        // "crisis".
        QCOMPARE(call({}), pending(1, "crisis"));
    }

    // No number stored: nothing reported, nothing removed. A number no whole
    // count of days can come from: an old flag, removed.
    void storedValues_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("removed");
        QTest::newRow("text") << QVariant(QStringLiteral("yesterday")) << false;
        QTest::newRow("bool") << QVariant(true) << false;
        // 1e300 seconds is far beyond any whole day count a clock could give.
        QTest::newRow("far future") << QVariant(1.0e300) << true;
        QTest::newRow("far past") << QVariant(-1.0e300) << true;
        QTest::newRow("infinite") << QVariant(std::numeric_limits<double>::infinity()) << true;
    }
    void storedValues()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, removed);
        m_defaults->setValue(kDate, stored);
        m_defaults->setValue(kContext, QStringLiteral("stress"));
        QCOMPARE(call({}), kNothing);
        QCOMPARE(m_defaults->contains(kDate), !removed);
        QCOMPARE(m_defaults->contains(kContext), !removed);
    }
};

TARNEL_TEST(TstWellbeingFlag)
#include "tst_wellbeingflag.moc"
