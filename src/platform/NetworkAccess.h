#pragma once

#include <QNetworkReply>

#include <memory>

class QNetworkAccessManager;

// The application's one network access manager, for requests made from the
// main thread. A request outlives the object or coroutine frame that started
// it only if neither owns the manager, and one manager shares connections.
QNetworkAccessManager &sharedNetworkAccess();

// Owns a reply and deletes it with deleteLater(): a coroutine resumed by the
// reply's finished() signal runs inside that signal, where deleting the reply
// (or its manager) at once frees objects Qt still uses.
struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;
