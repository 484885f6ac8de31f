#include "platform/audio/AudioDevices.h"

#include "platform/PlatformLog.h"

#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>

#include <pulse/pulseaudio.h>

#include <utility>

// Our own connection to the server. Qt's device list does not announce added
// or removed inputs on this system, so the list and its change events come
// from the server directly. The connection is made and the server's callbacks
// run on libpulse's own thread; the list is handed over under a mutex, and
// the first list, a change and the loss of the server are announced on the
// owner's thread.
class AudioDevices::Connection
{
public:
    Connection(AudioDevices *owner, quint64 generation);
    ~Connection();

    // False when the connection could not even be tried.
    bool isStarted() const { return m_started; }

    QList<Input> inputs() const
    {
        QMutexLocker locker(&m_mutex);
        return m_inputs;
    }

private:
    // One reading of the list: the server's default input first, then the
    // inputs themselves.
    struct Listing
    {
        Connection *connection;
        bool announce;
        QByteArray defaultSource;
        QList<Input> inputs;
    };

    static void onContextState(pa_context *context, void *userdata);
    static void onEvent(pa_context *context, pa_subscription_event_type_t type, uint32_t index, void *userdata);
    static void onServerInfo(pa_context *context, const pa_server_info *info, void *userdata);
    static void onSourceInfo(pa_context *context, const pa_source_info *info, int last, void *userdata);

    void startListing(bool announce); // with the loop locked
    void finishListing(Listing *listing, bool ok);

    AudioDevices *m_owner;
    quint64 m_generation;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    bool m_started = false;

    mutable QMutex m_mutex;
    QList<Input> m_inputs;
};

AudioDevices::Connection::Connection(AudioDevices *owner, quint64 generation)
    : m_owner(owner)
    , m_generation(generation)
{
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop)
        return;
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Tarnel");
    if (!m_context || pa_threaded_mainloop_start(m_loop) < 0) {
        if (m_context)
            pa_context_unref(m_context);
        pa_threaded_mainloop_free(m_loop);
        m_context = nullptr;
        m_loop = nullptr;
        return;
    }

    pa_threaded_mainloop_lock(m_loop);
    pa_context_set_state_callback(m_context, &Connection::onContextState, this);
    // Never start a server of our own: with none running there is no device.
    // The answer comes through onContextState.
    m_started = pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    pa_threaded_mainloop_unlock(m_loop);
}

AudioDevices::Connection::~Connection()
{
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void AudioDevices::Connection::onContextState(pa_context *context, void *userdata)
{
    auto *self = static_cast<Connection *>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
        pa_context_set_subscribe_callback(context, &Connection::onEvent, self);
        if (pa_operation *op = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr))
            pa_operation_unref(op);
        self->startListing(false);
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        // The server refused us or went away: the owner starts over.
        AudioDevices *owner = self->m_owner;
        const quint64 generation = self->m_generation;
        QMetaObject::invokeMethod(
            owner, [owner, generation] { owner->onConnectionLost(generation); }, Qt::QueuedConnection);
    }
}

void AudioDevices::Connection::onEvent(pa_context *, pa_subscription_event_type_t type, uint32_t, void *userdata)
{
    // Only the list itself is followed: a device that merely changes (its
    // volume, its state while something records) leaves the list as it is.
    const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SOURCE)
        return;
    if (kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE)
        static_cast<Connection *>(userdata)->startListing(true);
}

void AudioDevices::Connection::startListing(bool announce)
{
    auto *listing = new Listing{this, announce, {}, {}};
    pa_operation *op = pa_context_get_server_info(m_context, &Connection::onServerInfo, listing);
    if (op)
        pa_operation_unref(op);
    else
        finishListing(listing, false);
}

void AudioDevices::Connection::onServerInfo(pa_context *context, const pa_server_info *info, void *userdata)
{
    auto *listing = static_cast<Listing *>(userdata);
    if (info && info->default_source_name)
        listing->defaultSource = info->default_source_name;
    pa_operation *op = pa_context_get_source_info_list(context, &Connection::onSourceInfo, listing);
    if (op)
        pa_operation_unref(op);
    else
        listing->connection->finishListing(listing, false);
}

void AudioDevices::Connection::onSourceInfo(pa_context *, const pa_source_info *info, int last, void *userdata)
{
    auto *listing = static_cast<Listing *>(userdata);
    if (last != 0) {
        listing->connection->finishListing(listing, last > 0);
        return;
    }
    if (!info || info->monitor_of_sink != PA_INVALID_INDEX)
        return;
    Input input;
    input.id = QString::fromUtf8(info->name);
    input.name = QString::fromUtf8(info->description ? info->description : "");
    input.isDefault = listing->defaultSource == info->name;
    listing->inputs.append(input);
}

void AudioDevices::Connection::finishListing(Listing *listing, bool ok)
{
    // A list that could not be read counts as empty.
    if (!ok)
        listing->inputs.clear();
    {
        QMutexLocker locker(&m_mutex);
        m_inputs = std::move(listing->inputs);
    }
    AudioDevices *owner = m_owner;
    if (listing->announce) {
        QMetaObject::invokeMethod(owner, [owner] { emit owner->inputsChanged(); }, Qt::QueuedConnection);
    } else {
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(owner, [owner, generation] { owner->onListed(generation); }, Qt::QueuedConnection);
    }
    delete listing;
}

AudioDevices::AudioDevices(QObject *parent, int reconnectDelayMs, int connectTimeoutMs)
    : QObject(parent)
{
    m_reconnectTimer.setInterval(reconnectDelayMs);
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &AudioDevices::connectToServer);
    m_connectTimer.setInterval(connectTimeoutMs);
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, &AudioDevices::onConnectTimeout);

    connectToServer();
}

AudioDevices::~AudioDevices() = default;

QList<AudioDevices::Input> AudioDevices::inputs() const
{
    return m_connection ? m_connection->inputs() : QList<Input>();
}

void AudioDevices::connectToServer()
{
    m_listed = false;
    m_connection = std::make_unique<Connection>(this, ++m_generation);
    if (!m_connection->isStarted()) {
        m_connection.reset();
        m_reconnectTimer.start();
        return;
    }
    m_connectTimer.start();
}

void AudioDevices::onListed(quint64 generation)
{
    // A connection already gone, or a first list already taken, changes nothing.
    if (!m_connection || generation != m_generation || m_listed)
        return;
    m_listed = true;
    m_connectTimer.stop();
    if (std::exchange(m_reportedSilent, false))
        qCInfo(lcPlatform) << "The audio server answers again";
    emit inputsChanged();
}

void AudioDevices::onConnectionLost(quint64 generation)
{
    // A report from a connection already gone changes nothing.
    if (!m_connection || generation != m_generation)
        return;
    const bool hadList = m_listed;
    dropConnection();
    if (hadList)
        emit inputsChanged();
    m_reconnectTimer.start();
}

void AudioDevices::onConnectTimeout()
{
    if (!m_connection || m_listed)
        return;
    // Said once until the server answers again: the tries go on every few
    // seconds, for as long as it stays silent.
    if (!std::exchange(m_reportedSilent, true))
        qCWarning(lcPlatform) << "The audio server does not answer; no microphone is listed until it does";
    dropConnection();
    m_reconnectTimer.start();
}

void AudioDevices::dropConnection()
{
    m_connectTimer.stop();
    m_connection.reset();
    m_listed = false;
}
