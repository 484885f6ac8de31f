#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The text table for QML views: `Texts.l("key")` gives L(key), looked up
// when the binding is evaluated, so a view built after a change of language
// shows the new language.
class TextLookup : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Texts)
    QML_SINGLETON

public:
    explicit TextLookup(QObject *parent = nullptr);

    Q_INVOKABLE QString l(const QString &key) const;
};
