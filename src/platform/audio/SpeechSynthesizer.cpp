#include "platform/audio/SpeechSynthesizer.h"

#include <QDeadlineTimer>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QTextToSpeech>
#include <QThread>
#include <QVoice>

#include <optional>

Q_LOGGING_CATEGORY(lcSpeech, "tarnel.speech", QtInfoMsg)

namespace {

// Lives on the engine's thread and drives the engine there. Utterances carry
// an id so that the end of one that was cut off is never taken for the end
// of the next.
class SpeechdWorker : public QObject
{
    Q_OBJECT
public:
    void start()
    {
        m_engine = new QTextToSpeech(QStringLiteral("speechd"), this);
        m_failed = m_engine->state() == QTextToSpeech::Error;
        QList<SpeechVoice> voices;
        if (m_failed) {
            qCWarning(lcSpeech) << "speech engine unavailable:" << m_engine->errorString();
        } else {
            // Before any locale is chosen the engine lists every voice.
            const QList<QVoice> all = m_engine->availableVoices();
            voices.reserve(all.size());
            for (const QVoice &voice : all)
                voices.append({voice.name(), voice.locale().bcp47Name()});
            connect(m_engine, &QTextToSpeech::stateChanged, this, &SpeechdWorker::onStateChanged);
            qCInfo(lcSpeech) << "speech engine ready," << voices.size() << "voices";
        }
        emit started(voices);
    }

    void speak(quint64 id, const SpeechSynthesizer::Utterance &utterance)
    {
        if (m_failed) {
            emit ended(id);
            return;
        }
        m_pending = Pending{id, utterance};
        // The engine reports the cancelled utterance's end later; the next
        // one starts only after that, so the two ends cannot be confused.
        if (m_current && m_engine->state() == QTextToSpeech::Speaking) {
            m_current = 0;
            m_engine->stop(QTextToSpeech::BoundaryHint::Immediate);
            return;
        }
        sayPending();
    }

    void stop()
    {
        m_pending.reset();
        if (!m_engine || m_failed)
            return;
        m_current = 0;
        m_engine->stop(QTextToSpeech::BoundaryHint::Immediate);
    }

signals:
    void started(const QList<SpeechVoice> &voices);
    void ended(quint64 id);

private:
    struct Pending
    {
        quint64 id;
        SpeechSynthesizer::Utterance utterance;
    };

    void onStateChanged(QTextToSpeech::State state)
    {
        if (state == QTextToSpeech::Speaking)
            return;
        if (m_current) {
            const quint64 id = std::exchange(m_current, 0);
            emit ended(id);
        }
        if (state == QTextToSpeech::Error && m_pending) {
            const quint64 id = m_pending->id;
            m_pending.reset();
            emit ended(id);
            return;
        }
        if (m_pending)
            sayPending();
    }

    void sayPending()
    {
        const Pending pending = *std::exchange(m_pending, std::nullopt);
        const SpeechSynthesizer::Utterance &utterance = pending.utterance;
        const QLocale locale(utterance.language);
        m_engine->setLocale(locale);
        if (!utterance.voiceName.isEmpty()) {
            for (const QVoice &voice : m_engine->availableVoices()) {
                if (voice.name() == utterance.voiceName) {
                    m_engine->setVoice(voice);
                    break;
                }
            }
        }
        m_engine->setRate(qBound(-1.0, utterance.rate, 1.0));
        m_engine->setPitch(0.0);
        m_engine->setVolume(1.0);
        m_current = pending.id;
        m_engine->say(utterance.text);
        if (m_engine->state() == QTextToSpeech::Error)
            emit ended(std::exchange(m_current, 0));
    }

    QTextToSpeech *m_engine = nullptr;
    bool m_failed = false;
    quint64 m_current = 0;
    std::optional<Pending> m_pending;
};

class SpeechdSynthesizer final : public SpeechSynthesizer
{
public:
    // How long going away waits for the engine's thread. An engine between
    // two calls ends at once; one still waiting on a speech server that took
    // the connection and never answers would hold the quit for good.
    static constexpr int kThreadEndWaitMs = 1000;

    explicit SpeechdSynthesizer(QObject *parent)
        : SpeechSynthesizer(parent)
        , m_thread(new QThread)
    {
        m_thread->setObjectName(QStringLiteral("tarnel-speech"));
        m_worker = new SpeechdWorker;
        m_worker->moveToThread(m_thread);
        connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        connect(m_worker, &SpeechdWorker::started, this, [this](const QList<SpeechVoice> &voices) {
            m_voices = voices;
            m_ready = true;
            emit ready();
        });
        connect(m_worker, &SpeechdWorker::ended, this, [this](quint64 id) {
            if (id == m_current) {
                m_current = 0;
                emit utteranceEnded();
            }
        });
        m_thread->start();
        QMetaObject::invokeMethod(m_worker, &SpeechdWorker::start, Qt::QueuedConnection);
    }

    ~SpeechdSynthesizer() override
    {
        m_thread->quit();
        if (m_thread->wait(QDeadlineTimer(kThreadEndWaitMs))) {
            delete m_thread;
            return;
        }
        // The thread is left behind: it ends by itself if the server ever
        // answers, and its worker with it; nothing of it calls this object,
        // whose connections go with it. A running thread must not be
        // destroyed, so it deletes itself once it has finished.
        qCWarning(lcSpeech) << "The speech engine does not answer; it is left behind";
        connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    }

    QList<SpeechVoice> voices() const override { return m_voices; }
    bool isReady() const override { return m_ready; }

    void speak(const Utterance &utterance) override
    {
        const quint64 id = ++m_lastId;
        m_current = id;
        QMetaObject::invokeMethod(m_worker, [worker = m_worker, id, utterance] { worker->speak(id, utterance); },
                                  Qt::QueuedConnection);
    }

    void stop() override
    {
        m_current = 0;
        QMetaObject::invokeMethod(m_worker, &SpeechdWorker::stop, Qt::QueuedConnection);
    }

private:
    QThread *m_thread; // owned, unless it had to be left behind
    SpeechdWorker *m_worker;
    QList<SpeechVoice> m_voices;
    bool m_ready = false;
    quint64 m_lastId = 0;
    quint64 m_current = 0;
};

} // namespace

std::unique_ptr<SpeechSynthesizer> SpeechSynthesizer::create(QObject *parent)
{
    return std::make_unique<SpeechdSynthesizer>(parent);
}

#include "SpeechSynthesizer.moc"
