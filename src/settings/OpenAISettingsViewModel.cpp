/*
 * Holds the key field's text and the last verdict on a key, and derives the shown state from both.
 * m_judgedKey and m_keyState record which key a verdict was about, and m_goodKey holds the last
 * key judged Valid. Setters snapshot the derived values first and emit only what changed. Verdicts
 * come from runKeyTest or, as the page opens, from openWithStoredKey through setKeyState. The
 * model choice lives in UserDefaults.
 */
#include "settings/OpenAISettingsViewModel.h"

#include "core/Localization.h"
#include "integrations/diagnostics/OpenAIKeyChecker.h"
#include "settings/SettingsLog.h"
#include "core/UserDefaults.h"

#include <QPointer>
#include <QVariantMap>

OpenAISettingsViewModel::OpenAISettingsViewModel(UserDefaults &defaults, QNetworkAccessManager &network,
                                                 KeychainHelper &keychain, std::chrono::milliseconds timeout,
                                                 QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_network(network)
    , m_keychain(keychain)
    , m_timeout(timeout)
{
    // Asked once the page is made, so that storedKeyRead() always comes
    // after whoever made the page could listen for it.
    QMetaObject::invokeMethod(
        this, [this] { OpenAIKeyCheck::openWithStoredKey(m_keychain, this, &OpenAISettingsViewModel::setKeyState); },
        Qt::QueuedConnection);
    // The model is not cached, so this relay is all that is needed.
    connect(&m_defaults, &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == kModelKey)
            emit llmModelChanged();
    });
}

void OpenAISettingsViewModel::setApiKey(const QString &key)
{
    if (key == m_apiKey)
        return;
    // canTest and keyState both derive from the field, so they are read before and after the
    // change.
    const bool couldTest = canTest();
    const KeyState stateBefore = keyState();
    m_apiKey = key;
    emit apiKeyChanged();
    if (canTest() != couldTest)
        emit canTestChanged();
    if (keyState() != stateBefore)
        emit keyStateChanged();
}

OpenAISettingsViewModel::KeyState OpenAISettingsViewModel::keyState() const
{
    const QString key = OpenAIKeyChecker::keyFromField(m_apiKey);
    // Typing past a key judged Invalid gives Untested, and going back to the last Valid key gives
    // Valid again without a test.
    if (key == m_judgedKey)
        return m_keyState;
    // The isEmpty check keeps an empty field from counting as the good key while none is known.
    if (!m_goodKey.isEmpty() && key == m_goodKey)
        return KeyState::Valid;
    return KeyState::Untested;
}

bool OpenAISettingsViewModel::keyFailed() const
{
    const KeyState state = keyState();
    return state != KeyState::Untested && state != KeyState::Valid;
}

QString OpenAISettingsViewModel::errorText() const
{
    // Invalid and NotSaved use fixed texts; the other failures show the text saved with their
    // verdict.
    switch (keyState()) {
    case KeyState::Invalid:
        return L(QStringLiteral("api_key_error"));
    case KeyState::NotSaved:
        return OpenAIKeyCheck::notSavedText(L(QStringLiteral("api_key_unlock_retry")));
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

QVariantList OpenAISettingsViewModel::modelOptions()
{
    const auto row = [](const char *id, const char *labelKey) {
        return QVariantMap{{QStringLiteral("id"), QLatin1String(id)}, {QStringLiteral("labelKey"), QLatin1String(labelKey)}};
    };
    return {row("gpt-5.4-nano", "api_model_nano"), row("gpt-5.4-mini", "api_model_mini"),
            row("gpt-5.4", "api_model_full")};
}

QString OpenAISettingsViewModel::llmModel() const
{
    // Any stored text counts, even one the page does not offer.
    return m_defaults.stringValue(kModelKey).value_or(kDefaultModel);
}

void OpenAISettingsViewModel::selectModel(const QString &id)
{
    // An id not among modelOptions is ignored; llmModelChanged comes from the valueChanged relay.
    for (const QVariant &option : modelOptions()) {
        if (option.toMap().value(QStringLiteral("id")).toString() == id) {
            m_defaults.setValue(kModelKey, id);
            qCInfo(lcSettings) << "Agent model set to" << id;
            return;
        }
    }
}

void OpenAISettingsViewModel::testKey()
{
    runKeyTest();
}

QCoro::Task<> OpenAISettingsViewModel::runKeyTest()
{
    if (!canTest())
        co_return;
    const QPointer<OpenAISettingsViewModel> self(this);
    setValidating(true);
    // The field may change while the test runs: the answer is about the key
    // sent.
    const QString key = OpenAIKeyChecker::keyFromField(m_apiKey);
    // A good key is kept even when the page has gone meanwhile.
    QCoro::Task<OpenAIKeyCheck::Result> check =
        OpenAIKeyCheck::checkAndStore(m_network, m_keychain, key, m_timeout, lcSettings);
    const OpenAIKeyCheck::Result result = co_await std::move(check);
    // If the page went meanwhile, checkAndStore has already done the keyring part.
    if (!self)
        co_return;
    // Judged against the key that was sent, so if the field changed since, the verdict shows only
    // when the field holds that key again.
    judgeKey(key, OpenAIKeyCheck::keyStateFor<KeyState>(result.outcome), OpenAIKeyCheck::failureText(result));
    setValidating(false);
    emit keyTestFinished();
}

void OpenAISettingsViewModel::setKeyState(KeyState state, const QString &failureText)
{
    // Used by openWithStoredKey, so the verdict is about whatever the field holds now.
    judgeKey(OpenAIKeyChecker::keyFromField(m_apiKey), state, failureText);
}

void OpenAISettingsViewModel::judgeKey(const QString &key, KeyState state, const QString &failureText)
{
    const KeyState stateBefore = keyState();
    const QString textBefore = m_failureText;
    m_judgedKey = key;
    m_keyState = state;
    m_failureText = failureText;
    if (state == KeyState::Valid)
        m_goodKey = key;
    // A repeat of the same state with a new failure text still emits, since errorText shows that
    // text.
    if (keyState() != stateBefore || m_failureText != textBefore)
        emit keyStateChanged();
}

void OpenAISettingsViewModel::setValidating(bool validating)
{
    if (validating == m_isValidating)
        return;
    const bool couldTest = canTest();
    m_isValidating = validating;
    emit isValidatingChanged();
    if (canTest() != couldTest)
        emit canTestChanged();
}
