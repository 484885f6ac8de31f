#include "dictation/DictationLog.h"

Q_LOGGING_CATEGORY(lcDictation, "tarnel.dictation", QtInfoMsg)
