#include "platform/audio/AudioPlayer.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QLoggingCategory>
#include <QMediaPlayer>
#include <QUrl>

#include <optional>

Q_LOGGING_CATEGORY(lcAudioPlayer, "tarnel.audio", QtInfoMsg)

namespace {

// The length in bytes of the MPEG audio frame whose header starts at
// `offset`, or none when there is no valid header there.
std::optional<qsizetype> frameLength(const QByteArray &data, qsizetype offset)
{
    if (offset + 4 > data.size())
        return std::nullopt;
    const auto byte = [&](qsizetype i) { return static_cast<quint8>(data[offset + i]); };
    if (byte(0) != 0xFF || (byte(1) & 0xE0) != 0xE0)
        return std::nullopt;
    const int version = (byte(1) >> 3) & 0x3; // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = (byte(1) >> 1) & 0x3;   // 0: reserved, 1: III, 2: II, 3: I
    const int bitrateIndex = byte(2) >> 4;
    const int rateIndex = (byte(2) >> 2) & 0x3;
    const int padding = (byte(2) >> 1) & 0x1;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;

    static constexpr int bitratesV1[3][16] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}, // layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},    // layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},     // layer III
    };
    static constexpr int bitratesV2[2][16] = {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}, // layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},      // layers II, III
    };
    static constexpr int rates[3] = {44100, 48000, 32000};

    const bool mpeg1 = version == 3;
    const int layerNumber = 4 - layer; // 1, 2 or 3
    const int kbps = mpeg1 ? bitratesV1[layerNumber - 1][bitrateIndex]
                           : bitratesV2[layerNumber == 1 ? 0 : 1][bitrateIndex];
    const int rate = rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    if (layerNumber == 1)
        return (12 * kbps * 1000 / rate + padding) * 4;
    const int samplesFactor = (layerNumber == 3 && !mpeg1) ? 72 : 144;
    return qsizetype(samplesFactor * kbps * 1000 / rate + padding);
}

class MultimediaPlayer final : public AudioPlayer
{
public:
    explicit MultimediaPlayer(QObject *parent)
        : AudioPlayer(parent)
    {
        m_player.setAudioOutput(&m_output);
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
                finish();
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &text) {
            qCWarning(lcAudioPlayer) << "playback failed:" << text;
            finish();
        });
    }

    // Qt 6.4's GStreamer player, destroyed with a clip still set, removes
    // the clip's decoder from within its own destructor and reads its freed
    // state. The clip goes first, while the player is whole.
    ~MultimediaPlayer() override { stop(); }

    bool load(const QByteArray &mp3) override
    {
        stop();
        if (!looksLikeMp3(mp3))
            return false;
        // The player reads the clip from a buffer of its own.
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(mp3);
        buffer->open(QIODevice::ReadOnly);
        m_player.setSourceDevice(buffer.get(), QUrl(QStringLiteral("speech.mp3")));
        m_buffer = std::move(buffer);
        return true;
    }

    void play() override
    {
        if (!m_buffer)
            return;
        m_playing = true;
        m_player.play();
    }

    void stop() override
    {
        m_playing = false;
        m_player.stop();
        m_player.setSourceDevice(nullptr);
        m_buffer.reset();
    }

    bool isPlaying() const override { return m_playing; }

private:
    void finish()
    {
        if (!m_playing)
            return;
        m_playing = false;
        emit finished();
    }

    QMediaPlayer m_player;
    QAudioOutput m_output;
    std::unique_ptr<QBuffer> m_buffer;
    bool m_playing = false;
};

} // namespace

bool AudioPlayer::looksLikeMp3(const QByteArray &data)
{
    qsizetype offset = 0;
    // An ID3v2 tag: "ID3", version, flags, then its size in four 7-bit bytes.
    if (data.startsWith("ID3") && data.size() >= 10) {
        qsizetype size = 0;
        for (int i = 6; i < 10; ++i)
            size = (size << 7) | (static_cast<quint8>(data[i]) & 0x7F);
        const bool footer = static_cast<quint8>(data[5]) & 0x10;
        offset = 10 + size + (footer ? 10 : 0);
    }
    const std::optional<qsizetype> first = frameLength(data, offset);
    if (!first)
        return false;
    const qsizetype next = offset + *first;
    return next == data.size() || frameLength(data, next).has_value();
}

std::unique_ptr<AudioPlayer> AudioPlayer::create(QObject *parent)
{
    return std::make_unique<MultimediaPlayer>(parent);
}
