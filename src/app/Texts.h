#pragma once

#include "Localization.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The text table for QML: Texts.l("key") is L("key"), looked up when the
// binding is evaluated.
class Texts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit Texts(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    Q_INVOKABLE QString l(const QString &key) const { return L(key); }
};
