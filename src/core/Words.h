#pragma once

#include <QString>
#include <QStringList>

// The words of a text, in order: the text is cut at every Unicode White_Space
// character (space, tab, line breaks, no-break space, U+0085, U+2028, U+2029,
// the typographic spaces, ...), and empty pieces are dropped. An empty or
// all-blank text gives an empty list. Used to count words against a limit.
QStringList splitIntoWords(const QString &text);
