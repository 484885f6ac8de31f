#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// What the three service connections (Notion, Spotify, Google) share: their
// published connection state and the step that turns an authorisation code
// into tokens. Main thread only.
class OAuthState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(bool isAuthorizing READ isAuthorizing NOTIFY isAuthorizingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    // Exchanges the code of an accepted callback for tokens and settles the
    // state (connected, or an error) itself. It receives the whole callback
    // URL too, so checks that belong with the exchange can read it.
    using CodeExchange = std::function<void(const QString &code, const QUrl &callbackUrl)>;

    void setCodeExchange(CodeExchange exchange);

    bool isConnected() const;
    void setConnected(bool connected);

    // An authorisation was started and its callback has not been settled.
    bool isAuthorizing() const;
    void setAuthorizing(bool authorizing);

    // The last error text for the integrations page; null when there is none.
    QString error() const;
    void setError(const QString &error);

    // The text of a callback that brought no usable code.
    static QString missingCodeMessage();

signals:
    void isConnectedChanged();
    void isAuthorizingChanged();
    void errorChanged();

protected:
    explicit OAuthState(QObject *parent = nullptr);

    // Ends a callback with an error: the authorisation is over.
    void failCallback(const QString &message);
    // Starts the exchange on a later turn of the main loop and returns at
    // once, as the callback's caller expects.
    void startExchange(const QString &code, const QUrl &callbackUrl);

    // The callback rule of the services that only look for a "code": none
    // once connected; the first "code" item is exchanged, and a callback
    // without one fails with missingCodeMessage().
    void handleCodeCallback(const QUrl &url);

private:
    CodeExchange m_exchange;
    bool m_isConnected = false;
    bool m_isAuthorizing = false;
    QString m_error;
};
