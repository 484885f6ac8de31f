#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class KeychainHelper;
class QNetworkAccessManager;

// The tutorial's key page: the user pastes the OpenAI key made on the page
// before; a key that starts with the provider's prefix is tested with one
// models request and, when good, kept in the keyring. After a passed test,
// or when a key is stored already, the button moves the tutorial on.
class TutorialAPIKeyModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the tutorial's model with the network access and the keychain it uses")

    // The field's text, as typed.
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY apiKeyChanged)
    Q_PROPERTY(KeyState keyState READ keyState NOTIFY keyStateChanged)
    // The last test failed or its key could not be kept: the field is
    // drawn as refused.
    Q_PROPERTY(bool keyFailed READ keyFailed NOTIFY keyStateChanged)
    Q_PROPERTY(bool isValidating READ isValidating NOTIFY isValidatingChanged)
    // The button can be pressed (and is drawn in the accent colour).
    Q_PROPERTY(bool canPress READ canPress NOTIFY canPressChanged)
    // The button's text-table key: "Next" once the key is good.
    Q_PROPERTY(QString buttonKey READ buttonKey NOTIFY keyStateChanged)
    // Under the field when the last test failed or its key could not be kept.
    Q_PROPERTY(QString errorText READ errorText NOTIFY keyStateChanged)
    Q_PROPERTY(QString placeholder READ placeholder CONSTANT)

public:
    enum class KeyState {
        Untested,
        Valid,
        // No prefix, or the service refused the key (401).
        Invalid,
        // The key works but the keyring refused it: nothing was kept.
        NotSaved,
        // No answer from the service: the stored key stays as it was.
        Unreachable,
        // The service answered with an error that says nothing of the key.
        ServiceError,
        // The keyring did not hand out the stored key when the page opened
        // (locked, refusing, or not answering).
        KeyringFailed,
    };
    Q_ENUM(KeyState)

    // The provider's secret keys start with it.
    static inline const QString kKeyPrefix = QStringLiteral("sk-");

    // Tests go out on `network`, each bounded by `timeout`; `keychain` keeps
    // the key.
    TutorialAPIKeyModel(QNetworkAccessManager &network, KeychainHelper &keychain, std::chrono::milliseconds timeout,
                        QObject *parent = nullptr);

    QString apiKey() const { return m_apiKey; }
    // Changes only the text: a shown result stays until the next test.
    void setApiKey(const QString &key);
    KeyState keyState() const { return m_keyState; }
    bool keyFailed() const { return m_keyState != KeyState::Untested && m_keyState != KeyState::Valid; }
    bool isValidating() const { return m_isValidating; }
    bool canPress() const { return !m_apiKey.isEmpty() && !m_isValidating; }
    QString buttonKey() const;
    QString errorText() const;
    static QString placeholder() { return kKeyPrefix + QStringLiteral("..."); }

    // The button: next() once the key is good; otherwise tests the field's
    // key, trimmed. A test still running when the page goes away completes,
    // and a good key is still kept.
    Q_INVOKABLE void press();
    // The same, for whoever wants to await the end of a test.
    QCoro::Task<> runPress();

signals:
    void apiKeyChanged();
    void keyStateChanged();
    void isValidatingChanged();
    void canPressChanged();
    // The key is good: the tutorial goes to its next page.
    void next();
    // A test ended (whatever its outcome).
    void keyTestFinished();
    // The keyring answered (or failed to) the question the page asks when
    // it opens: the stored key is in the field, or the state says why not.
    void storedKeyRead();

private:
    void setKeyState(KeyState state, const QString &failureText = {});
    void setValidating(bool validating);

    QNetworkAccessManager &m_network;
    KeychainHelper &m_keychain;
    std::chrono::milliseconds m_timeout;
    QString m_apiKey;
    KeyState m_keyState = KeyState::Untested;
    // The text under the field for the states whose text is not fixed.
    QString m_failureText;
    bool m_isValidating = false;
};
