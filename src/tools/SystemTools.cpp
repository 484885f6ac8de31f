#include "tools/SystemTools.h"

#include "agent/AgentToolRecords.h"
#include "platform/x11/Clipboard.h"
#include "platform/desktop/InstalledApplications.h"
#include "platform/desktop/Launcher.h"
#include "core/Localization.h"
#include "tools/ToolArguments.h"

#include <QUrl>

QCoro::Task<QString> runClipboard(QJsonObject arguments)
{
    const QString action = stringArgument(arguments, QStringLiteral("action"), QStringLiteral("read"));
    // "write" is the word the request's tool list offers the model.
    if (action == QLatin1String("copy") || action == QLatin1String("write")) {
        Clipboard::setText(stringArgument(arguments, QStringLiteral("text")));
        co_return L(QStringLiteral("tool_copied"));
    }
    const QString text = Clipboard::text();
    co_return text.isEmpty() ? L(QStringLiteral("tool_clipboard_empty")) : text;
}

QUrl webAddress(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty())
        return {};
    return url;
}

QCoro::Task<QString> runSystemOpenURL(QJsonObject arguments, Launcher &launcher)
{
    // An empty "url" is still the address asked for: "query" stands in only
    // when "url" is missing.
    const QJsonValue url = arguments.value(QStringLiteral("url"));
    const QString text = url.isString() ? url.toString() : stringArgument(arguments, QStringLiteral("query"));
    const QUrl address = webAddress(text);
    if (address.isEmpty())
        co_return L(QStringLiteral("tool_url_invalid"));
    // Whether the browser then shows it is not known here: the answer is the same.
    launcher.openUrl(address);
    co_return L(QStringLiteral("tool_url_opened")) + QStringLiteral(": ") + text;
}

QString launchApp(const QString &name, Launcher &launcher)
{
    const std::optional<InstalledApplications::Match> match = InstalledApplications::findByName(name);
    if (match && launcher.openApplication({match->desktopId}))
        return match->name + QLatin1Char(' ') + L(QStringLiteral("tool_app_opened"));
    return L(QStringLiteral("tool_app_not_found")) + QStringLiteral(": ") + name;
}

QCoro::Task<QString> runSystemOpenApp(QJsonObject arguments, Launcher &launcher)
{
    co_return launchApp(stringArgument(arguments, QStringLiteral("app_name")), launcher);
}

AgentTool makeClipboardTool()
{
    return AgentToolRecords::record(QStringLiteral("clipboard"), &runClipboard);
}

AgentTool makeSystemOpenUrlTool(Launcher &launcher)
{
    return AgentToolRecords::record(QStringLiteral("system_open_url"), [&launcher](QJsonObject arguments) {
        return runSystemOpenURL(std::move(arguments), launcher);
    });
}

AgentTool makeSystemOpenAppTool(Launcher &launcher)
{
    return AgentToolRecords::record(QStringLiteral("system_open_app"), [&launcher](QJsonObject arguments) {
        return runSystemOpenApp(std::move(arguments), launcher);
    });
}
