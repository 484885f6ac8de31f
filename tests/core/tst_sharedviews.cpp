/*
 * Loads shared QML views from the qrc:/Tarnel/Core/qml/ resources with chosen initial properties
 * and checks their sizes, borders and colours. create returns null and prints the component errors
 * when loading fails.
 */
#include "TestRegistry.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <memory>

namespace {

// The caller owns the created item; each test declares its QQmlEngine before its items, so the
// items are destroyed first.
std::unique_ptr<QQuickItem> create(QQmlEngine &engine, const QString &file, const QVariantMap &properties = {})
{
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarnel/Core/qml/") + file));
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
    if (!item)
        qWarning() << component.errors();
    return item;
}

QObject *border(QQuickItem *rectangle)
{
    // Reads the rectangle's grouped border property as an object, whose width and color are then
    // read by name.
    return rectangle->property("border").value<QObject *>();
}

} // namespace

class TstSharedViews : public QObject
{
    Q_OBJECT

private slots:
    // Default, Secondary, Outline, Success: only Outline is outlined.
    void badgeVariants_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<int>("borderWidth");
        QTest::addColumn<double>("fillAlpha");
        // The variant numbers follow the order in the comment above, from 0 for Default to 3 for
        // Success.
        QTest::newRow("default") << 0 << 0 << 0.08;
        QTest::newRow("secondary") << 1 << 0 << 0.04;
        QTest::newRow("outline") << 2 << 1 << 0.0;
        QTest::newRow("success") << 3 << 0 << 0.1;
    }

    void badgeVariants()
    {
        QFETCH(int, variant);
        QFETCH(int, borderWidth);
        QFETCH(double, fillAlpha);
        QQmlEngine engine;
        const auto badge = create(engine, QStringLiteral("BadgeView.qml"),
                                  {{QStringLiteral("text"), QStringLiteral("Connected")},
                                   {QStringLiteral("variant"), variant}});
        QVERIFY(badge);
        QCOMPARE(border(badge.get())->property("width").toInt(), borderWidth);
        // Alpha is stored in 8 bits, so 0.08 comes back as 20/255, about 0.0784; an exact
        // comparison would fail, hence the 0.01 tolerance.
        QVERIFY(qAbs(badge->property("color").value<QColor>().alphaF() - fillAlpha) < 0.01);
    }

    // Empty texts keep their paddings: 8 and 3 around a badge, 12 below a header.
    void emptyTextsKeepTheirPaddings()
    {
        QQmlEngine engine;
        const auto emptyBadge = create(engine, QStringLiteral("BadgeView.qml"));
        const auto badge = create(engine, QStringLiteral("BadgeView.qml"), {{QStringLiteral("text"), QStringLiteral("A")}});
        // 16 is the padding of 8 on each side, with no text width.
        QCOMPARE(emptyBadge->implicitWidth(), 16.0);
        QCOMPARE(emptyBadge->implicitHeight(), badge->implicitHeight());
        // The height must exceed the 3 + 3 vertical padding, so an empty text still counts its
        // line height.
        QVERIFY(emptyBadge->implicitHeight() > 6);

        const auto emptyHeader = create(engine, QStringLiteral("SettingsSectionHeader.qml"));
        const auto header = create(engine, QStringLiteral("SettingsSectionHeader.qml"), {{QStringLiteral("title"), QStringLiteral("Skills")}});
        QCOMPARE(emptyHeader->implicitHeight(), header->implicitHeight());
        QCOMPARE(emptyHeader->property("bottomPadding").toReal(), 12.0);
    }

    // A card takes its background and text colours from the palette, so in a
    // dark theme it is dark under light text rather than white.
    void cardFollowsTheTheme()
    {
        const QPalette saved = QGuiApplication::palette();
        QPalette dark = saved;
        dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
        // The palette is changed before create so that the card picks up the dark colours when it
        // is built.
        QGuiApplication::setPalette(dark);

        QQmlEngine engine;
        const auto card = create(engine, QStringLiteral("SettingsCard.qml"));
        QVERIFY(card);
        const QColor background = card->property("color").value<QColor>();
        const QColor outline = border(card.get())->property("color").value<QColor>();
        // Restored right after reading, before any comparison can fail and return early, so later
        // tests see the usual palette.
        QGuiApplication::setPalette(saved);

        // Base, not Window, is the expected background.
        QCOMPARE(background, QColor(0x2a, 0x2a, 0x2a));
        // The outline uses the text colour with alpha 0.08, so only its RGB is compared exactly
        // here.
        QCOMPARE(outline.rgb(), QColor(Qt::white).rgb());
        QVERIFY(qAbs(outline.alphaF() - 0.08) < 0.01);
        QCOMPARE(border(card.get())->property("width").toInt(), 1);
    }
};

TARNEL_TEST(TstSharedViews)
#include "tst_sharedviews.moc"
