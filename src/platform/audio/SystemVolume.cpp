/*
 * Sets the default output's volume or mute through the ProcessRunner, trying wpctl first and pactl
 * second, each under the same timeout. setLevel() and setMuted() build one argument list per tool
 * and hand both to runFirstThatWorks(), which awaits the runs one after the other. It returns none
 * on the first success, or else a text saying why nothing changed.
 */
#include "platform/audio/SystemVolume.h"

#include <algorithm>

namespace {

const QString kWpctl = QStringLiteral("wpctl");
const QString kPactl = QStringLiteral("pactl");
const QString kWpctlSink = QStringLiteral("@DEFAULT_AUDIO_SINK@");
const QString kPactlSink = QStringLiteral("@DEFAULT_SINK@");

// Turns one failed run into a message: the runner's own error text when the program never started,
// "no answer" on timeout, else the trimmed output, or the exit status when there is no output. For
// example, pactl exiting with 1 and printing nothing gives "pactl: exit status 1".
QString describe(const QString &program, const ProcessResult &result)
{
    switch (result.outcome) {
    case ProcessResult::Outcome::FailedToStart:
        return result.errorText;
    case ProcessResult::Outcome::TimedOut:
        return QStringLiteral("%1: no answer").arg(program);
    case ProcessResult::Outcome::Finished:
        break;
    }
    const QString output = QString::fromUtf8(result.output).trimmed();
    return output.isEmpty() ? QStringLiteral("%1: exit status %2").arg(program).arg(result.exitCode)
                            : QStringLiteral("%1: %2").arg(program, output);
}

} // namespace

SystemVolume::SystemVolume(ProcessRunner &runner, std::chrono::milliseconds timeout)
    : m_runner(runner)
    , m_timeout(timeout)
{
}

int SystemVolume::clamped(int percent)
{
    return std::clamp(percent, 0, 100);
}

QCoro::Task<std::optional<QString>> SystemVolume::setLevel(int percent)
{
    // The level is clamped before it is formatted: setLevel(150) sends "100%" and setLevel(-5)
    // sends "0%".
    const QString level = QString::number(clamped(percent)) + QLatin1Char('%');
    return runFirstThatWorks({QStringLiteral("set-volume"), kWpctlSink, level},
                             {QStringLiteral("set-sink-volume"), kPactlSink, level});
}

QCoro::Task<std::optional<QString>> SystemVolume::setMuted(bool muted)
{
    const QString flag = muted ? QStringLiteral("1") : QStringLiteral("0");
    return runFirstThatWorks({QStringLiteral("set-mute"), kWpctlSink, flag},
                             {QStringLiteral("set-sink-mute"), kPactlSink, flag});
}

QCoro::Task<std::optional<QString>> SystemVolume::runFirstThatWorks(QStringList wpctlArguments,
                                                                    QStringList pactlArguments)
{
    // wpctl may be installed on a PulseAudio desktop, where it finds no
    // PipeWire to talk to: any failure of it hands over to pactl.
    const ProcessResult wpctl = co_await m_runner.run(kWpctl, wpctlArguments, m_timeout);
    if (wpctl.succeeded())
        co_return std::nullopt;
    // Reached after any wpctl failure. pactl gets a timeout of its own, so one call can take up to
    // twice m_timeout.
    const ProcessResult pactl = co_await m_runner.run(kPactl, pactlArguments, m_timeout);
    if (pactl.succeeded())
        co_return std::nullopt;
    // The more telling failure: a program that ran over one that is missing.
    if (pactl.outcome == ProcessResult::Outcome::FailedToStart
        && wpctl.outcome != ProcessResult::Outcome::FailedToStart)
        co_return describe(kWpctl, wpctl);
    // Neither program could start, so neither error says more than this note.
    if (pactl.outcome == ProcessResult::Outcome::FailedToStart)
        co_return QStringLiteral("no volume control found (wpctl, pactl)");
    // pactl ran and failed, so its answer is reported whatever wpctl did.
    co_return describe(kPactl, pactl);
}
