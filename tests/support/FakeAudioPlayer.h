#pragma once

#include "platform/audio/AudioPlayer.h"

#include <QByteArrayList>
#include <QMetaObject>

// A player that makes no sound: it takes what the real one takes (MP3 frames
// only), records each clip it plays and ends it when the test says so (or at
// once with `endsAtOnce`).
class FakeAudioPlayer : public AudioPlayer
{
public:
    bool load(const QByteArray &mp3) override
    {
        stop();
        if (!looksLikeMp3(mp3))
            return false;
        m_loaded = mp3;
        return true;
    }

    void play() override
    {
        played.append(m_loaded);
        playing = true;
        if (endsAtOnce)
            QMetaObject::invokeMethod(this, [this] { endClip(); }, Qt::QueuedConnection);
    }

    void stop() override
    {
        if (playing)
            ++stopCount;
        playing = false;
    }

    bool isPlaying() const override { return playing; }

    void endClip()
    {
        if (!playing)
            return;
        playing = false;
        emit finished();
    }

    QByteArrayList played;
    bool playing = false;
    bool endsAtOnce = false;
    int stopCount = 0;

private:
    QByteArray m_loaded;
};
