#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QAction>
#include <QPointer>

#include <utility>
#include <vector>

class AgentModeController;
class AppNotifications;
class DictationController;
class QMenu;
class StatusItem;
class Updater;
class UserDefaults;

// Tarnel's tray item: its icon, idle or recording, and its menu (settings,
// the retry of a failed dictation while its recording is kept, the floating
// button's visibility, updates, quit). Main thread only.
class TrayController : public QObject
{
    Q_OBJECT
public:
    // Tray icon colours: the idle icon is drawn in a neutral grey that reads on
    // light and dark panels; a recording tints it orange.
    static inline const QColor kIdleIconColor{0x9e, 0x9e, 0x9e};
    static inline const QColor kRecordingIconColor{0xff, 0x95, 0x00};

    // Shows the idle icon and the menu on `statusItem`; `updater` answers
    // the menu's update check (none when null).
    TrayController(UserDefaults &settings, AppNotifications &notifications, StatusItem *statusItem, Updater *updater,
                   QObject *parent = nullptr);

    // The icon shows a recording of either road; the retry entry shows
    // while the dictation keeps a failed recording.
    void follow(DictationController *dictation, AgentModeController *agentMode);

    void setIdleStatusIcon();
    void setRecordingStatusIcon();
    // `image` with `color` wherever it is opaque; null when `image` is null.
    static QImage tintedImage(const QImage &image, const QColor &color);

    void toggleFABVisibility();
    void checkForUpdates();
    void quit();

    StatusItem *statusItem() const { return m_statusItem; }
    QAction *fabMenuItem() const { return m_fabMenuItem; }
    QAction *retryMenuItem() const { return m_retryMenuItem; }

signals:
    void settingsRequested();
    void retryRequested();

private:
    void buildStatusMenu();
    // An entry showing the text of `textKey`, kept in step with the language.
    QAction *addTextAction(QMenu &menu, const QString &textKey);
    // Gives every entry the text of the language now chosen: the menu lives
    // as long as the app, across switches of the language.
    void retranslateStatusMenu();
    void refreshFabMenuItem();

    UserDefaults &m_settings;
    AppNotifications &m_notifications;
    StatusItem *m_statusItem;
    Updater *m_updater;
    QPointer<QAction> m_fabMenuItem;
    QPointer<QAction> m_retryMenuItem;
    // The entries whose text comes from the text table, with their keys.
    std::vector<std::pair<QPointer<QAction>, QString>> m_textActions;
};
