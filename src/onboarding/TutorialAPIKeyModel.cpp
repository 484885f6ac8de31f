#include "onboarding/TutorialAPIKeyModel.h"

#include "core/Localization.h"
#include "onboarding/OnboardingLog.h"
#include "settings/OpenAIKeyCheck.h"
#include "integrations/diagnostics/OpenAIKeyChecker.h"

#include <QPointer>

TutorialAPIKeyModel::TutorialAPIKeyModel(QNetworkAccessManager &network, KeychainHelper &keychain,
                                         std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_keychain(keychain)
    , m_timeout(timeout)
{
    // Asked once the page is made, so that storedKeyRead() always comes
    // after whoever made the page could listen for it.
    QMetaObject::invokeMethod(
        this, [this] { OpenAIKeyCheck::openWithStoredKey(m_keychain, this, &TutorialAPIKeyModel::setKeyState); },
        Qt::QueuedConnection);
}

void TutorialAPIKeyModel::setApiKey(const QString &key)
{
    if (key == m_apiKey)
        return;
    const bool couldPress = canPress();
    m_apiKey = key;
    emit apiKeyChanged();
    if (canPress() != couldPress)
        emit canPressChanged();
}

QString TutorialAPIKeyModel::buttonKey() const
{
    return m_keyState == KeyState::Valid ? QStringLiteral("tuto_next") : QStringLiteral("tuto_1_3_btn");
}

QString TutorialAPIKeyModel::errorText() const
{
    switch (m_keyState) {
    case KeyState::Invalid:
        return L(QStringLiteral("tuto_1_3_error"));
    case KeyState::NotSaved:
        return OpenAIKeyCheck::notSavedText(L(QStringLiteral("tuto_key_unlock_retry")));
    case KeyState::Unreachable:
    case KeyState::ServiceError:
    case KeyState::KeyringFailed:
        return m_failureText;
    case KeyState::Untested:
    case KeyState::Valid:
        break;
    }
    return {};
}

void TutorialAPIKeyModel::press()
{
    runPress();
}

QCoro::Task<> TutorialAPIKeyModel::runPress()
{
    if (m_keyState == KeyState::Valid) {
        // The field's present text is neither tested nor stored.
        emit next();
        co_return;
    }
    if (!canPress())
        co_return;
    setValidating(true);
    const QString key = OpenAIKeyChecker::keyFromField(m_apiKey);
    if (!key.startsWith(kKeyPrefix)) {
        setKeyState(KeyState::Invalid);
        setValidating(false);
        emit keyTestFinished();
        co_return;
    }
    const QPointer<TutorialAPIKeyModel> self(this);
    // A good key is kept even when the page has gone meanwhile.
    QCoro::Task<OpenAIKeyCheck::Result> check =
        OpenAIKeyCheck::checkAndStore(m_network, m_keychain, key, m_timeout, lcOnboarding);
    const OpenAIKeyCheck::Result result = co_await std::move(check);
    if (!self)
        co_return;
    setKeyState(OpenAIKeyCheck::keyStateFor<KeyState>(result.outcome), OpenAIKeyCheck::failureText(result));
    setValidating(false);
    emit keyTestFinished();
}

void TutorialAPIKeyModel::setKeyState(KeyState state, const QString &failureText)
{
    if (state == m_keyState && failureText == m_failureText)
        return;
    m_keyState = state;
    m_failureText = failureText;
    emit keyStateChanged();
}

void TutorialAPIKeyModel::setValidating(bool validating)
{
    if (validating == m_isValidating)
        return;
    const bool couldPress = canPress();
    m_isValidating = validating;
    emit isValidatingChanged();
    if (canPress() != couldPress)
        emit canPressChanged();
}
