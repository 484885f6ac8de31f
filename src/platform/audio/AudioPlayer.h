#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>

// Plays MP3 audio held in memory through the desktop's audio server, one
// clip at a time. Main thread only.
class AudioPlayer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Takes the clip to play next. False, with nothing loaded, when the bytes
    // are not MP3 audio: the media framework would only say so once playing.
    virtual bool load(const QByteArray &mp3) = 0;
    // Starts the loaded clip; finished() follows at its end or on a decoding
    // failure.
    virtual void play() = 0;
    // Stops at once. No finished() for a stopped clip.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

    // Whether `data` holds MPEG audio frames: after an optional ID3v2 tag, a
    // valid frame header followed, where its length says, by another one or
    // by the end of the data.
    static bool looksLikeMp3(const QByteArray &data);

    // Qt Multimedia's player on its default (GStreamer) backend.
    static std::unique_ptr<AudioPlayer> create(QObject *parent = nullptr);

signals:
    void finished();
};
