#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class Launcher;

// The about page: the product's name and this build's version, and the
// three pages of the product's web site it opens in the browser.
class AboutSettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page's owner with the services it uses")

    Q_PROPERTY(QString productName READ productName CONSTANT)
    // "Version " and the version `tarnel --version` prints.
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    // Legal notice, privacy, terms: icon, labelKey (a text-table key), url.
    Q_PROPERTY(QVariantList links READ links CONSTANT)

public:
    explicit AboutSettingsViewModel(Launcher &launcher, QObject *parent = nullptr);

    static QString productName() { return QStringLiteral("Tarnel"); }
    static QString versionText();
    static QVariantList links();

    // Opens the link's page in the browser; whether it loads is the browser's
    // business. An index out of range does nothing.
    Q_INVOKABLE void openLink(int index);

private:
    Launcher &m_launcher;
};
