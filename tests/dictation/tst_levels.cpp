/*
 * Tests how loudness becomes a panel level and when voice counts as an interruption.
 * AudioLevel::fromRms maps an RMS value linearly in decibels, from -60 dBFS at 0 to 0 dBFS at 1,
 * clamped at both ends. AudioLevel::ofPcm16 takes a level from interleaved 16-bit frames using
 * only the first channel, and gives no level for an empty buffer. VoiceInterruptCounter is fed one
 * level per buffer and answers true only after a run of loud ones.
 */
#include "dictation/AudioLevel.h"
#include "TestRegistry.h"
#include "dictation/VoiceInterruptCounter.h"

#include <QTest>
#include <QVector>

#include <cmath>
#include <limits>

class TstLevels : public QObject
{
    Q_OBJECT

private slots:
    void levelOfRms_data()
    {
        QTest::addColumn<float>("rms");
        QTest::addColumn<float>("level");
        QTest::newRow("silence") << 0.0f << 0.0f;
        QTest::newRow("-60 dBFS is the floor") << 0.001f << 0.0f;
        QTest::newRow("below the floor") << 0.0001f << 0.0f;
        // 10^(-30/20) is 0.0316228, and (-30 + 60) / 60 gives 0.5.
        QTest::newRow("-30 dBFS is half way") << 0.0316228f << 0.5f;
        QTest::newRow("full scale") << 1.0f << 1.0f;
        QTest::newRow("above full scale") << 4.0f << 1.0f;
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << 0.0f;
        // Infinity clamps to full scale, while NaN falls to the floor.
        QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << 1.0f;
    }

    void levelOfRms()
    {
        QFETCH(float, rms);
        QFETCH(float, level);
        const float actual = AudioLevel::fromRms(rms);
        QVERIFY2(std::abs(actual - level) < 1e-4f, qPrintable(QString::number(actual)));
    }

    void levelOfBuffer_data()
    {
        QTest::addColumn<QVector<qint16>>("samples");
        QTest::addColumn<int>("channels");
        QTest::addColumn<float>("level"); // -1: no level
        QTest::newRow("empty buffer") << QVector<qint16>{} << 1 << -1.0f;
        QTest::newRow("zeros") << QVector<qint16>(1365, 0) << 1 << 0.0f;
        // -32768 is full scale, so its RMS is 1 and its level is 1.
        QTest::newRow("constant full scale") << QVector<qint16>(1365, -32768) << 1 << 1.0f;
        // A square wave of amplitude 1024/32768 has that RMS: 20 log10(1/32) = -30.1 dBFS.
        QVector<qint16> square;
        for (int i = 0; i < 1000; ++i)
            square << qint16(i % 2 ? 1024 : -1024);
        // 20 log10(1/32) is about -30.1 dB, so (-30.1 + 60) / 60 gives a level of about 0.498.
        QTest::newRow("-30 dBFS") << square << 1 << float((20 * std::log10(1024.0 / 32768) + 60) / 60);
        // Only the first channel counts: loud left, silent right, and the reverse.
        QVector<qint16> loudLeft, loudRight;
        for (int i = 0; i < 100; ++i) {
            loudLeft << -32768 << 0;
            loudRight << 0 << -32768;
        }
        QTest::newRow("stereo, first channel loud") << loudLeft << 2 << 1.0f;
        QTest::newRow("stereo, first channel silent") << loudRight << 2 << 0.0f;
    }

    void levelOfBuffer()
    {
        QFETCH(QVector<qint16>, samples);
        QFETCH(int, channels);
        QFETCH(float, level);
        // The count passed is frames, not samples: the 200 stereo samples make 100 frames.
        const std::optional<float> actual = AudioLevel::ofPcm16(samples.constData(), samples.size() / channels, channels);
        if (level < 0) {
            QVERIFY(!actual);
            return;
        }
        QVERIFY(actual);
        QVERIFY2(std::abs(*actual - level) < 1e-4f, qPrintable(QString::number(*actual)));
    }

    void voiceNeedsLoudBuffersInARow_data()
    {
        QTest::addColumn<QVector<float>>("levels");
        QTest::addColumn<QVector<int>>("calls"); // indexes of the buffers that call
        // A buffer counts as loud only above the 0.03 threshold, so edge breaks a run just as
        // quiet does.
        const float loud = 0.5f, quiet = 0.01f, edge = 0.03f;
        QTest::newRow("two loud, a quiet one, two loud") << QVector<float>{loud, loud, quiet, loud, loud} << QVector<int>{};
        // A call comes on the third loud buffer in a row, and the run then starts over, so six
        // loud buffers call at indexes 2 and 5.
        QTest::newRow("five loud") << QVector<float>(5, loud) << QVector<int>{2};
        QTest::newRow("six loud") << QVector<float>(6, loud) << QVector<int>{2, 5};
        // The edge at index 2 resets the run, so the next three loud buffers call at index 5.
        QTest::newRow("the threshold itself is quiet") << QVector<float>{loud, loud, edge, loud, loud, loud}
                                                      << QVector<int>{5};
    }

    void voiceNeedsLoudBuffersInARow()
    {
        QFETCH(QVector<float>, levels);
        QFETCH(QVector<int>, calls);
        VoiceInterruptCounter counter(0.03f);
        QVector<int> actual;
        for (int i = 0; i < levels.size(); ++i) {
            if (counter.addLevel(levels[i]))
                actual << i;
        }
        QCOMPARE(actual, calls);
    }
};

TARNEL_TEST(TstLevels)
#include "tst_levels.moc"
