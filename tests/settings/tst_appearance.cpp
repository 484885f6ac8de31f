#include "app/AppContext.h"
#include "core/AppNotifications.h"
#include "settings/AppearanceSettingsViewModel.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using PasteMode = AppearanceSettingsViewModel::PasteMode;

// The appearance page over settings of its own: what it shows, what it
// writes and whom it tells.
class TstAppearance : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("Tarnel.conf")));
    }

    void cleanup()
    {
        m_defaults.reset();
        m_dir.reset();
    }

    void initialSize_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("shown");
        QTest::newRow("nothing") << QVariant() << 60.0;
        QTest::newRow("zero") << QVariant(0.0) << 60.0;
        QTest::newRow("55") << QVariant(55.0) << 55.0;
        // Edited by hand: shown as the button draws it.
        QTest::newRow("negative") << QVariant(-5.0) << 40.0;
        QTest::newRow("below the range") << QVariant(12.0) << 40.0;
        QTest::newRow("far above the range") << QVariant(100000.0) << 100.0;
        QTest::newRow("above the range, as text") << QVariant(QStringLiteral("150")) << 100.0;
        QTest::newRow("not a number") << QVariant(QStringLiteral("nan")) << 60.0;
    }

    void initialSize()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, shown);
        if (stored.isValid())
            m_defaults->setValue(QStringLiteral("fab_size"), stored);
        AppearanceSettingsViewModel page(*m_defaults, m_context.notifications(), [] { return true; });
        QCOMPARE(page.fabSize(), shown);
        QCOMPARE(page.pixelsText(), QStringLiteral("%1 pixels").arg(int(shown)));
    }

    // Every size lands on the slider's grid; each change is written once and
    // announced after the write; the size shown again writes nothing.
    void sizeWrites_data()
    {
        QTest::addColumn<QList<double>>("moves");
        QTest::addColumn<QList<double>>("written");
        QTest::newRow("one step up from nothing stored") << QList<double>{65} << QList<double>{65};
        QTest::newRow("drag down") << QList<double>{100, 95, 90, 85, 80, 75, 70, 65, 60, 55, 50, 45, 40}
                                   << QList<double>{100, 95, 90, 85, 80, 75, 70, 65, 60, 55, 50, 45, 40};
        QTest::newRow("off the grid") << QList<double>{62, 63, 37, 101, 72.4} << QList<double>{65, 40, 100, 70};
        QTest::newRow("not a number") << QList<double>{qQNaN(), qInf()} << QList<double>{};
    }

    void sizeWrites()
    {
        QFETCH(QList<double>, moves);
        QFETCH(QList<double>, written);
        AppearanceSettingsViewModel page(*m_defaults, m_context.notifications(), [] { return true; });
        QList<double> seen;
        // What the floating button reads when it hears of the change.
        QObject receiver;
        connect(&m_context.notifications(), &AppNotifications::fabSizeChanged, &receiver,
                [&] { seen << m_defaults->doubleValue(QStringLiteral("fab_size")); });
        for (double size : moves)
            page.setFabSize(size);
        QCOMPARE(seen, written);
        if (!written.isEmpty())
            QCOMPARE(page.fabSize(), written.last());
        else
            QVERIFY(!m_defaults->contains(QStringLiteral("fab_size")));
    }

    // The switch writes the opposite of "shown" and tells the button; a
    // change made from the tray shows on the page.
    void floatingButtonSwitch()
    {
        AppearanceSettingsViewModel page(*m_defaults, m_context.notifications(), [] { return true; });
        QVERIFY(page.showsFloatingButton());
        QList<bool> heard;
        QObject receiver;
        connect(&m_context.notifications(), &AppNotifications::fabVisibilityChanged, &receiver,
                [&] { heard << m_defaults->boolValue(QStringLiteral("fab_hidden")); });
        page.setShowsFloatingButton(false);
        page.setShowsFloatingButton(true);
        QCOMPARE(heard, (QList<bool>{true, false}));

        QSignalSpy shown(&page, &AppearanceSettingsViewModel::showsFloatingButtonChanged);
        m_defaults->setValue(QStringLiteral("fab_hidden"), true);
        QCOMPARE(shown.count(), 1);
        QVERIFY(!page.showsFloatingButton());
    }

    // Read when the page is made and again when asked; the explanation only
    // when automatic paste cannot work.
    void accessibility()
    {
        bool trusted = false;
        AppearanceSettingsViewModel page(*m_defaults, m_context.notifications(), [&trusted] { return trusted; });
        QVERIFY(!page.accessibilityGranted());
        QVERIFY(!page.accessibilityExplanation().isEmpty());
        trusted = true;
        QVERIFY(!page.accessibilityGranted());
        QSignalSpy changed(&page, &AppearanceSettingsViewModel::accessibilityGrantedChanged);
        page.refreshAccessibilityStatus();
        page.refreshAccessibilityStatus();
        QCOMPARE(changed.count(), 1);
        QVERIFY(page.accessibilityGranted());
        QCOMPARE(page.accessibilityExplanation(), QString());
    }

    // The page answers the paste-mode question as the chooser does.
    void pasteMode()
    {
        AppearanceSettingsViewModel page(*m_defaults, m_context.notifications(), [] { return true; });
        QCOMPARE(page.pasteMode(), PasteMode::NotChosen);
        // Stored by an older run without the "chosen" flag: still unchosen.
        m_defaults->setValue(QStringLiteral("paste_mode_direct"), true);
        QCOMPARE(page.pasteMode(), PasteMode::NotChosen);
        page.setPasteModeDirect(false);
        QCOMPARE(page.pasteMode(), PasteMode::ChooseApp);
        QCOMPARE(m_defaults->value(QStringLiteral("has_chosen_paste_mode")), QVariant(true));
        QCOMPARE(m_defaults->value(QStringLiteral("paste_mode_direct")), QVariant(false));
        QSignalSpy changed(&page, &AppearanceSettingsViewModel::pasteModeChanged);
        page.setPasteModeDirect(true);
        QVERIFY(changed.count() > 0);
        QCOMPARE(page.pasteMode(), PasteMode::Direct);
    }

private:
    // The application's notifications, which the floating button hears.
    AppContext m_context;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
};

TARNEL_TEST(TstAppearance)
#include "tst_appearance.moc"
