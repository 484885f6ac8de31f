/*
 * Checks that AuthManager loads the signed-in user from a UserDefaults file only when a user id is
 * stored. Each data row writes its map of keys into a file named after its data tag, builds a
 * manager over that file, and compares the signed-in flag, the three optional fields and the
 * loading flag.
 */
#include "core/AuthManager.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"

#include <QTemporaryDir>
#include <QTest>

using MaybeText = std::optional<QString>;
Q_DECLARE_METATYPE(MaybeText)

class TstAuthManager : public QObject
{
    Q_OBJECT

private:
    // One temporary folder serves every row; rows stay apart because each one writes its own file,
    // named after its data tag.
    QTemporaryDir m_dir;

private slots:
    void fieldsLoadOnlyWithAUserId_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<MaybeText>("userId");
        QTest::addColumn<MaybeText>("email");
        QTest::addColumn<MaybeText>("name");

        const QString id = QStringLiteral("auth_user_id");
        const QString email = QStringLiteral("auth_user_email");
        const QString name = QStringLiteral("auth_display_name");
        QTest::newRow("nothing stored") << QVariantMap{} << false << MaybeText() << MaybeText() << MaybeText();
        // Email and name are stored here but must not load, because the id key is absent.
        QTest::newRow("name without id") << QVariantMap{{name, QStringLiteral("Élise Martin")},
                                                        {email, QStringLiteral("e@example.org")}}
                                         << false << MaybeText() << MaybeText() << MaybeText();
        // With an id alone, the user counts as signed in and the missing email and name stay empty
        // optionals, not empty strings.
        QTest::newRow("id only") << QVariantMap{{id, QStringLiteral("u-1")}}
                                 << true << MaybeText(QStringLiteral("u-1")) << MaybeText() << MaybeText();
        QTest::newRow("id, email and name")
            << QVariantMap{{id, QStringLiteral("u-1")}, {email, QStringLiteral("e@example.org")},
                           {name, QStringLiteral("Élise Martin")}}
            << true << MaybeText(QStringLiteral("u-1")) << MaybeText(QStringLiteral("e@example.org"))
            << MaybeText(QStringLiteral("Élise Martin"));
    }

    void fieldsLoadOnlyWithAUserId()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(bool, signedIn);
        QFETCH(MaybeText, userId);
        QFETCH(MaybeText, email);
        QFETCH(MaybeText, name);

        // A file per row keeps values written by an earlier row out of this one, since m_dir is
        // shared by all rows.
        const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".conf"));
        UserDefaults defaults(path);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            defaults.setValue(it.key(), it.value());

        AuthManager manager(defaults);
        QCOMPARE(manager.isSignedIn(), signedIn);
        QCOMPARE(manager.userId(), userId);
        QCOMPARE(manager.userEmail(), email);
        QCOMPARE(manager.displayName(), name);
        // In every row the manager has finished loading as soon as it is constructed.
        QCOMPARE(manager.isLoading(), false);
    }
};

TARNEL_TEST(TstAuthManager)
#include "tst_authmanager.moc"
