#pragma once

#include <QString>
#include <QUrl>

// A message for the user to check and send, as a mailto: address (RFC 6068)
// that the desktop's default mail composer opens filled in. Opening it
// shows the draft; nothing is ever sent from here.
namespace MailComposer {

// mailto:<to>?cc=<cc>&subject=<subject>&body=<body>, each value
// percent-encoded in UTF-8 ("&", "?", "#", "+", "=" and "%" included, so no
// value can add a field of its own). The body's line breaks are sent as
// CR LF; the recipients and the subject lose theirs, so no header can
// follow them. A field is left out when empty.
QUrl draftUrl(const QString &to, const QString &cc, const QString &subject, const QString &body);

} // namespace MailComposer
