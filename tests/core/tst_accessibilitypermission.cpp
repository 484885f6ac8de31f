#include "AccessibilityPermission.h"
#include "ScopedEnvironment.h"
#include "TestRegistry.h"
#include "UserDefaults.h"

#include <QTest>

using MaybeValue = std::optional<QByteArray>;
Q_DECLARE_METATYPE(MaybeValue)

class TstAccessibilityPermission : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        setAccessibilityPromptPresenter({});
        UserDefaults::shared().remove(QStringLiteral("app_language"));
    }

    // The test X server offers XTEST; without a usable display the user is
    // told, in the app's language, that automatic paste needs X11.
    void untrustedSessionIsExplained_data()
    {
        QTest::addColumn<MaybeValue>("display");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("bodyMentions");

        const MaybeValue testDisplay = qgetenv("DISPLAY");
        QTest::newRow("x11 with xtest") << testDisplay << QStringLiteral("fr") << true << QString() << QString();
        QTest::newRow("no display, french")
            << MaybeValue() << QStringLiteral("fr") << false << QStringLiteral("Collage automatique indisponible")
            << QStringLiteral("presse-papiers");
        QTest::newRow("invalid display, english")
            << MaybeValue(":4711") << QStringLiteral("en") << false << QStringLiteral("Automatic paste unavailable")
            << QStringLiteral("clipboard");
    }

    void untrustedSessionIsExplained()
    {
        QFETCH(MaybeValue, display);
        QFETCH(QString, language);
        QFETCH(bool, trusted);
        QFETCH(QString, title);
        QFETCH(QString, bodyMentions);

        UserDefaults::shared().setValue(QStringLiteral("app_language"), language);
        QStringList shown;
        setAccessibilityPromptPresenter([&shown](const QString &messageTitle, const QString &body) {
            shown << messageTitle << body;
        });
        ScopedEnvironment displayGuard("DISPLAY", display);

        QCOMPARE(requestAccessibilityPermission(), trusted);
        if (trusted) {
            QCOMPARE(shown, QStringList());
            return;
        }
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0), title);
        QVERIFY2(shown.at(1).contains(QStringLiteral("X11")) && shown.at(1).contains(bodyMentions),
                 qPrintable(shown.at(1)));
    }
};

TARNEL_TEST(TstAccessibilityPermission)
#include "tst_accessibilitypermission.moc"
