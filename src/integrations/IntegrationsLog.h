#pragma once

#include <QLoggingCategory>
#include <QString>

#include <exception>

// The integrations' log category. Its lines name the service and the step,
// never a code or a token; a failure's text may quote the start of the
// service's error answer, as the agent is told it too.
Q_DECLARE_LOGGING_CATEGORY(lcIntegrations)

// The text of a caught failure for a log line: the error's own description
// (the service's or the network's text, never the request's token). Call it
// inside a catch block, or hand it the failure that was caught.
QString failureText(const std::exception_ptr &failure = std::current_exception());
