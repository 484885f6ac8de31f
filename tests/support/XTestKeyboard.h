#pragma once

#include <QList>
#include <QtGlobal>

// Key presses sent to the X server on $DISPLAY through XTEST, as if typed on
// its keyboard, from a connection of their own. Keys are X11 key symbols
// (X11/keysym.h). Each call returns once the server has the events; false
// when the display cannot be opened or a key is not on its keyboard.
namespace XTestKeyboard {

// Presses the keys in order, then releases them in the reverse order.
bool typeChord(const QList<quint32> &keysyms);
bool press(quint32 keysym);
bool release(quint32 keysym);

} // namespace XTestKeyboard
