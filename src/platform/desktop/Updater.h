#pragma once

#include <QObject>
#include <QUrl>

// Tarnel's update facility. Tarnel never downloads or runs code: checking
// for updates opens the product's download page in the browser, where the
// user gets a new version through their usual channel.
class Updater : public QObject
{
    Q_OBJECT
public:
    explicit Updater(const QUrl &downloadPage, QObject *parent = nullptr);

    // Starts the facility. Nothing runs in the background: a check happens
    // only when the user asks for one.
    void start();
    bool isStarted() const;

    // Opens the download page with the desktop's URL handler.
    void checkForUpdates();

private:
    QUrl m_downloadPage;
    bool m_started = false;
};
