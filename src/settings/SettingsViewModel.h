#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class UserDefaults;

// The settings window around its pages: the sidebar's rows and the build's
// version text. `languageGeneration` moves on at each change of
// "app_language", so the window can make its shown page anew in the new
// language; the selected tab stays as it is. Made by the window's owner
// over the application's settings.
class SettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made over the application's settings")

    // One row per tab in sidebar order: id (raw value), title, icon.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)
    // "v" and the version `tarnel --version` prints; the same in every language.
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(int languageGeneration READ languageGeneration NOTIFY tabsChanged)
    // Why the last change of a setting could not be written; empty when it was.
    Q_PROPERTY(QString writeError READ writeError NOTIFY writeErrorChanged)

public:
    explicit SettingsViewModel(UserDefaults &defaults, QObject *parent = nullptr);

    QVariantList tabs() const;
    static QString versionText();
    int languageGeneration() const { return m_languageGeneration; }
    QString writeError() const;

    // True for one of the eight raw values, exactly as written.
    Q_INVOKABLE static bool isTab(const QString &rawValue);

signals:
    void tabsChanged();
    void writeErrorChanged();

private:
    UserDefaults &m_defaults;
    int m_languageGeneration = 0;
};
