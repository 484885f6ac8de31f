#include "tools/TimerTool.h"

#include "agent/AgentToolRecords.h"
#include "core/Localization.h"
#include "platform/desktop/Notifier.h"
#include "core/Scheduler.h"
#include "tools/ToolArguments.h"
#include <tarnel/BuildConfig.h>

#include <QCoreApplication>

#include <chrono>
#include <cmath>

namespace {

class DesktopTimerAlerts final : public TimerAlerts
{
public:
    explicit DesktopTimerAlerts(std::function<void(const QString &text)> speak)
        : m_speak(std::move(speak))
    {
    }

    void notify(const QString &title, const QString &body) override
    {
        if (!m_notifier) {
            m_notifier = new Notifier(QStringLiteral("Tarnel"), QString::fromLatin1(BuildConfig::appId),
                                      QString::fromLatin1(BuildConfig::appId), QCoreApplication::instance());
        }
        m_notifier->post(title, body);
    }

    // Nothing waits for the speech to end: the timer's work is done.
    void speak(const QString &text) override { m_speak(text); }

private:
    std::function<void(const QString &text)> m_speak;
    Notifier *m_notifier = nullptr;
};

} // namespace

std::unique_ptr<TimerAlerts> TimerAlerts::desktop(std::function<void(const QString &text)> speak)
{
    return std::make_unique<DesktopTimerAlerts>(std::move(speak));
}

QCoro::Task<QString> runSystemSetTimer(QJsonObject arguments, Scheduler &scheduler, TimerAlerts &alerts)
{
    const QJsonValue secondsValue = arguments.value(QStringLiteral("seconds"));
    const double seconds = secondsValue.isDouble() ? secondsValue.toDouble() : 0;
    const QString label = stringArgument(arguments, QStringLiteral("label"), QStringLiteral("Minuteur Tarnel"));
    if (!(seconds > 0 && seconds <= kTimerMaxSeconds))
        co_return L(QStringLiteral("tool_timer_invalid"));

    const QString minutes = QString::number(qint64(seconds / 60));
    const auto delay = std::chrono::milliseconds(std::llround(seconds * 1000));
    // The application, not this call, holds the timer: it outlives the
    // tool records, which the registry may build again meanwhile.
    scheduler.schedule(QCoreApplication::instance(), delay, [&alerts, label, minutes] {
        alerts.notify(QStringLiteral("Tarnel"),
                      label + QStringLiteral(" — ") + minutes + QLatin1Char(' ') + L(QStringLiteral("tool_timer_elapsed")));
        alerts.speak(label + QStringLiteral(". ") + L(QStringLiteral("tool_timer_done")));
    });
    co_return L(QStringLiteral("tool_timer_started")) + QStringLiteral(": ") + minutes + QStringLiteral(" min — ") + label;
}

AgentTool makeSystemSetTimerTool(Scheduler &scheduler, TimerAlerts &alerts)
{
    return AgentToolRecords::record(QStringLiteral("system_set_timer"), [&scheduler, &alerts](QJsonObject arguments) {
        return runSystemSetTimer(std::move(arguments), scheduler, alerts);
    });
}
