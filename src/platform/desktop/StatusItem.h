#pragma once

#include <QIcon>
#include <QObject>

#include <memory>

class QMenu;
class QSystemTrayIcon;

// Tarnel's item in the desktop's system tray: an icon with the app's menu,
// shown on either mouse button. When the desktop has no tray the item stays
// invisible and the app runs on; Qt shows it as soon as a tray appears.
class StatusItem : public QObject
{
    Q_OBJECT
public:
    explicit StatusItem(QObject *parent = nullptr);
    ~StatusItem() override;

    void setIcon(const QIcon &icon, const QString &toolTip);
    QIcon icon() const;
    QString toolTip() const;

    // The item keeps the menu for its own life. While the menu is open, the
    // shortcut shown on an item triggers it.
    void setMenu(std::unique_ptr<QMenu> menu);
    QMenu *menu() const;

    // Whether the desktop shows tray icons right now.
    static bool isTrayAvailable();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onActivated(int reason);

    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon *m_tray = nullptr;
};
