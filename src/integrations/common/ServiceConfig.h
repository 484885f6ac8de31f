#pragma once

#include <QString>
#include <QUrl>

// The integrations' build values (OAuth client ids, redirect pages, the
// hosts of the consent pages). Each can be replaced at run time by the
// environment variable of the same name, so a test or a developer's build
// can point the flows elsewhere without building again.
namespace ServiceConfig {

// The variable's value when it is set and not empty, else the build value.
QString value(const char *name, const char *buildValue);

// As value(), for a base address: scheme, host and port only. An override
// that is no such address is ignored.
QUrl base(const char *name, const char *buildValue);

} // namespace ServiceConfig
