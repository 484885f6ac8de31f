#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>

// Options that end the process before the application starts. Returns the
// exit code when one of them was given (its output is written to `out`), or
// nothing when the application should start.
std::optional<int> handleEarlyOptions(const QStringList &arguments, QString *out);

// The URLs to open: every argument after the program's name that is not an
// option, in order.
QList<QUrl> urlArguments(const QStringList &arguments);
