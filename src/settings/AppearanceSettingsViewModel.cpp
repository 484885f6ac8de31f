/*
 * Keeps the appearance page's choices in UserDefaults and turns changes to their keys, whether
 * from this page or elsewhere, into the page's signals through one valueChanged handler. Sizes are
 * snapped to a grid before they are stored. The trust test runs at construction and again on each
 * refresh.
 */
#include "settings/AppearanceSettingsViewModel.h"

#include "core/AppNotifications.h"
#include "dictation/FABLayout.h"
#include "core/Localization.h"
#include "settings/SettingsLog.h"
#include "core/UserDefaults.h"

#include <cmath>

namespace {

const QString kFabHidden = QStringLiteral("fab_hidden");
const QString kFabSize = QStringLiteral("fab_size");
const QString kAppLanguage = QStringLiteral("app_language");
// The paste-mode chooser's keys: it and this page are the only writers.
const QString kHasChosenPasteMode = QStringLiteral("has_chosen_paste_mode");
const QString kPasteModeDirect = QStringLiteral("paste_mode_direct");

} // namespace

AppearanceSettingsViewModel::AppearanceSettingsViewModel(UserDefaults &defaults, AppNotifications &notifications,
                                                         TrustTest isTrusted, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_notifications(notifications)
    , m_isTrusted(std::move(isTrusted))
{
    // A size edited by hand shows as the button draws it.
    const double stored = m_defaults.doubleValue(kFabSize);
    // A stored 0 or a non-finite value counts as no size, so kUnsetSize is shown.
    m_fabSize = stored != 0 && std::isfinite(stored) ? FABLayout::buttonSize(stored) : kUnsetSize;
    // An empty trust test counts as not granted.
    m_accessibilityGranted = m_isTrusted && m_isTrusted();
    connect(&m_defaults, &UserDefaults::valueChanged, this, [this](const QString &key) {
        // The setters below emit none of these three signals themselves, so the property signals
        // come from here. A language change re-emits pixelsTextChanged because that text is
        // localized.
        if (key == kFabHidden)
            emit showsFloatingButtonChanged();
        else if (key == kHasChosenPasteMode || key == kPasteModeDirect)
            emit pasteModeChanged();
        else if (key == kAppLanguage)
            emit pixelsTextChanged();
    });
}

bool AppearanceSettingsViewModel::showsFloatingButton() const
{
    return !m_defaults.boolValue(kFabHidden);
}

void AppearanceSettingsViewModel::setShowsFloatingButton(bool shows)
{
    m_defaults.setValue(kFabHidden, !shows);
    emit m_notifications.fabVisibilityChanged();
}

void AppearanceSettingsViewModel::setFabSize(double size)
{
    if (!std::isfinite(size))
        return;
    // For example, 63 gives 12.6, which rounds to 13, so 65 before the clamp to FABLayout's
    // bounds.
    const double onGrid = std::clamp(std::round(size / kSizeStep) * kSizeStep, kMinimumSize, kMaximumSize);
    // While nothing is stored m_fabSize is 60, so a request that lands on 60 stores nothing.
    if (onGrid == m_fabSize)
        return;
    m_fabSize = onGrid;
    m_defaults.setValue(kFabSize, onGrid);
    emit fabSizeChanged();
    emit pixelsTextChanged();
    emit m_notifications.fabSizeChanged();
}

QString AppearanceSettingsViewModel::pixelsText() const
{
    // arg(int) drops any fraction, so 62.5 shows as 62.
    return L(QStringLiteral("settings_pixels")).arg(int(m_fabSize));
}

QString AppearanceSettingsViewModel::accessibilityExplanation() const
{
    if (m_accessibilityGranted)
        return {};
    return L(QStringLiteral("appearance_paste_needs_x11"));
}

void AppearanceSettingsViewModel::refreshAccessibilityStatus()
{
    const bool granted = m_isTrusted && m_isTrusted();
    // Emits only when the answer differs from the last one.
    if (granted == m_accessibilityGranted)
        return;
    m_accessibilityGranted = granted;
    emit accessibilityGrantedChanged();
}

AppearanceSettingsViewModel::PasteMode AppearanceSettingsViewModel::pasteMode() const
{
    if (!m_defaults.boolValue(kHasChosenPasteMode))
        return PasteMode::NotChosen;
    // paste_mode_direct is read only once has_chosen_paste_mode is true.
    return m_defaults.boolValue(kPasteModeDirect) ? PasteMode::Direct : PasteMode::ChooseApp;
}

void AppearanceSettingsViewModel::setPasteModeDirect(bool direct)
{
    m_defaults.setValue(kHasChosenPasteMode, true);
    m_defaults.setValue(kPasteModeDirect, direct);
    qCInfo(lcSettings) << "Paste mode set to" << (direct ? "direct" : "choose the app");
}
