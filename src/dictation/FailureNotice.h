#pragma once

#include "platform/desktop/Notifier.h"

#include <QList>
#include <QString>

#include <exception>

class AudioLevelIndicatorController;

// How the roads tell the user that a step failed.
namespace FailureNotice {

// The text shown for `error`: a Tarnel error's own description, otherwise
// what the exception says.
QString text(const std::exception &error);

// Posts `title` and `body` as a notification. Without a session bus a
// notification reaches nobody, and a failure would go unseen: the level
// panel then shows the body's head in red (its one line has little room)
// and leaves a few seconds later, unless a recording took it over
// meanwhile. Either may be null. `actions` go with the notification where
// the server shows actions. Returns the notification's token for
// Notifier::close(), 0 when none was posted.
quint64 tell(Notifier *notifier, AudioLevelIndicatorController *levelPanel, const QString &title, const QString &body,
          const QList<Notifier::Action> &actions = {});

} // namespace FailureNotice
