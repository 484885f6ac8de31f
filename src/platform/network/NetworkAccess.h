#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <memory>

class QNetworkAccessManager;

// What a request made on the upload thread came back with.
struct NetworkResult
{
    QVariant status; // the HTTP status; invalid when no answer came
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    QByteArray body;
};

// The application's network access: the one network access manager for
// requests made from the main thread, and a thread kept for uploads. A
// request outlives the object or coroutine frame that started it only if
// neither owns the manager, and one manager shares connections. Made and
// destroyed on the main thread; destroying it stops and joins the upload
// thread, and uploads still in flight then end with OperationCanceledError.
class NetworkAccess : public QObject
{
public:
    explicit NetworkAccess(QObject *parent = nullptr);
    ~NetworkAccess() override;

    QNetworkAccessManager &manager() { return *m_manager; }

    // Posts `body` from the upload thread, with a network access manager of
    // its own, and gives what came back; the caller's thread only waits.
    // Qt's HTTP client hands an upload to its own thread 16 KB at a time,
    // with a round trip to the thread that made the request for every piece:
    // made from the main thread, a recording of a few megabytes waits
    // hundreds of times behind whatever the main thread is drawing. The
    // transfer time-out holds for each request sent; with the same-origin
    // redirect policy, 307 and 308 answers within the first request's origin
    // are followed here, and every other answer comes back as it is. Call
    // from the main thread; the task need not end before this object goes.
    QCoro::Task<NetworkResult> postFromUploadThread(QNetworkRequest request, QByteArray body);

private:
    class UploadThread;

    // Started at the first upload.
    UploadThread &uploads();

    QNetworkAccessManager *m_manager;
    std::unique_ptr<UploadThread> m_uploads;
};

// `request` carrying a key or token as a bearer token. Every request with a
// key or token sent through Qt directly is made here, so that none follows a
// redirect to another host: the key would go along with it. Redirects within
// the same scheme, host and port are still followed.
QNetworkRequest authorizedRequest(QNetworkRequest request, const QString &bearerToken);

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
