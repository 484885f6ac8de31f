#pragma once

#include <QString>

// The desktop's clipboard (the X11 CLIPBOARD selection), held by Tarnel
// while it runs. Main thread only.
namespace Clipboard {

// Replaces whatever the clipboard held with `text` as plain text.
void setText(const QString &text);
QString text();

} // namespace Clipboard
