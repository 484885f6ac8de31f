#include "platform/desktop/StatusItem.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QSystemTrayIcon>

StatusItem::StatusItem(QObject *parent)
    : QObject(parent)
    , m_tray(new QSystemTrayIcon(this))
{
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { onActivated(reason); });
}

// The tray icon goes first: it refers to the menu until it is gone.
StatusItem::~StatusItem()
{
    delete m_tray;
    m_tray = nullptr;
}

void StatusItem::setIcon(const QIcon &icon, const QString &toolTip)
{
    m_tray->setIcon(icon);
    m_tray->setToolTip(toolTip);
    // Without a tray Qt keeps the icon pending and shows it once one starts.
    m_tray->show();
}

QIcon StatusItem::icon() const
{
    return m_tray->icon();
}

QString StatusItem::toolTip() const
{
    return m_tray->toolTip();
}

void StatusItem::setMenu(std::unique_ptr<QMenu> menu)
{
    if (m_menu)
        m_menu->removeEventFilter(this);
    m_tray->setContextMenu(menu.get());
    m_menu = std::move(menu);
    if (m_menu)
        m_menu->installEventFilter(this);
}

bool StatusItem::eventFilter(QObject *watched, QEvent *event)
{
    // Qt's shortcut map ignores the actions of a menu that belongs to no
    // window, as the tray's does: match the open menu's shortcuts here.
    if (watched == m_menu.get() && event->type() == QEvent::KeyPress) {
        const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
        const QList<QAction *> actions = m_menu->actions();
        for (QAction *action : actions) {
            if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == pressed) {
                m_menu->close();
                action->trigger();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

QMenu *StatusItem::menu() const
{
    return m_menu.get();
}

bool StatusItem::isTrayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void StatusItem::onActivated(int reason)
{
    // The menu is the item's only use, so a plain click opens it too; the
    // right button already shows it as the context menu.
    if (reason == QSystemTrayIcon::Trigger && m_menu)
        m_menu->popup(QCursor::pos());
}
