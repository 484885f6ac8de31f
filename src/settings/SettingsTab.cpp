#include "settings/SettingsTab.h"

#include "core/Localization.h"

namespace SettingsTabs {

namespace {

struct TabRow
{
    SettingsTab tab;
    const char *rawValue;
    const char *titleKey; // looked up in the text table, or null
    const char *fixedTitle; // shown as written when there is no key
    const char *icon;
};

constexpr TabRow kRows[] = {
    {SettingsTab::Account, "account", "tab_account", nullptr, "person.circle"},
    {SettingsTab::Api, "api", nullptr, "API", "key.fill"},
    {SettingsTab::Tarnel, "tarnel", nullptr, "Tarnel", "brain"},
    {SettingsTab::Skills, "skills", nullptr, "Skills", "star.circle"},
    {SettingsTab::Integrations, "integrations", "tab_integrations", nullptr, "puzzlepiece.extension"},
    {SettingsTab::Appearance, "appearance", "tab_appearance", nullptr, "paintbrush"},
    {SettingsTab::Diagnostic, "diagnostic", nullptr, "Diagnostic", "stethoscope"},
    {SettingsTab::About, "about", "tab_about", nullptr, "info.circle"},
};

const TabRow &row(SettingsTab tab)
{
    for (const TabRow &candidate : kRows) {
        if (candidate.tab == tab)
            return candidate;
    }
    return kRows[0];
}

} // namespace

QList<SettingsTab> all()
{
    QList<SettingsTab> tabs;
    for (const TabRow &candidate : kRows)
        tabs.append(candidate.tab);
    return tabs;
}

QString rawValue(SettingsTab tab)
{
    return QLatin1String(row(tab).rawValue);
}

std::optional<SettingsTab> fromRawValue(const QString &value)
{
    for (const TabRow &candidate : kRows) {
        if (value == QLatin1String(candidate.rawValue))
            return candidate.tab;
    }
    return std::nullopt;
}

QString title(SettingsTab tab)
{
    const TabRow &tabRow = row(tab);
    if (tabRow.titleKey)
        return L(QLatin1String(tabRow.titleKey));
    return QLatin1String(tabRow.fixedTitle);
}

QString icon(SettingsTab tab)
{
    return QLatin1String(row(tab).icon);
}

} // namespace SettingsTabs
