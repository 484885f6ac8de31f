#pragma once

#include "onboarding/TutorialModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class KeychainHelper;
class Launcher;
class QNetworkAccessManager;
class QQuickItem;

// Makes a tutorial's model each time one is shown, over the launcher that
// opens its links, the network access its key page tests keys on and the
// keychain it keeps the key in: the tutorial window's, and each one the
// about page opens again. All three outlive the maker and what it made.
class TutorialModels : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the windows' owner over the application's launcher")

public:
    TutorialModels(Launcher &launcher, QNetworkAccessManager &network, KeychainHelper &keychain,
                   QObject *parent = nullptr);

    // A new model, a child of `item` that goes with it.
    Q_INVOKABLE TutorialModel *make(QQuickItem *item);

private:
    Launcher &m_launcher;
    QNetworkAccessManager &m_network;
    KeychainHelper &m_keychain;
};
