#include "platform/network/NetworkAccess.h"

#include <QFuture>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QThread>

#include <QCoro/QCoroFuture>

namespace {

// Hands one result from the upload thread to the waiting caller; a result
// there is in any case, or the caller's future would end without one.
class Delivery
{
public:
    Delivery() { m_promise.start(); }

    ~Delivery()
    {
        if (!m_delivered) {
            NetworkResult canceled;
            canceled.error = QNetworkReply::OperationCanceledError;
            canceled.errorString = QStringLiteral("Operation canceled");
            deliver(std::move(canceled));
        }
    }

    QFuture<NetworkResult> future() { return m_promise.future(); }

    void deliver(NetworkResult result)
    {
        m_delivered = true;
        m_promise.addResult(std::move(result));
        m_promise.finish();
    }

private:
    QPromise<NetworkResult> m_promise;
    bool m_delivered = false;
};

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

// As many hops as Qt itself allows.
constexpr int maximumRedirects = 50;

} // namespace

// Runs the uploads: an event loop that does nothing else, and a manager made,
// used and deleted in it.
class NetworkAccess::UploadThread : public QThread
{
public:
    UploadThread()
    {
        setObjectName(QStringLiteral("tarnel upload"));
        m_context->moveToThread(this);
    }

    // Where work for this thread is queued.
    QObject *context() const { return m_context; }

    // Only from this thread.
    QNetworkAccessManager &manager()
    {
        if (!m_manager)
            m_manager = std::make_unique<QNetworkAccessManager>();
        return *m_manager;
    }

    // One hop of an upload, on this thread.
    void postHop(QNetworkRequest request, QByteArray body, QUrl origin, bool follow, int hopsLeft,
                 std::shared_ptr<Delivery> delivery);

protected:
    void run() override
    {
        exec();
        // What is still in flight ends here, and its caller hears so.
        if (m_manager) {
            for (QNetworkReply *reply : m_manager->findChildren<QNetworkReply *>())
                reply->abort();
            m_manager.reset();
        }
        delete m_context;
        m_context = nullptr;
    }

private:
    QObject *m_context = new QObject;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

// Redirects are followed here rather than by Qt: Qt 6.4 sometimes sends a
// POST twice when a fast server answers it with a 307 and then fails the
// redirected request. Only 307 and 308 (which keep the method and the body)
// are followed, and only within the first request's scheme, host and port
// when it asks for the same-origin policy; any other answer goes back to the
// caller as it came.
void NetworkAccess::UploadThread::postHop(QNetworkRequest request, QByteArray body, QUrl origin, bool follow,
                                          int hopsLeft, std::shared_ptr<Delivery> delivery)
{
    QNetworkRequest hop = request;
    hop.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = manager().post(hop, body);
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [this, reply, request = std::move(request), body = std::move(body), origin, follow, hopsLeft,
                      delivery]() mutable {
                         reply->deleteLater();
                         const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                         if (follow && hopsLeft > 0 && reply->error() == QNetworkReply::NoError
                             && (status.toInt() == 307 || status.toInt() == 308)) {
                             const QUrl target = request.url().resolved(
                                 QUrl::fromEncoded(reply->rawHeader("Location")));
                             if (target.isValid() && sameOrigin(target, origin)) {
                                 request.setUrl(target);
                                 postHop(std::move(request), std::move(body), origin, follow, hopsLeft - 1,
                                         std::move(delivery));
                                 return;
                             }
                         }
                         NetworkResult result;
                         result.status = status;
                         result.error = reply->error();
                         result.errorString = reply->errorString();
                         if (reply->isOpen()) // not after a time-out or an abort
                             result.body = reply->readAll();
                         delivery->deliver(std::move(result));
                     });
}

NetworkAccess::NetworkAccess(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
}

NetworkAccess::~NetworkAccess()
{
    if (m_uploads) {
        m_uploads->quit();
        m_uploads->wait();
    }
}

NetworkAccess::UploadThread &NetworkAccess::uploads()
{
    if (!m_uploads) {
        m_uploads = std::make_unique<UploadThread>();
        m_uploads->start();
    }
    return *m_uploads;
}

QCoro::Task<NetworkResult> NetworkAccess::postFromUploadThread(QNetworkRequest request, QByteArray body)
{
    Q_ASSERT(QThread::currentThread() == thread());
    auto delivery = std::make_shared<Delivery>();
    const QFuture<NetworkResult> future = delivery->future();
    UploadThread *uploads = &this->uploads();
    const bool follow = request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt()
        == QNetworkRequest::SameOriginRedirectPolicy;
    QMetaObject::invokeMethod(
        uploads->context(),
        [uploads, request = std::move(request), body = std::move(body), follow, delivery]() mutable {
            const QUrl origin = request.url();
            uploads->postHop(std::move(request), std::move(body), origin, follow, maximumRedirects,
                             std::move(delivery));
        },
        Qt::QueuedConnection);
    delivery.reset();
    NetworkResult result = co_await future;
    co_return result;
}

QNetworkRequest authorizedRequest(QNetworkRequest request, const QString &bearerToken)
{
    request.setRawHeader("Authorization", "Bearer " + bearerToken.toUtf8());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}
