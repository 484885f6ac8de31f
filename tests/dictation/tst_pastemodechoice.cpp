/*
 * Tests PasteModeChoiceController, the panel that asks whether to paste directly or to let the
 * user choose the app. The settings file lives in a temporary folder. cleanup removes both answer
 * keys and resets the language, so no test sees another's answers. shownPanel shows the panel and
 * waits until it is exposed. Clicks are sent to the centre of items found by object name. Answers
 * records, for each callback call, the value passed and what the settings held at that moment.
 * That lets the tests check that both keys were stored before the caller was told.
 */
#include "dictation/PasteModeChoiceController.h"
#include "platform/x11/CompositorWatch.h"
#include "core/TextLanguage.h"
#include "TestRegistry.h"
#include "core/UserDefaults.h"
#include "ViewChecks.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Settings keys read back through UserDefaults to check what a choice stored.
const QString kHasChosen = QStringLiteral("has_chosen_paste_mode");
const QString kDirect = QStringLiteral("paste_mode_direct");

QPoint centreOf(QQuickItem *item)
{
    // The centre is mapped to scene coordinates, which are the window coordinates QTest mouse
    // events expect.
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Shows the chooser and waits until it can be clicked.
QQuickWindow *shownPanel(PasteModeChoiceController &controller, PasteModeChoiceController::ChoiceCallback onChoice)
{
    controller.show(std::move(onChoice));
    QQuickWindow *window = controller.window();
    // Gives null when the controller made no window or the window was never exposed, so a caller's
    // QVERIFY fails instead of clicking a panel that is not there.
    return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

void click(QQuickWindow *window, const char *option)
{
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(ViewChecks::item(window, option)));
}

// What a callback saw when it ran.
struct Answers
{
    QList<bool> answers;
    QList<bool> storedDirect;   // "paste_mode_direct" at that moment
    QList<bool> storedAnswered; // "has_chosen_paste_mode" at that moment
    // Read inside the callback, so each call records the stored values as they were when the
    // caller heard of the choice.
    UserDefaults &settings;

    PasteModeChoiceController::ChoiceCallback callback()
    {
        // The lambda captures this, so the Answers object must stay where it is for as long as the
        // callback may run.
        return [this](bool direct) {
            answers << direct;
            storedDirect << settings.boolValue(kDirect);
            storedAnswered << settings.boolValue(kHasChosen);
        };
    }
};

} // namespace

class TstPasteModeChoice : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // Declared after m_folder, so the temporary folder already exists when the settings file path
    // is built; swapping the two members would build the path from an uninitialised folder.
    UserDefaults m_settings{m_folder.filePath(QStringLiteral("Tarnel.conf"))};
    CompositorWatch m_compositor;

private slots:
    void cleanup()
    {
        // Keys are removed rather than set to false, since closeWithoutAnswer checks that they are
        // absent.
        m_settings.remove(kHasChosen);
        m_settings.remove(kDirect);
        TextLanguage::setAppLanguage(std::nullopt);
    }

    // A click stores both answers before the caller hears of it, then the
    // panel goes. A double click answers once: the caller pastes once.
    void choice_data()
    {
        QTest::addColumn<QByteArray>("option");
        QTest::addColumn<bool>("direct");
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("auto-paste") << QByteArray("option_direct") << true << false;
        QTest::newRow("choose the app") << QByteArray("option_modal") << false << false;
        QTest::newRow("auto-paste, double click") << QByteArray("option_direct") << true << true;
        QTest::newRow("choose the app, double click") << QByteArray("option_modal") << false << true;
    }

    void choice()
    {
        QFETCH(QByteArray, option);
        QFETCH(bool, direct);
        QFETCH(bool, doubleClick);
        // The opposite value is stored first: for the auto-paste rows false is stored, so a stored
        // true can only come from the click.
        m_settings.setValue(kDirect, !direct); // an old answer is replaced
        PasteModeChoiceController controller(m_settings, m_compositor);
        Answers seen{{}, {}, {}, m_settings};
        QQuickWindow *window = shownPanel(controller, seen.callback());
        QVERIFY(window);

        if (doubleClick)
            QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier,
                               centreOf(ViewChecks::item(window, option.constData())));
        else
            click(window, option.constData());
        // Comparing with one-element lists proves the callback ran exactly once, even for a double
        // click.
        QCOMPARE(seen.answers, QList<bool>{direct});
        QCOMPARE(seen.storedDirect, QList<bool>{direct});
        QCOMPARE(seen.storedAnswered, QList<bool>{true});
        // The panel may close after the callback, so this waits for the window to go.
        QTRY_VERIFY(!controller.window());
        // Checked again after the wait, so a second answer arriving from the double click's later
        // press would be caught.
        QCOMPARE(seen.answers.size(), 1);
    }

    // A second show drops the first panel with its callback.
    void showAgainDropsTheOldCallback()
    {
        PasteModeChoiceController controller(m_settings, m_compositor);
        Answers first{{}, {}, {}, m_settings}, second{{}, {}, {}, m_settings};
        // A QPointer turns null once its window is destroyed, which is what the check after the
        // second show relies on.
        const QPointer<QQuickWindow> firstPanel = shownPanel(controller, first.callback());
        QVERIFY(firstPanel);
        QQuickWindow *window = shownPanel(controller, second.callback());
        QVERIFY(window);
        QVERIFY(!firstPanel);

        click(window, "option_modal");
        QCOMPARE(second.answers, QList<bool>{false});
        // The first callback is never called, even though a click answered the panel that replaced
        // it.
        QVERIFY(first.answers.isEmpty());
    }

    // A recording that starts closes the question unanswered: it comes again.
    void closeWithoutAnswer()
    {
        PasteModeChoiceController controller(m_settings, m_compositor);
        Answers seen{{}, {}, {}, m_settings};
        QVERIFY(shownPanel(controller, seen.callback()));
        controller.close();
        QVERIFY(!controller.window());
        // contains is used rather than boolValue, so a key stored as false would also fail.
        QVERIFY(!m_settings.contains(kHasChosen));
        QVERIFY(!m_settings.contains(kDirect));
        QVERIFY(seen.answers.isEmpty());
    }

    void hoverFillsTheOption()
    {
        PasteModeChoiceController controller(m_settings, m_compositor);
        Answers seen{{}, {}, {}, m_settings};
        QQuickWindow *window = shownPanel(controller, seen.callback());
        QVERIFY(window);
        QQuickItem *option = ViewChecks::item(window, "option_direct");
        const auto fill = [option] {
            // The lambda re-reads the background colour of the option on every call, so each retry
            // sees the current fill.
            return option->findChild<QQuickItem *>(QStringLiteral("optionBackground"))->property("color").value<QColor>();
        };
        // The centre of the option and the point (1, 1) are given to followsThePointer with the
        // fill's alpha as the probe, retried for up to 20000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(ViewChecks::followsThePointer(window, centreOf(option), QPoint(1, 1),
                                                              [&fill] { return fill().alpha(); }),
                                 20000);
    }

    void panelLooks_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("paste-mode-en") << "en" << "How would you like to paste your text?";
        QTest::newRow("paste-mode-fr") << "fr" << "Comment souhaitez-vous coller votre texte ?";
    }

    void panelLooks()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        TextLanguage::setAppLanguage(language);
        PasteModeChoiceController controller(m_settings, m_compositor);
        // No click happens in this test, so an empty callback is passed.
        QQuickWindow *window = shownPanel(controller, {});
        QVERIFY(window);

        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // 370 × 420 unless the card needs more height in this language and font.
        const QRect place = window->geometry();
        QCOMPARE(place.width(), 370);
        QVERIFY(place.height() >= 420);
        // Example with an available area of (0, 0, 1920, 1080) and a height of 420: x = 960 − 185
        // = 775 and y = 540 − 210 = 330.
        QCOMPARE(place, QRect(area.x() + area.width() / 2 - 185, area.y() + area.height() / 2 - place.height() / 2,
                              370, place.height()));
        QQuickItem *card = ViewChecks::item(window, "card");
        const QRectF cardArea = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        // On failure the message prints the card's height, the value that would show how far it
        // overflows.
        QVERIFY2(QRectF(0, 0, place.width(), place.height()).contains(cardArea), qPrintable(QString::number(cardArea.height())));
        QVERIFY(window->flags() & Qt::WindowDoesNotAcceptFocus);
        // Unlike the paste hint, this panel must take clicks, yet like it, it never takes focus.
        QVERIFY(!(window->flags() & Qt::WindowTransparentForInput));
        QCOMPARE(ViewChecks::item(window, "title")->property("text").toString(), title);

        const QImage image = ViewChecks::rendered(window);
        QCOMPARE(image.size(), place.size() * window->devicePixelRatio());
        // More than half of 370 × 420, i.e. over 77700 pixels, must be visible.
        QVERIFY(ViewChecks::visiblePixels(image) > 370 * 420 / 2);
        ViewChecks::keep(image, QString::fromLatin1(QTest::currentDataTag()));
    }
};

TARNEL_TEST(TstPasteModeChoice)
#include "tst_pastemodechoice.moc"
