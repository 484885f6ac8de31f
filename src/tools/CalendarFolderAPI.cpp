#include "tools/CalendarFolderAPI.h"


#include "tools/CalendarFolderError.h"
#include "tools/CalendarDates.h"
#include "tools/CalendarLog.h"
#include "tools/CalendarWorker.h"
#include "tools/UnreadableFolder.h"
#include "core/Localization.h"
#include "core/Paths.h"
#include "core/UserDefaults.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>

#include <algorithm>

QJsonObject CalendarCacheItem::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("isDefault"), isDefault}};
}

std::optional<CalendarCacheItem> CalendarCacheItem::fromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue title = object.value(QStringLiteral("title"));
    const QJsonValue isDefault = object.value(QStringLiteral("isDefault"));
    if (!value.isObject() || !id.isString() || !title.isString() || !isDefault.isBool())
        return std::nullopt;
    return CalendarCacheItem{id.toString(), title.toString(), isDefault.toBool()};
}

VdirEventStore::Settings CalendarFolderAPI::storeSettings(UserDefaults &defaults)
{
    QString folders = defaults.stringValue(QString::fromLatin1(foldersKey)).value_or(QString());
    if (folders.isEmpty())
        folders = QString::fromLatin1(defaultFolders);
    if (folders.startsWith(QLatin1String("~/")))
        folders = QDir::homePath() + folders.mid(1);
    if (QDir::isRelativePath(folders)) {
        const QString data = Paths::dataDir();
        folders = data.isEmpty() ? QString() : QDir(data).filePath(folders);
    }
    return {folders, defaults.stringValue(QString::fromLatin1(defaultCalendarKey)).value_or(QString()),
            defaults.stringValue(QString::fromLatin1(remindersListKey)).value_or(QString())};
}

std::shared_ptr<EventStore> CalendarFolderAPI::makeStore(UserDefaults &defaults)
{
    return std::make_shared<VdirEventStore>([&defaults] { return storeSettings(defaults); });
}

CalendarFolderAPI::CalendarFolderAPI(std::shared_ptr<EventStore> store, std::shared_ptr<const CalendarAccess> access,
                                   UserDefaults &defaults)
    : m_store(std::move(store))
    , m_access(std::move(access))
    , m_defaults(defaults)
{
}

CalendarFolderAPI::~CalendarFolderAPI()
{
    if (m_store)
        m_store->stop();
}

int CalendarFolderAPI::authorizationStatus() const
{
    return m_access->eventsAuthorizationStatus();
}

bool CalendarFolderAPI::hasFullAccess() const
{
    return m_access->hasFullAccess();
}

void CalendarFolderAPI::refreshCalendarsCache()
{
    if (!hasFullAccess())
        return;
    QJsonArray items;
    try {
        const std::optional<EventCalendar> defaultCalendar = m_store->defaultCalendarForNewEvents();
        for (const EventCalendar &calendar : m_store->calendars()) {
            const bool isDefault = defaultCalendar && defaultCalendar->id == calendar.id;
            items.append(CalendarCacheItem{calendar.id, calendar.title, isDefault}.toJson());
        }
    } catch (const EventStoreError &error) {
        // The cache keeps the last list that could be read.
        qCWarning(lcCalendarTools) << "calendar list not cached:" << error.what();
        return;
    }
    m_defaults.setValue(QString::fromLatin1(cacheKey), QJsonDocument(items).toJson(QJsonDocument::Compact));
    qCInfo(lcCalendarTools) << "calendar list cached:" << items.size() << "calendars";
}

void CalendarFolderAPI::refreshCalendarsCacheInBackground()
{
    m_workers.start([this] { refreshCalendarsCache(); });
}

std::optional<EventCalendar> CalendarFolderAPI::calendar(const QString &name) const
{
    const QString wanted = name.toLower();
    QList<EventCalendar> calendars;
    try {
        calendars = m_store->calendars();
    } catch (const EventStoreError &error) {
        qCWarning(lcCalendarTools) << "calendars not read:" << error.what();
    }
    for (const EventCalendar &calendar : std::as_const(calendars)) {
        if (calendar.title.toLower() == wanted)
            return calendar;
    }
    return std::nullopt;
}

namespace {

// Names what the listing could not read, so the model says the list may be
// incomplete rather than that the period is free.
QString unreadableLine(const QStringList &unreadable, bool nothingListed)
{
    constexpr qsizetype named = 5;
    QString names = unreadable.mid(0, named).join(QStringLiteral(", "));
    if (unreadable.size() > named)
        names += QStringLiteral(" et %1 autres").arg(unreadable.size() - named);
    return (nothingListed ? QStringLiteral("Aucun événement lisible pour cette période ; illisibles : ")
                          : QStringLiteral("Illisibles (événements manquants possibles) : "))
        + names;
}

// The work of the listing and the removal, built outside the coroutines that
// await it: a lambda that captures, made inside a coroutine body, has its
// captures destroyed twice by the compiler we build with.
QCoro::Task<QString> listOnWorker(QThreadPool &workers, std::shared_ptr<EventStore> store, QDateTime start,
                                  QDateTime end, int limit, bool english)
{
    return CalendarWorker::run(workers, [store, start, end, limit, english]() -> QString {
        QStringList unreadable;
        QList<CalendarEvent> events;
        try {
            events = store->events(start, end, &unreadable);
        } catch (const EventStoreError &error) {
            if (error.kind() != EventStoreError::Kind::Unreadable)
                throw;
            // Said as it is: an empty answer would read as a free period.
            qCWarning(lcCalendarTools) << "calendars not listed:" << error.what();
            return unreadableFolderAnswer(QStringLiteral("Lecture des calendriers impossible : "),
                                          QStringLiteral("des calendriers"), error.path());
        }
        if (!unreadable.isEmpty())
            qCWarning(lcCalendarTools) << "calendar listing without" << unreadable.size() << "unreadable items";
        // An event without a start counts as the earliest.
        std::stable_sort(events.begin(), events.end(), [](const CalendarEvent &a, const CalendarEvent &b) {
            if (!a.start.isValid() || !b.start.isValid())
                return !a.start.isValid() && b.start.isValid();
            return a.start < b.start;
        });
        if (limit < int(events.size()))
            events.resize(std::max(limit, 0));
        if (events.isEmpty() && unreadable.isEmpty())
            return L(QStringLiteral("api_no_event_period"));

        const CalendarDates::EventDateFormat dates(english);
        QStringList lines;
        for (qsizetype i = 0; i < events.size(); ++i) {
            const CalendarEvent &event = events.at(i);
            QString line = QString::number(i + 1) + QStringLiteral(". ")
                + event.title.value_or(QStringLiteral("(sans titre)")) + QStringLiteral(" \u2014 ")
                + dates.format(event.start);
            if (event.location && !event.location->isEmpty())
                line += QStringLiteral(" (") + *event.location + QStringLiteral(")");
            line += QStringLiteral(" [id:") + event.identifier + QStringLiteral("]");
            lines.append(line);
        }
        if (!unreadable.isEmpty())
            lines.append(unreadableLine(unreadable, events.isEmpty()));
        return lines.join(QLatin1Char('\n'));
    });
}

QCoro::Task<QString> deleteOnWorker(QThreadPool &workers, std::shared_ptr<EventStore> store, QString identifier)
{
    return CalendarWorker::run(workers, [store, identifier]() -> QString {
        const std::optional<CalendarEvent> event = store->event(identifier);
        if (!event)
            return QStringLiteral("Evenement introuvable");
        const QString title = event->title.value_or(QString());
        store->removeEvent(identifier);
        return QStringLiteral("Evenement supprime : ") + title;
    });
}

} // namespace

QCoro::Task<QString> CalendarFolderAPI::eventsText(QDateTime start, QDateTime end, int limit)
{
    if (!hasFullAccess())
        throw CalendarFolderError(CalendarFolderError::Kind::NoAccess);
    const bool english = m_defaults.stringValue(QStringLiteral("app_language")) == QStringLiteral("en");
    co_return co_await listOnWorker(m_workers, m_store, start, end, limit, english);
}

QCoro::Task<QString> CalendarFolderAPI::deleteEvent(QString identifier)
{
    if (!hasFullAccess())
        throw CalendarFolderError(CalendarFolderError::Kind::NoAccess);
    co_return co_await deleteOnWorker(m_workers, m_store, identifier);
}

std::optional<QDateTime> CalendarFolderAPI::parseDate(const QString &text) const
{
    return CalendarDates::parse(text, true);
}

std::optional<QString> CalendarFolderAPI::calendarsSummary(UserDefaults &defaults)
{
    const std::optional<QByteArray> data = defaults.data(QString::fromLatin1(cacheKey));
    if (!data)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isArray() || document.array().isEmpty())
        return std::nullopt;
    QStringList titles;
    for (const QJsonValue &value : document.array()) {
        const std::optional<CalendarCacheItem> item = CalendarCacheItem::fromJson(value);
        if (!item)
            return std::nullopt;
        titles.append(item->isDefault ? item->title + QStringLiteral(" (defaut)") : item->title);
    }
    return QStringLiteral("[Calendriers disponibles]\nApple Calendar : ") + titles.join(QStringLiteral(", "));
}
