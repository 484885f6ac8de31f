#pragma once

#include <QString>

// The answer of a tool whose folder of the user's data cannot be read: said
// and named, so that the model repeats it to the user rather than take the
// folder for one that holds nothing. `opening` begins the answer with its own
// separator ("Erreur Notes: "); `whose` says which folder ("des notes").
// French only, as the rest of these tools' answers.
QString unreadableFolderAnswer(const QString &opening, const QString &whose, const QString &folder);
