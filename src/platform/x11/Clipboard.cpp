#include "platform/x11/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

void Clipboard::setText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Clearing first drops every other format the previous owner offered.
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(text, QClipboard::Clipboard);
}

QString Clipboard::text()
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}
