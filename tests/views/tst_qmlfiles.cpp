#include "QmlFiles.h"
#include "TestRegistry.h"

#include "app/AppContext.h"
#include "app/PageModels.h"
#include "settings/GeneralSettingsViewModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Everything Qt reports while a file loads, QML warnings included.
QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_messages << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// What the files with required properties are given, as their owners give
// it: the maker of the pages' models, or a model it made for `holder`.
QVariantMap requiredProperties(const QString &url, PageModels &pages, QQuickItem &holder)
{
    const auto object = [](QObject *value) { return QVariant::fromValue(value); };

    const QHash<QString, std::function<QVariant()>> models{
        {QStringLiteral("GeneralCombinedView.qml"), [&] { return object(pages.general(&holder)); }},
        {QStringLiteral("OpenAISettingsView.qml"), [&] { return object(pages.openAI(&holder)); }},
        {QStringLiteral("MyInfoView.qml"), [&] { return object(pages.myInfo(&holder)); }},
        {QStringLiteral("SkillsSettingsView.qml"), [&] { return object(pages.skills(&holder)); }},
        {QStringLiteral("IntegrationsView.qml"), [&] { return object(pages.integrations(&holder)); }},
        {QStringLiteral("AppearanceSettingsView.qml"), [&] { return object(pages.appearance(&holder)); }},
        {QStringLiteral("DiagnosticsView.qml"), [&] { return object(pages.diagnostics(&holder)); }},
        {QStringLiteral("OnboardingView.qml"), [&] { return object(pages.onboarding(&holder)); }},
        {QStringLiteral("TutorialView.qml"), [&] { return object(pages.tutorial(&holder)); }},
        {QStringLiteral("TutorialAPIKeyPage.qml"), [&] { return object(pages.tutorial(&holder)->keyPageModel(&holder)); }},
    };
    const QString file = url.section(QLatin1Char('/'), -1);
    if (file == QLatin1String("TutorialSheet.qml") || file == QLatin1String("TutorialHelpView.qml"))
        return {{QStringLiteral("tutorials"), object(pages.tutorials())}};
    if (file == QLatin1String("AboutSettingsView.qml"))
        return {{QStringLiteral("model"), object(pages.about(&holder))},
                {QStringLiteral("tutorials"), object(pages.tutorials())}};
    if (file == QLatin1String("ShortcutRow.qml"))
        return {{QStringLiteral("shortcuts"), object(pages.general(&holder)->shortcuts())}};
    if (url.startsWith(QLatin1String("qrc:/Tarnel/App/qml/")))
        return {{QStringLiteral("pages"), object(&pages)}};
    if (const auto model = models.constFind(file); model != models.constEnd())
        return {{QStringLiteral("model"), (*model)()}};
    return {};
}

// Loads one component and creates it with `properties`; returns every
// warning on the way.
QStringList load(QQmlComponent &component, const QVariantMap &properties = {})
{
    g_messages.clear();
    QStringList problems;
    if (component.isError()) {
        for (const QQmlError &error : component.errors())
            problems << error.toString();
        return problems + g_messages;
    }
    std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
    if (!object) {
        for (const QQmlError &error : component.errors())
            problems << error.toString();
    }
    QCoreApplication::processEvents();
    return problems + g_messages;
}

} // namespace

class TstQmlFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        g_previousHandler = qInstallMessageHandler(collect);
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previousHandler);
    }

    // The check itself must notice a broken file, or an empty list of
    // warnings proves nothing.
    void detectsBrokenQml_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::newRow("unknown type") << QByteArray("import QtQuick\nItem { NoSuchType {} }\n");
        QTest::newRow("binding error") << QByteArray("import QtQuick\nItem { width: missingId.width }\n");
    }

    void detectsBrokenQml()
    {
        QFETCH(QByteArray, source);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(source, QUrl(QStringLiteral("qrc:/selfcheck/Broken.qml")));
        QVERIFY(!load(component).isEmpty());
    }

    void loadsWithoutWarnings_data()
    {
        QTest::addColumn<QString>("url");
        for (const QString &file : kTarnelQmlFiles)
            QTest::newRow(qPrintable(file)) << file;
        if (kTarnelQmlFiles.isEmpty())
            QTest::newRow("no QML files yet") << QString();
    }

    void loadsWithoutWarnings()
    {
        QFETCH(QString, url);
        if (url.isEmpty())
            QSKIP("No QML module has files yet");
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // A singleton ("<url>|<module>|<type>") loads through an object that uses it.
        const QStringList singleton = url.split(QLatin1Char('|'));
        if (singleton.size() == 3) {
            const QString probe = QStringLiteral("import QtQml\nimport %1\nQtObject { property var probe: %2 }\n")
                                      .arg(singleton.at(1), singleton.at(2));
            component.setData(probe.toUtf8(), QUrl(QStringLiteral("qrc:/selfcheck/Probe.qml")));
        } else {
            component.loadUrl(QUrl(url));
        }
        // The models go after the object made with them.
        QQuickItem holder;
        const QStringList problems = load(component, requiredProperties(url, m_pages, holder));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

private:
    // The application's services in the test's home.
    AppContext m_context;
    PageModels m_pages{m_context};
};

TARNEL_TEST(TstQmlFiles)

#include "tst_qmlfiles.moc"
