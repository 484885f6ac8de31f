#include "tools/NotesMailLog.h"

Q_LOGGING_CATEGORY(lcNotesMailTools, "tarnel.tools.notesmail", QtInfoMsg)
