#include "platform/x11/LocalKeyMonitor.h"

#include "platform/x11/PortableKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>

LocalKeyMonitor::LocalKeyMonitor(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    QCoreApplication::instance()->installEventFilter(this);
}

LocalKeyMonitor::~LocalKeyMonitor()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool LocalKeyMonitor::eventFilter(QObject *watched, QEvent *event)
{
    // A press reaches its window first, then may travel on to the items
    // and widgets inside it: looking at the window's copy sees each press
    // once, before anything in the window does.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType() || !m_handler)
        return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    const int key = keyEvent->key() | int(keyEvent->modifiers() & Qt::KeypadModifier);
    return m_handler(PortableKeys::keyCodeForQtKey(key).value_or(-1));
}
