/*
 * Builds and drives the tray item. The constructor shows the idle icon and builds the menu,
 * recording each translated entry with its text key, then listens for floating-button visibility
 * and language changes. follow() later connects the dictation and agent-mode state signals to
 * switch the icon between the idle and recording tints, and connects the dictation's
 * failed-recording signal to the retry entry. Icons are drawn from an SVG asset at several sizes
 * and tinted by composition, with a theme icon as fallback. The floating button's visibility lives
 * in the inverted "fab_hidden" setting, which the menu both toggles and mirrors.
 */
#include "app/TrayController.h"

#include "agent/AgentModeController.h"
#include "core/AppNotifications.h"
#include "dictation/DictationController.h"
#include "core/Localization.h"
#include "core/TextLanguage.h"
#include "platform/desktop/StatusItem.h"
#include "platform/desktop/Updater.h"
#include "core/UserDefaults.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>

namespace {

const QString kFabHidden = QStringLiteral("fab_hidden");
const QString kMenuBarIcon = QStringLiteral(":/icons/MenuBarIcon.svg");

// The "MenuBarIcon" asset in `color`, at the sizes trays ask for. Empty when
// the asset cannot be drawn.
QIcon menuBarIcon(const QColor &color)
{
    QSvgRenderer renderer(kMenuBarIcon);
    if (!renderer.isValid())
        return {};
    QIcon icon;
    // Each size is rendered from the vector rather than scaled from one bitmap, so small tray
    // sizes stay sharp; QIcon chooses among the pixmaps by requested size.
    for (int size : {16, 22, 24, 32, 44, 48, 64}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage's pixels are uninitialised; clearing it keeps everything outside the shape
        // transparent, so the tint cannot spill there.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        // Painting must end before the image is read for tinting.
        painter.end();
        const QImage tinted = TrayController::tintedImage(image, color);
        // One failed size discards the whole icon, so the caller uses its theme icon instead of an
        // incomplete set.
        if (tinted.isNull())
            return {};
        icon.addPixmap(QPixmap::fromImage(tinted));
    }
    return icon;
}

} // namespace

TrayController::TrayController(UserDefaults &settings, AppNotifications &notifications, StatusItem *statusItem,
                               Updater *updater, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_notifications(notifications)
    , m_statusItem(statusItem)
    , m_updater(updater)
{
    // The icon and menu are set up at once, so the tray item is complete before follow() is
    // called.
    setIdleStatusIcon();
    buildStatusMenu();
    // The appearance page changes "fab_hidden" too: keep the check mark true.
    connect(&m_notifications, &AppNotifications::fabVisibilityChanged, this,
            &TrayController::refreshFabMenuItem);
    connect(&TextLanguage::notifier(), &TextLanguage::languageChanged, this,
            &TrayController::retranslateStatusMenu);
}

void TrayController::follow(DictationController *dictation, AgentModeController *agentMode)
{
    if (m_retryMenuItem) {
        // Applies the current state now, since the signal only reports later changes.
        m_retryMenuItem->setVisible(dictation->hasFailedRecording());
        connect(dictation, &DictationController::failedRecordingChanged, m_retryMenuItem, &QAction::setVisible);
    }
    // Both roads set the same icon, so whichever state signal came last decides it.
    connect(dictation, &DictationController::stateChanged, this, [this](DictationController::State state) {
        if (state == DictationController::State::Recording)
            setRecordingStatusIcon();
        else
            setIdleStatusIcon();
    });
    connect(agentMode, &AgentModeController::stateChanged, this, [this](AgentModeController::State state) {
        if (state == AgentModeController::State::Listening)
            setRecordingStatusIcon();
        else
            setIdleStatusIcon();
    });
}

void TrayController::buildStatusMenu()
{
    auto menu = std::make_unique<QMenu>();

    // The app name as a title entry: it has no handler and is not translated.
    menu->addAction(QStringLiteral("Tarnel"));
    menu->addSeparator();

    QAction *settings = addTextAction(*menu, QStringLiteral("menu_settings"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings, &QAction::triggered, this, &TrayController::settingsRequested);
    m_retryMenuItem = addTextAction(*menu, QStringLiteral("menu_retry_dictation"));
    // Hidden until follow() reports a kept failed recording.
    m_retryMenuItem->setVisible(false);
    connect(m_retryMenuItem, &QAction::triggered, this, &TrayController::retryRequested);
    menu->addSeparator();

    m_fabMenuItem = addTextAction(*menu, QStringLiteral("menu_toggle_fab"));
    m_fabMenuItem->setCheckable(true);
    // Checked means shown, the inverse of the stored flag.
    m_fabMenuItem->setChecked(!m_settings.boolValue(kFabHidden));
    connect(m_fabMenuItem, &QAction::triggered, this, &TrayController::toggleFABVisibility);
    menu->addSeparator();

    QAction *updates = addTextAction(*menu, QStringLiteral("menu_check_updates"));
    connect(updates, &QAction::triggered, this, &TrayController::checkForUpdates);
    menu->addSeparator();

    QAction *quitItem = addTextAction(*menu, QStringLiteral("menu_quit"));
    quitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quitItem, &QAction::triggered, this, &TrayController::quit);

    // The status item takes ownership of the menu.
    m_statusItem->setMenu(std::move(menu));
}

QAction *TrayController::addTextAction(QMenu &menu, const QString &textKey)
{
    QAction *action = menu.addAction(L(textKey));
    // Recorded so that retranslateStatusMenu() can apply a new language to this entry later.
    m_textActions.emplace_back(action, textKey);
    return action;
}

void TrayController::retranslateStatusMenu()
{
    for (const auto &[action, textKey] : m_textActions) {
        // QPointer turns null if the entry has been deleted, and such entries are skipped.
        if (action)
            action->setText(L(textKey));
    }
}

void TrayController::setIdleStatusIcon()
{
    QIcon icon = menuBarIcon(kIdleIconColor);
    // A theme icon stands in when the SVG asset cannot be drawn.
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("audio-input-microphone"));
    m_statusItem->setIcon(icon, QStringLiteral("Tarnel"));
}

void TrayController::setRecordingStatusIcon()
{
    QIcon icon = menuBarIcon(kRecordingIconColor);
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("media-record"));
    m_statusItem->setIcon(icon, QStringLiteral("Tarnel"));
}

QImage TrayController::tintedImage(const QImage &image, const QColor &color)
{
    if (image.isNull())
        return {};
    QImage tinted(image.size(), QImage::Format_ARGB32_Premultiplied);
    // Copying the pixel ratio keeps a high-density image at its logical size.
    tinted.setDevicePixelRatio(image.devicePixelRatio());
    tinted.fill(color);
    QPainter painter(&tinted);
    // Keep the colour only where the image is opaque, with its opacity.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    // With DestinationIn, each pixel's colour is scaled by the source alpha; for example, a source
    // pixel at alpha 128 leaves the tint at about half opacity.
    painter.drawImage(QPoint(0, 0), image);
    return tinted;
}

void TrayController::toggleFABVisibility()
{
    // Inverts the current value: a shown button (flag false) becomes hidden.
    const bool hidden = !m_settings.boolValue(kFabHidden);
    m_settings.setValue(kFabHidden, hidden);
    // The notification also reaches refreshFabMenuItem() through the constructor's connection, so
    // both paths leave the check mark matching the setting.
    emit m_notifications.fabVisibilityChanged();
    if (m_fabMenuItem)
        m_fabMenuItem->setChecked(!hidden);
}

void TrayController::refreshFabMenuItem()
{
    if (m_fabMenuItem)
        m_fabMenuItem->setChecked(!m_settings.boolValue(kFabHidden));
}

void TrayController::checkForUpdates()
{
    // Without an updater the entry does nothing.
    if (m_updater)
        m_updater->checkForUpdates();
}

void TrayController::quit()
{
    // Every store writes through when it changes: nothing to flush.
    QCoreApplication::quit();
}
