#include "QmlFiles.h"
#include "TestRegistry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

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

// Loads one component and creates it; returns every warning on the way.
QStringList load(QQmlComponent &component)
{
    g_messages.clear();
    QStringList problems;
    if (component.isError()) {
        for (const QQmlError &error : component.errors())
            problems << error.toString();
        return problems + g_messages;
    }
    std::unique_ptr<QObject> object(component.create());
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
        const QStringList problems = load(component);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

TARNEL_TEST(TstQmlFiles)

#include "tst_qmlfiles.moc"
