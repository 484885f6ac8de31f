#include "onboarding/TutorialModels.h"

#include <QQmlEngine>
#include <QQuickItem>

TutorialModels::TutorialModels(Launcher &launcher, QNetworkAccessManager &network, QObject *parent)
    : QObject(parent)
    , m_launcher(launcher)
    , m_network(network)
{
    // Its owner keeps it; the script engine never collects it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

TutorialModel *TutorialModels::make(QQuickItem *item)
{
    auto *model = new TutorialModel(m_launcher, m_network, item);
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}
