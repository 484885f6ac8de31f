#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The text table for QML views. Views call `Texts.l("key")` (qml/Texts.qml),
// which reads `language` and asks for the key's text in it: each binding
// that shows a text thereby depends on `language`, so when "app_language"
// changes, languageChanged() makes it run again and a view on screen shows
// the new language at once.
class TextLookup : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(TextTable)
    QML_SINGLETON
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)

public:
    explicit TextLookup(QObject *parent = nullptr);

    // The language code in force.
    QString language() const;

    // The key's text in `language`, by the table's rule.
    Q_INVOKABLE QString text(const QString &key, const QString &language) const;

signals:
    void languageChanged();
};
