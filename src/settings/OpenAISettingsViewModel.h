#pragma once

#include "settings/OpenAIKeyCheck.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class KeychainHelper;
class UserDefaults;

// The API key and model page. The key typed in the field is tested with one
// models request and stored in the keyring only when the test succeeds and
// the keyring takes it; the model choice is stored at once. What the page
// says of a key (good, refused, not tested) is said of the key that was
// tested: a field holding another key shows it as not tested.
class OpenAISettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page's owner with the services it uses")

    // The field's text, as typed (spaces included).
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY apiKeyChanged)
    // What is known of the key the field holds (trimmed): the last test's
    // outcome for that very key, Valid for the key last found good (tested,
    // or read from the keyring), otherwise Untested.
    Q_PROPERTY(KeyState keyState READ keyState NOTIFY keyStateChanged)
    // The last test failed or its key could not be kept: the field is
    // drawn as refused.
    Q_PROPERTY(bool keyFailed READ keyFailed NOTIFY keyStateChanged)
    Q_PROPERTY(bool isValidating READ isValidating NOTIFY isValidatingChanged)
    Q_PROPERTY(bool canTest READ canTest NOTIFY canTestChanged)
    // Under the field when the last test failed or its key could not be kept.
    Q_PROPERTY(QString errorText READ errorText NOTIFY keyStateChanged)
    // One row per model: id, labelKey (a text-table key).
    Q_PROPERTY(QVariantList modelOptions READ modelOptions CONSTANT)
    // The stored model id, "gpt-5.4-mini" when none is stored; a stored id
    // that is none of the options selects no option.
    Q_PROPERTY(QString llmModel READ llmModel NOTIFY llmModelChanged)

public:
    enum class KeyState {
        Untested,
        Valid,
        // The service refused the key (401).
        Invalid,
        // The key works but the keyring refused it: nothing was stored.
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

    static inline const QString kModelKey = QStringLiteral("openai_llm_model");
    static inline const QString kDefaultModel = QStringLiteral("gpt-5.4-mini");

    // Key tests go out on `network`, each bounded by `timeout`; `keychain`
    // keeps the key.
    OpenAISettingsViewModel(UserDefaults &defaults, QNetworkAccessManager &network, KeychainHelper &keychain,
                            std::chrono::milliseconds timeout, QObject *parent = nullptr);

    QString apiKey() const { return m_apiKey; }
    void setApiKey(const QString &key);
    KeyState keyState() const;
    bool keyFailed() const;
    bool isValidating() const { return m_isValidating; }
    bool canTest() const { return !m_apiKey.isEmpty() && !m_isValidating; }
    QString errorText() const;

    static QVariantList modelOptions();
    QString llmModel() const;
    Q_INVOKABLE void selectModel(const QString &id);

    // Tests the field's key, trimmed, and stores it when it is good (the
    // test button and Return in the field). Does nothing while a test runs
    // or with an empty field. A test still running
    // when the page goes away completes, and a good key is still stored.
    Q_INVOKABLE void testKey();
    // The same, for whoever wants to await the end of the test.
    QCoro::Task<> runKeyTest();

signals:
    void apiKeyChanged();
    void keyStateChanged();
    void isValidatingChanged();
    void canTestChanged();
    void llmModelChanged();
    // A test ended (whatever its outcome).
    void keyTestFinished();
    // The keyring answered (or failed to) the question the page asks when
    // it opens: the stored key is in the field, or the state says why not.
    void storedKeyRead();

private:
    // What the field's present key turned out to be.
    void setKeyState(KeyState state, const QString &failureText = {});
    // What `key` (trimmed) turned out to be; the page shows it while the
    // field holds that key.
    void judgeKey(const QString &key, KeyState state, const QString &failureText);
    void setValidating(bool validating);

    UserDefaults &m_defaults;
    QNetworkAccessManager &m_network;
    KeychainHelper &m_keychain;
    std::chrono::milliseconds m_timeout;
    QString m_apiKey;
    // The key the last judgement is about, and the judgement.
    QString m_judgedKey;
    KeyState m_keyState = KeyState::Untested;
    // The key last found good; empty while none is.
    QString m_goodKey;
    // The text under the field for the states whose text is not fixed.
    QString m_failureText;
    bool m_isValidating = false;
};
