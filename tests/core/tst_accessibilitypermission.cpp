/*
 * Checks what AccessibilityPrompt::request() returns, and what it shows through its callback,
 * under different session variables and app languages. Each data row sets WAYLAND_DISPLAY or
 * leaves it empty, clears XDG_SESSION_TYPE and picks a language. A trusted result must show
 * nothing; an untrusted one must show exactly one title and one body, and the body must name X11
 * and a word in the row's language.
 */
#include "core/AccessibilityPermission.h"
#include "core/TextLanguage.h"
#include "ScopedEnvironment.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"
#include "platform/x11/X11Connection.h"

#include <QTest>

using MaybeValue = std::optional<QByteArray>;
// Declaring the metatype lets QTest data columns and QFETCH carry std::optional<QByteArray>.
Q_DECLARE_METATYPE(MaybeValue)

class TstAccessibilityPermission : public QObject
{
    Q_OBJECT

private slots:
    // The language is reset after every row, so a language set by one row cannot carry into the
    // next row or test.
    void cleanup() { TextLanguage::setAppLanguage(std::nullopt); }

    // The test X server offers XTEST; in a Wayland session the user is told,
    // in the app's language, that automatic paste needs X11.
    void untrustedSessionIsExplained_data()
    {
        QTest::addColumn<MaybeValue>("waylandDisplay");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("bodyMentions");

        // An empty optional for WAYLAND_DISPLAY is the X11 case; title and body stay empty because
        // nothing may be shown.
        QTest::newRow("x11 with xtest") << MaybeValue() << QStringLiteral("fr") << true << QString() << QString();
        QTest::newRow("wayland, french")
            << MaybeValue("wayland-0") << QStringLiteral("fr") << false
            << QStringLiteral("Collage automatique indisponible") << QStringLiteral("presse-papiers");
        QTest::newRow("wayland, english")
            << MaybeValue("wayland-0") << QStringLiteral("en") << false << QStringLiteral("Automatic paste unavailable")
            << QStringLiteral("clipboard");
    }

    void untrustedSessionIsExplained()
    {
        QFETCH(MaybeValue, waylandDisplay);
        QFETCH(QString, language);
        QFETCH(bool, trusted);
        QFETCH(QString, title);
        QFETCH(QString, bodyMentions);
        // Keys are sent on the application's own X connection.
        if (trusted && !X11Connection::display())
            QSKIP("Needs the application on an X server");

        TextLanguage::setAppLanguage(language);
        QStringList shown;
        // The callback appends the title and then the body, so one message gives two entries and a
        // second message would give more than two.
        AccessibilityPrompt prompt([&shown](const QString &messageTitle, const QString &body) {
            shown << messageTitle << body;
        });
        ScopedEnvironment waylandGuard("WAYLAND_DISPLAY", waylandDisplay);
        ScopedEnvironment sessionGuard("XDG_SESSION_TYPE", std::nullopt);

        // Trust must match the row; in the untrusted rows the body is checked for a word in the
        // chosen language, which shows the text follows the app language.
        QCOMPARE(prompt.request(), trusted);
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
