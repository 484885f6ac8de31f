/*
 * Feeds the About settings page: a version line built from the build configuration, and a fixed
 * list of legal links. Each row carries an icon name, a label key and a URL, and openLink() opens
 * a row by index through the desktop launcher.
 */
#include "settings/AboutSettingsViewModel.h"

#include "platform/desktop/Launcher.h"
#include "settings/SettingsLog.h"

#include <tarnel/BuildConfig.h>

#include <QUrl>
#include <QVariantMap>

AboutSettingsViewModel::AboutSettingsViewModel(Launcher &launcher, QObject *parent)
    : QObject(parent)
    , m_launcher(launcher)
{
}

QString AboutSettingsViewModel::versionText()
{
    return QStringLiteral("Version ") + QLatin1String(BuildConfig::version);
}

QVariantList AboutSettingsViewModel::links()
{
    const auto row = [](const char *icon, const char *labelKey, const char *url) {
        return QVariantMap{{QStringLiteral("icon"), QLatin1String(icon)},
                           {QStringLiteral("labelKey"), QLatin1String(labelKey)},
                           {QStringLiteral("url"), QString::fromUtf8(url)}};
    };
    return {row("doc.text", "about_legal", BuildConfig::legalUrl),
            row("hand.raised", "about_privacy", BuildConfig::privacyUrl),
            row("doc.plaintext", "about_terms", BuildConfig::termsUrl)};
}

void AboutSettingsViewModel::openLink(int index)
{
    const QVariantList rows = links();
    // The index is the row's place in links(), so that order is what the page's indices mean. An
    // index out of range does nothing, and a failed launch is only logged.
    if (index < 0 || index >= rows.size())
        return;
    const QUrl url(rows.at(index).toMap().value(QStringLiteral("url")).toString());
    if (!m_launcher.openUrl(url))
        qCInfo(lcSettings) << "The desktop did not open" << url.toString();
}
