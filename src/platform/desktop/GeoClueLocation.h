#pragma once

#include "platform/desktop/GeoCoordinate.h"

#include <QDBusConnection>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// Where the user is now.
class CurrentLocation
{
public:
    virtual ~CurrentLocation() = default;

    // None when the position is not known in time, or not at all.
    virtual QCoro::Task<std::optional<GeoCoordinate>> locate() = 0;
};

// The position from the GeoClue service on the system bus. A fix can take
// long (Wi-Fi scan, GPS) or never come (no consent given in the desktop's
// privacy settings): a caller waits at most `answerTimeout`, whatever the
// service does. Main thread only.
class GeoClueLocation final : public CurrentLocation
{
public:
    static constexpr std::chrono::milliseconds answerTimeout{5000};

    explicit GeoClueLocation(QDBusConnection bus = QDBusConnection::systemBus(),
                             std::chrono::milliseconds timeout = answerTimeout);

    QCoro::Task<std::optional<GeoCoordinate>> locate() override;

private:
    QDBusConnection m_bus;
    std::chrono::milliseconds m_timeout;
};
