#pragma once

#include "agent/AgentTool.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

class Scheduler;

// What a timer does when it ends: a desktop notification, then the message
// spoken through the application's speech output.
class TimerAlerts
{
public:
    virtual ~TimerAlerts() = default;
    virtual void notify(const QString &title, const QString &body) = 0;
    virtual void speak(const QString &text) = 0;

    // Tarnel's notifications, made when a timer first ends, and `speak`.
    static std::unique_ptr<TimerAlerts> desktop(std::function<void(const QString &text)> speak);
};

// The longest timer: 8 hours.
inline constexpr double kTimerMaxSeconds = 28800;

// Starts a one-shot timer of "seconds" (fractions kept) named "label" and
// answers at once; nothing keeps a handle on it, and it is gone when Tarnel
// quits. Main thread.
QCoro::Task<QString> runSystemSetTimer(QJsonObject arguments, Scheduler &scheduler, TimerAlerts &alerts);

// Its timers run on `scheduler` and end through `alerts`, which outlive the
// record.
AgentTool makeSystemSetTimerTool(Scheduler &scheduler, TimerAlerts &alerts);
