#include "TTSManager.h"

TTSManager &TTSManager::shared()
{
    static TTSManager *manager = new TTSManager;
    return *manager;
}

TTSManager::TTSManager(QObject *parent)
    : QObject(parent)
{
}

void TTSManager::stop()
{
    setSpeaking(false);
}

void TTSManager::setSpeaking(bool speaking)
{
    if (m_isSpeaking == speaking)
        return;
    m_isSpeaking = speaking;
    emit isSpeakingChanged();
}
