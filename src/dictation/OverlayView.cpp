/*
 * Loads a window file from the module's resource folder with its initial properties, and returns
 * it only when the root object is a QQuickWindow.
 */
#include "dictation/OverlayView.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

QQuickWindow *OverlayView::createWindow(QQmlEngine &engine, const QString &file, const QVariantMap &properties)
{
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarnel/Dictation/qml/") + file));
    QObject *object = component.createWithInitialProperties(properties);
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (!window) {
        qWarning("Cannot make %s: %s", qPrintable(file), qPrintable(component.errorString()));
        // A root object of any other type is deleted, and the caller gets null.
        delete object;
        return nullptr;
    }
    // CppOwnership keeps the engine's garbage collector from deleting a window the caller owns.
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    return window;
}
