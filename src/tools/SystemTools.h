#pragma once

#include "agent/AgentTool.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

class Launcher;

// The clipboard, web address and application tools. Their bodies take the
// model's arguments and never throw: every failure is a result text.
// Main thread (the clipboard and the launcher are).

QCoro::Task<QString> runClipboard(QJsonObject arguments);
QCoro::Task<QString> runSystemOpenURL(QJsonObject arguments, Launcher &launcher);
QCoro::Task<QString> runSystemOpenApp(QJsonObject arguments, Launcher &launcher);

// Starts the installed application called `name` (InstalledApplications)
// and says so for the model, naming the application it started; or says
// that none was found.
QString launchApp(const QString &name, Launcher &launcher);

// An http or https address with a host, as the model wrote it; invalid
// otherwise. Nothing else is handed to the desktop to open.
QUrl webAddress(const QString &text);

AgentTool makeClipboardTool();
// Open through `launcher`, which outlives them.
AgentTool makeSystemOpenUrlTool(Launcher &launcher);
AgentTool makeSystemOpenAppTool(Launcher &launcher);
