// SIGTERM while the agent's calendar listing expands repeating events ends
// the app at once: the listing stops at its next step instead of holding the
// quit until every file of the calendars was expanded. Set up as the app's
// own main() is: the signal quits the event loop, the context goes after it.
// Its own executable, since it ends the application it runs in.

#include "agent/AgentToolRegistry.h"
#include "app/AppContext.h"
#include "core/UserDefaults.h"
#include "platform/desktop/TerminationSignals.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

// Enough files that expanding them all takes over a minute: each holds a
// rule counted from 1900 that the expansion gives up on only at its bound.
constexpr int ruleFiles = 400;
// A guard against a quit that waits on the listing, not a measure of it.
constexpr auto quitGuard = std::chrono::seconds(60);

std::atomic_bool g_signalled{false};
QtMessageHandler g_previousHandler = nullptr;

// The first rule cut short shows the listing under way: the signal comes then,
// from the listing's own thread, as it may from anywhere.
void watchListing(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("cut short")) && !g_signalled.exchange(true))
        ::raise(SIGTERM);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Ends the process with a failure when the quit is not over in time.
class QuitGuard
{
public:
    void start()
    {
        m_thread = std::thread([this] {
            std::unique_lock lock(m_mutex);
            if (!m_ended.wait_for(lock, quitGuard, [this] { return m_over; })) {
                std::fputs("FAIL: the app did not end within the guard after SIGTERM during a listing\n", stderr);
                ::_exit(1);
            }
        });
    }
    void over()
    {
        {
            std::lock_guard lock(m_mutex);
            m_over = true;
        }
        m_ended.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_over = false;
};

bool writeRules(const QString &calendar)
{
    if (!QDir().mkpath(calendar))
        return false;
    for (int i = 0; i < ruleFiles; ++i) {
        QFile file(calendar + QStringLiteral("/rule-%1.ics").arg(i));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VEVENT\r\nUID:rule-"
                   + QByteArray::number(i)
                   + "\r\nDTSTAMP:20250101T000000Z\r\nSUMMARY:Rythme\r\nDTSTART:19000101T000000Z\r\n"
                     "RRULE:FREQ=SECONDLY;COUNT=2000000000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QTextStream err(stderr);
    QApplication app(argc, argv);
    QTemporaryDir calendars;
    if (!writeRules(calendars.filePath(QStringLiteral("club")))) {
        err << "could not write the calendar files\n";
        return 1;
    }

    TerminationSignals terminationSignals;
    QuitGuard guard;
    QObject::connect(&terminationSignals, &TerminationSignals::terminationRequested, &app, [&guard] {
        guard.start();
        QApplication::quit();
    });
    g_previousHandler = qInstallMessageHandler(watchListing);

    auto answer = std::make_shared<std::optional<QString>>();
    {
        AppContext context;
        UserDefaults &settings = context.settings();
        settings.setValue(QStringLiteral("calendars_folder"), calendars.path());
        settings.setValue(QStringLiteral("calendar_access_status"), 3);
        [](QCoro::Task<QString> running, std::shared_ptr<std::optional<QString>> result) -> QCoro::Task<void> {
            try {
                *result = co_await std::move(running);
            } catch (...) {
            }
            // A listing that ends before any signal ends the run as well.
            QCoreApplication::quit();
        }(context.tools().executeTool(QStringLiteral("apple_calendar_list"), QJsonObject{}), answer);

        app.exec();
        settings.remove(QStringLiteral("calendars_folder"));
        settings.remove(QStringLiteral("calendar_access_status"));
    }
    guard.over();
    qInstallMessageHandler(g_previousHandler);

    if (!g_signalled) {
        err << "the listing never reached a rule's bound\n";
        return 1;
    }
    // The listing's end, delivered after the calendars went, touches nothing
    // of theirs; a stopped listing is not an answer.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    if (answer->has_value()) {
        err << "a stopped listing answered: " << answer->value().left(200) << '\n';
        return 1;
    }
    err << "PASS\n";
    return 0;
}
