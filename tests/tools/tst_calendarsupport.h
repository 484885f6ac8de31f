#pragma once

#include "tools/CalendarAccess.h"
#include "platform/personal/VdirEventStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <libical/ical.h>

#include <cstdlib>
#include <memory>

// A consent the test sets by hand.
class SettableCalendarAccess final : public CalendarAccess
{
public:
    int status = CalendarAccess::fullAccess;
    int eventsAuthorizationStatus() const override { return status; }
};

inline QString calendarFixtures(const QString &set = QStringLiteral("calendar"))
{
    return qEnvironmentVariable("TARNEL_TEST_FIXTURES") + QStringLiteral("/fixtures/") + set;
}

// Copies a set of fixture calendars into `root`: by default "calendar"
// (folders "perso" and "work", titled "perso" and "Travail"); "shared-calendar"
// is one calendar "home" (titled "Maison") as another client wrote it.
inline void copyFixtureCalendars(const QString &root, const QString &set = QStringLiteral("calendar"))
{
    QDirIterator files(calendarFixtures(set), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString target = root + QLatin1Char('/') + QDir(calendarFixtures(set)).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(source, target);
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

inline std::shared_ptr<VdirEventStore> storeOver(const QString &root, const QString &defaultCalendar = {},
                                                 const QString &remindersList = {})
{
    return std::make_shared<VdirEventStore>([=] {
        return VdirEventStore::Settings{root, defaultCalendar, remindersList};
    });
}

struct IcalDeleter
{
    void operator()(icalcomponent *component) const { icalcomponent_free(component); }
};
using IcalPtr = std::unique_ptr<icalcomponent, IcalDeleter>;

// The file as libical reads it.
inline IcalPtr parseIcsFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return IcalPtr(icalparser_parse_string(file.readAll().constData()));
}

// One property of a component as its content line, without the line end
// (folded lines joined).
inline QString propertyLine(icalcomponent *component, icalproperty_kind kind)
{
    icalproperty *property = icalcomponent_get_first_property(component, kind);
    if (!property)
        return {};
    char *text = icalproperty_as_ical_string_r(property);
    QString line = QString::fromUtf8(text).remove(QStringLiteral("\r\n ")).trimmed();
    std::free(text);
    return line;
}

// Every copy of a property as its content line, in the file's order.
inline QStringList propertyLines(icalcomponent *component, icalproperty_kind kind)
{
    QStringList lines;
    for (icalproperty *property = icalcomponent_get_first_property(component, kind); property;
         property = icalcomponent_get_next_property(component, kind)) {
        char *text = icalproperty_as_ical_string_r(property);
        lines.append(QString::fromUtf8(text).remove(QStringLiteral("\r\n ")).trimmed());
        std::free(text);
    }
    return lines;
}

// The bytes of every file under `root`, by path relative to it.
inline QMap<QString, QByteArray> filesUnder(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        file.open(QIODevice::ReadOnly);
        files.insert(QDir(root).relativeFilePath(file.fileName()), file.readAll());
    }
    return files;
}

inline QStringList icsFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name);
}
