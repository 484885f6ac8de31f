/*
 * Checks the settings view model on its own, with no window. Its tab rows must match a fixed id
 * order, the expected titles in English and French, icons that exist in the resources, and the
 * version text. Changing app_language must emit tabsChanged and raise a generation counter, while
 * other keys must not. A failed settings write must show as writeError and clear on the next good
 * write. Only exact ids count as tabs. Each test builds its own SettingsViewModel over a settings
 * file in a temporary directory.
 */
#include "core/Localization.h"
#include "core/TextLanguage.h"
#include "core/UserDefaults.h"
#include "settings/SettingsTab.h"
#include "SettingsTestSupport.h"
#include "settings/SettingsViewModel.h"
#include "TestRegistry.h"

#include <tarnel/BuildConfig.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The sidebar's tabs: their order, ids, titles in both languages, and the
// strict reading of an id.
class TstSettingsTabs : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function and every data row, so page settings and the forced language
    // set by one row never reach the next.
    void cleanup()
    {
        SettingsTestSupport::clearPageSettings(m_settings);
        TextLanguage::setAppLanguage(std::nullopt);
    }

    // Each row pairs a language code with the titles expected in it. The ids stay the same in both
    // rows, and only some titles change: "Account" becomes "Compte" while "API", "Tarnel" and
    // "Diagnostic" read alike.
    void rowsInOrderInEitherLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("en") << QStringLiteral("en")
                            << QStringList{"Account", "API", "Tarnel", "Skills", "Integrations", "Appearance",
                                           "Diagnostic", "About"};
        QTest::newRow("fr") << QStringLiteral("fr")
                            << QStringList{"Compte", "API", "Tarnel", "Skills", "Integrations", "Apparence",
                                           "Diagnostic", "À propos"};
    }

    void rowsInOrderInEitherLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, titles);
        // The language is set before the model is built, so tabs() already reads its titles in
        // that language.
        TextLanguage::setAppLanguage(language);
        SettingsViewModel model(m_settings);
        // Each row is a QVariantMap read through its "id", "title" and "icon" keys. A missing key
        // would read as an empty string and fail the comparisons below.
        const QVariantList rows = model.tabs();
        QStringList ids, shown, icons;
        for (const QVariant &row : rows) {
            ids << row.toMap().value(QStringLiteral("id")).toString();
            shown << row.toMap().value(QStringLiteral("title")).toString();
            icons << row.toMap().value(QStringLiteral("icon")).toString();
        }
        QCOMPARE(ids, (QStringList{"account", "api", "tarnel", "skills", "integrations", "appearance",
                                   "diagnostic", "about"}));
        QCOMPARE(shown, titles);
        // Every symbol is one of ours.
        for (const QString &icon : icons)
            QVERIFY2(QFile::exists(QStringLiteral(":/Tarnel/Core/qml/icons/%1.svg").arg(icon)), qPrintable(icon));
        // The version reads as the command line prints it, in every language.
        QCOMPARE(model.versionText(), QStringLiteral("v") + QLatin1String(BuildConfig::version));
    }

    // A change of language is announced so the window makes its page again.
    void languageChangeIsAnnounced()
    {
        SettingsViewModel model(m_settings);
        QSignalSpy changed(&model, &SettingsViewModel::tabsChanged);
        const int generation = model.languageGeneration();
        // spoken_language is a different key, so the count must stay at zero: only app_language
        // announces a change of tabs.
        m_settings.setValue(QStringLiteral("spoken_language"), QStringLiteral("English"));
        QCOMPARE(changed.count(), 0);
        // As the application keeps the texts' language equal to the setting.
        TextLanguage::setAppLanguage(QStringLiteral("en"));
        // Exactly one emission for this change. languageGeneration counts it, so it goes from
        // generation to generation + 1, and the first title is already English.
        m_settings.setValue(QStringLiteral("app_language"), QStringLiteral("en"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.languageGeneration(), generation + 1);
        QCOMPARE(model.tabs().first().toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Account"));
    }

    // The window's error row shows why a change of its settings was not
    // written, and goes once a write succeeds again.
    void writeErrorFollowsTheSettings()
    {
        // A plain file takes the place of the directory that should hold Tarnel/Tarnel.conf, so
        // creating parent/Tarnel fails and no write can succeed.
        const QString parent = m_dir.filePath(QStringLiteral("blocked"));
        QFile blocker(parent);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        UserDefaults settings(parent + QStringLiteral("/Tarnel/Tarnel.conf"));
        SettingsViewModel model(settings);
        QSignalSpy changed(&model, &SettingsViewModel::writeErrorChanged);
        QVERIFY(model.writeError().isEmpty());

        // sync() reports the failure, writeErrorChanged fires once, and the message names the
        // directory that could not be made.
        settings.setValue(QStringLiteral("fab_hidden"), true);
        QVERIFY(!settings.sync());
        QCOMPARE(changed.count(), 1);
        QVERIFY2(model.writeError().contains(parent + QStringLiteral("/Tarnel")), qPrintable(model.writeError()));

        // Replacing the blocking file with the real directory lets the next sync succeed. That
        // second emission clears the error.
        QVERIFY(QFile::remove(parent));
        QVERIFY(QDir().mkpath(parent + QStringLiteral("/Tarnel")));
        settings.setValue(QStringLiteral("fab_hidden"), false);
        QVERIFY(settings.sync());
        QCOMPARE(changed.count(), 2);
        QVERIFY(model.writeError().isEmpty());
    }

    // Matching is exact: a different case, a leading space or an empty string is not a tab, e.g.
    // "Account" fails where "account" passes.
    void rawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("isTab");
        QTest::newRow("account") << "account" << true;
        QTest::newRow("diagnostic") << "diagnostic" << true;
        QTest::newRow("other case") << "Account" << false;
        QTest::newRow("upper case") << "API" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("spaces") << " about" << false;
    }

    void rawValues()
    {
        QFETCH(QString, raw);
        QFETCH(bool, isTab);
        QCOMPARE(SettingsViewModel::isTab(raw), isTab);
        // The round trip from id to tab and back is checked only when isTab is true, since the
        // result of fromRawValue is dereferenced.
        if (isTab)
            QCOMPARE(SettingsTabs::rawValue(*SettingsTabs::fromRawValue(raw)), raw);
    }

private:
    // m_dir is declared before m_settings, so it already exists when m_settings' initializer asks
    // it for a file path.
    QTemporaryDir m_dir;
    UserDefaults m_settings{m_dir.filePath(QStringLiteral("Tarnel.conf"))};
};

TARNEL_TEST(TstSettingsTabs)
#include "tst_settingstabs.moc"
