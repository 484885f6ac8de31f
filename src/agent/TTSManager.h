#pragma once

#include <QObject>

// The application's one speech output, through which the agent's replies
// are spoken. This is the part the app shell uses: whether it is speaking
// and stopping it at once. Main thread only.
class TTSManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSpeaking READ isSpeaking NOTIFY isSpeakingChanged)
public:
    // Made at first use; lives until the application ends.
    static TTSManager &shared();

    explicit TTSManager(QObject *parent = nullptr);

    bool isSpeaking() const { return m_isSpeaking; }

    // Silences whatever is being spoken, at once, and lets a caller waiting
    // for the end of its speech go on.
    virtual void stop();

signals:
    void isSpeakingChanged();

protected:
    void setSpeaking(bool speaking);

private:
    bool m_isSpeaking = false;
};
