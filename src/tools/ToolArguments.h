#pragma once

#include <QJsonObject>
#include <QString>

// How the desktop tools read the model's arguments: a value that is absent or
// of another JSON type gives the default.
QString stringArgument(const QJsonObject &arguments, const QString &key, const QString &fallback = {});
// A whole JSON number (50, 50.0) in int range; anything else gives `fallback`.
int wholeNumberArgument(const QJsonObject &arguments, const QString &key, int fallback);
