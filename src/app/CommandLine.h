#pragma once

#include <QStringList>

#include <optional>

// Options that end the process before the application starts. Returns the
// exit code when one of them was given (its output is written to `out`), or
// nothing when the application should start.
std::optional<int> handleEarlyOptions(const QStringList &arguments, QString *out);
