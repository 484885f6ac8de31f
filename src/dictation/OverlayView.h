#pragma once

#include <QString>
#include <QVariantMap>

class QQmlEngine;
class QQuickWindow;

namespace OverlayView {

// Makes the window of `file` (a window file of qrc:/Tarnel/Dictation/qml/)
// with `properties` set as it is created. The caller owns it. Null, with a
// warning, when the file does not make a window.
QQuickWindow *createWindow(QQmlEngine &engine, const QString &file, const QVariantMap &properties);

} // namespace OverlayView
