#include "LanguageChangeTest.h"
#include "TestRegistry.h"

#include "core/Localization.h"
#include "core/UserDefaults.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <memory>

namespace {

const QString kAppLanguage = QStringLiteral("app_language");

// The first text item under `item` that shows `text`.
QQuickItem *itemShowing(QQuickItem *item, const QString &text)
{
    if (item->property("text").toString() == text)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = itemShowing(child, text))
            return found;
    }
    return nullptr;
}

} // namespace

void TstLanguageChange::cleanup()
{
    UserDefaults::shared().remove(kAppLanguage);
}

void TstLanguageChange::shownTextsFollowTheLanguage_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");
    QTest::newRow("skills page") << QStringLiteral("qrc:/Tarnel/Skills/qml/SkillsSettingsView.qml")
                                 << QStringLiteral("skills_subtitle");
    QTest::newRow("generator sheet") << QStringLiteral("qrc:/Tarnel/Skills/qml/AISkillCreatorView.qml")
                                     << QStringLiteral("skills_ai_title");
}

// A view on screen when the language changes shows the new language at once,
// and follows it back.
void TstLanguageChange::shownTextsFollowTheLanguage()
{
    QFETCH(QString, url);
    QFETCH(QString, key);
    UserDefaults::shared().setValue(kAppLanguage, QStringLiteral("en"));
    const QString english = L(key);
    UserDefaults::shared().setValue(kAppLanguage, QStringLiteral("fr"));
    const QString french = L(key);
    QVERIFY(english != french);

    UserDefaults::shared().setValue(kAppLanguage, QStringLiteral("en"));
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl(url));
    std::unique_ptr<QObject> view(component.create());
    QVERIFY2(view, qPrintable(component.errorString()));
    auto *root = qobject_cast<QQuickItem *>(view.get());
    QVERIFY(root);
    QQuickItem *text = itemShowing(root, english);
    QVERIFY(text);

    UserDefaults::shared().setValue(kAppLanguage, QStringLiteral("fr"));
    QTRY_COMPARE(text->property("text").toString(), french);
    // The garbage collector must not take the lookup away from the view.
    engine.collectGarbage();
    UserDefaults::shared().remove(kAppLanguage);
    UserDefaults::shared().setValue(kAppLanguage, QStringLiteral("en"));
    QTRY_COMPARE(text->property("text").toString(), english);
}

TARNEL_TEST(TstLanguageChange)
