#pragma once

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QString>

// A unix socket that takes every connection and never says a word, as a
// server that is stuck or restarting does.
class SilentSocket
{
public:
    explicit SilentSocket(QString path)
        : m_path(std::move(path))
    {
    }

    bool listen()
    {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QLocalServer::removeServer(m_path);
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
            while (QLocalSocket *connection = m_server.nextPendingConnection()) {
                connection->setParent(&m_server);
                ++m_connections;
            }
        });
        return m_server.listen(m_path);
    }

    // Connections taken so far (counted as this thread's loop runs).
    int connections() const { return m_connections; }

    void close()
    {
        m_server.close();
        qDeleteAll(m_server.findChildren<QLocalSocket *>());
    }

private:
    QString m_path;
    QLocalServer m_server;
    int m_connections = 0;
};
