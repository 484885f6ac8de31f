#include "onboarding/TutorialModels.h"

#include <QQmlEngine>
#include <QQuickItem>

TutorialModels::TutorialModels(Launcher &launcher, QNetworkAccessManager &network, KeychainHelper &keychain,
                               QObject *parent)
    : QObject(parent)
    , m_launcher(launcher)
    , m_network(network)
    , m_keychain(keychain)
{
    // Its owner keeps it; the script engine never collects it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

TutorialModel *TutorialModels::make(QQuickItem *item)
{
    auto *model = new TutorialModel(m_launcher, m_network, m_keychain, item);
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}
