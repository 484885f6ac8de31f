#include "platform/x11/CompositorWatch.h"

#include "platform/x11/X11Connection.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <xcb/xcb.h>

#include <cstring>

namespace {

Q_LOGGING_CATEGORY(lcCompositor, "tarnel.compositor", QtInfoMsg)

} // namespace

CompositorWatch::CompositorWatch(QObject *parent)
    : QObject(parent)
{
    Display *display = X11Connection::display();
    if (!display) {
        // Wayland composites every window; offscreen has nothing to show.
        m_active = true;
        return;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    m_selection = XInternAtom(display, name.constData(), False);
    int errorBase = 0;
    if (XFixesQueryExtension(display, &m_eventBase, &errorBase)) {
        // Told of every new owner, and of the owner going away.
        XFixesSelectSelectionInput(display, X11Connection::rootWindow(), m_selection,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                       | XFixesSelectionClientCloseNotifyMask);
        XFlush(display);
        QCoreApplication::instance()->installNativeEventFilter(this);
    } else {
        m_eventBase = -1;
        qCInfo(lcCompositor) << "No XFixes: the compositor is read once, at start";
    }
    readOwner();
}

CompositorWatch::~CompositorWatch()
{
    if (m_eventBase >= 0 && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CompositorWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_eventBase < 0 || eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    if ((event->response_type & ~0x80) != m_eventBase + XFixesSelectionNotify)
        return false;
    // The notice names its selection at byte 12, after its type, subtype,
    // sequence number, window and owner.
    const auto *bytes = reinterpret_cast<const quint8 *>(event);
    quint32 selection = 0;
    std::memcpy(&selection, bytes + 12, sizeof selection);
    if (selection == m_selection)
        readOwner();
    // Qt watches other selections (the clipboard) the same way.
    return false;
}

void CompositorWatch::readOwner()
{
    Display *display = X11Connection::display();
    if (!display)
        return;
    const bool active = XGetSelectionOwner(display, m_selection) != None;
    if (active == m_active)
        return;
    m_active = active;
    qCInfo(lcCompositor) << (active ? "A compositor runs: panels may be translucent"
                                    : "No compositor: panels are drawn opaque");
    emit activeChanged(active);
}
