#pragma once

#include "skills/Skill.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class KeychainHelper;
class QNetworkAccessManager;

// The state and the work behind the sheet that writes a skill from one
// sentence: the user's description goes to the OpenAI chat-completions
// endpoint inside fixed instructions, and the JSON object the model answers
// becomes a new, unsaved Skill handed to onDone. Failures only show in
// `error`. Each opening of the sheet makes a new object.
//
// Closing does not cancel a running generation: its skill still reaches
// onDone. The owner should therefore keep the object until isGenerating is
// false; an object destroyed earlier drops its generation silently.
class AISkillCreatorViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page's owner with the services it uses")

    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool canGenerate READ canGenerate NOTIFY canGenerateChanged)

public:
    // The generation request gives up after this long without progress.
    static constexpr int requestTimeoutMs = 30000;

    // Receives the generated skill, or none when the user closed the sheet.
    using OnDone = std::function<void(const std::optional<Skill> &)>;
    // Reads the user's OpenAI key; none when no key is stored. Without one
    // the key stored for the application is read, off the main thread.
    using KeyProvider = std::function<std::optional<QString>()>;

    // Asks through `network`; `keychain` holds the key when there is no
    // provider. Both outlive the generator.
    AISkillCreatorViewModel(QNetworkAccessManager &network, KeychainHelper &keychain, OnDone onDone,
                            KeyProvider readKey = {},
                            int timeoutMs = requestTimeoutMs, QObject *parent = nullptr);

    QString description() const { return m_description; }
    void setDescription(const QString &description);
    bool isGenerating() const { return m_isGenerating; }
    QString error() const { return m_error; } // empty: no failure to show
    // The description holds more than spaces and tabs, and nothing is running.
    bool canGenerate() const;

    // The Generate button: clears the error, marks the generation as running
    // and starts generate() without waiting for it.
    Q_INVOKABLE void generateClicked();
    // The close button: hands none to onDone; a running generation goes on.
    Q_INVOKABLE void close();

    QCoro::Task<> generate();

    // The fixed instructions before and after the user's description.
    static QString promptHead();
    static QString promptTail();

signals:
    void descriptionChanged();
    void isGeneratingChanged();
    void errorChanged();
    void canGenerateChanged();

private:
    void setGenerating(bool generating);
    void setError(const QString &error);
    void fail(const QString &error);

    QNetworkAccessManager &m_network;
    OnDone m_onDone;
    KeychainHelper &m_keychain;
    KeyProvider m_readKey;
    int m_timeoutMs;
    QString m_description;
    bool m_isGenerating = false;
    QString m_error;
};
