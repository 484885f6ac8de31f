#include "LanguageChangeTest.h"
#include "TestRegistry.h"

#include "core/Localization.h"
#include "core/TextLanguage.h"
#include "skills/SkillManager.h"
#include "skills/SkillsSettingsViewModel.h"
#include "core/KeychainHelper.h"
#include "MemorySecretStore.h"

#include <QNetworkAccessManager>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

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
    TextLanguage::setAppLanguage(std::nullopt);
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
    TextLanguage::setAppLanguage(QStringLiteral("en"));
    const QString english = L(key);
    TextLanguage::setAppLanguage(QStringLiteral("fr"));
    const QString french = L(key);
    QVERIFY(english != french);

    TextLanguage::setAppLanguage(QStringLiteral("en"));
    // The skills page shows a store of its own.
    QTemporaryDir dir;
    SkillManager skills(dir.filePath(QStringLiteral("skills.json")));
    QNetworkAccessManager network;
    KeychainHelper keychain(std::make_shared<MemorySecretStore>());
    SkillsSettingsViewModel page(skills, network, keychain);
    QVariantMap properties;
    if (url.endsWith(QLatin1String("/SkillsSettingsView.qml")))
        properties.insert(QStringLiteral("model"), QVariant::fromValue(&page));
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl(url));
    std::unique_ptr<QObject> view(component.createWithInitialProperties(properties));
    QVERIFY2(view, qPrintable(component.errorString()));
    auto *root = qobject_cast<QQuickItem *>(view.get());
    QVERIFY(root);
    QQuickItem *text = itemShowing(root, english);
    QVERIFY(text);

    TextLanguage::setAppLanguage(QStringLiteral("fr"));
    QTRY_COMPARE(text->property("text").toString(), french);
    // The garbage collector must not take the lookup away from the view.
    engine.collectGarbage();
    TextLanguage::setAppLanguage(std::nullopt);
    TextLanguage::setAppLanguage(QStringLiteral("en"));
    QTRY_COMPARE(text->property("text").toString(), english);
}

TARNEL_TEST(TstLanguageChange)
