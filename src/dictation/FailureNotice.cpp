/*
 * Chooses how a failure reaches the user: a desktop notification when one can be posted or when
 * there is no level panel, and otherwise a short red line on the level panel that hides itself six
 * seconds later.
 */
#include "dictation/FailureNotice.h"

#include "dictation/AudioLevelIndicatorController.h"
#include "dictation/AudioLevelIndicatorState.h"
#include "platform/desktop/Notifier.h"
#include "core/StandardColors.h"
#include "core/TarnelError.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <chrono>

namespace {

// How long the level panel shows what no notification could carry.
constexpr std::chrono::seconds kPanelMessageDuration{6};

} // namespace

QString FailureNotice::text(const std::exception &error)
{
    if (const auto *tarnelError = dynamic_cast<const TarnelError *>(&error))
        return tarnelError->description();
    // Anything other than a Tarnel error shows its raw what() text, read as local 8-bit.
    return QString::fromLocal8Bit(error.what());
}

quint64 FailureNotice::tell(Notifier *notifier, AudioLevelIndicatorController *levelPanel, const QString &title,
                         const QString &body, const QList<Notifier::Action> &actions)
{
    // With a null notifier this returns 0 and nothing is shown.
    if (!levelPanel || Notifier::canPost()) {
        return notifier ? notifier->post(title, body, actions) : 0;
    }
    // The message's head: up to its first colon, sentence end or line end.
    static const QRegularExpression headEnd(QStringLiteral("\\s*(:|\\.\\s|\\n)"));
    // For example, "Network error: timeout" gives "Network error" and "Failed. Retry" gives
    // "Failed". With no match, indexOf returns -1 and left keeps the whole body.
    const QString head = body.left(body.indexOf(headEnd)).trimmed();
    // A body that starts with its separator, such as ": x", has an empty head, so the full body is
    // shown instead.
    const QString shown = head.isEmpty() ? body : head;
    levelPanel->configure(shown, StandardColors::red, false);
    levelPanel->show();
    QTimer::singleShot(kPanelMessageDuration, levelPanel, [panel = QPointer(levelPanel), shown] {
        // The panel is hidden only while it still shows this very text and is not processing, so a
        // later message or a recording that took the panel over is not cut short.
        if (panel && panel->state()->status() == shown && !panel->state()->isProcessing())
            panel->hide();
    });
    return 0;
}
