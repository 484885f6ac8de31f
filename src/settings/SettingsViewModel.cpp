#include "settings/SettingsViewModel.h"

#include "settings/SettingsTab.h"
#include "core/UserDefaults.h"

#include <tarnel/BuildConfig.h>

#include <QVariantMap>

SettingsViewModel::SettingsViewModel(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    connect(&defaults, &UserDefaults::writeErrorChanged, this, &SettingsViewModel::writeErrorChanged);
    connect(&defaults, &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key != QLatin1String("app_language"))
            return;
        ++m_languageGeneration;
        emit tabsChanged();
    });
}

QString SettingsViewModel::writeError() const
{
    return m_defaults.writeError();
}

QVariantList SettingsViewModel::tabs() const
{
    QVariantList rows;
    for (SettingsTab tab : SettingsTabs::all()) {
        rows.append(QVariantMap{{QStringLiteral("id"), SettingsTabs::rawValue(tab)},
                                {QStringLiteral("title"), SettingsTabs::title(tab)},
                                {QStringLiteral("icon"), SettingsTabs::icon(tab)}});
    }
    return rows;
}

QString SettingsViewModel::versionText()
{
    return QStringLiteral("v") + QLatin1String(BuildConfig::version);
}

bool SettingsViewModel::isTab(const QString &rawValue)
{
    return SettingsTabs::fromRawValue(rawValue).has_value();
}
