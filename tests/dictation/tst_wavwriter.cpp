#include "TestRegistry.h"
#include "WavFile.h"
#include "dictation/WavWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TstWavWriter : public QObject
{
    Q_OBJECT

private slots:
    void writesAWholeFile_data()
    {
        QTest::addColumn<int>("buffers");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::newRow("no buffer") << 0 << 1365 << 1 << 16000;
        QTest::newRow("one buffer") << 1 << 1365 << 1 << 16000;
        QTest::newRow("many buffers") << 200 << 1365 << 1 << 16000;
        QTest::newRow("stereo at 48 kHz") << 3 << 4096 << 2 << 48000;
    }

    void writesAWholeFile()
    {
        QFETCH(int, buffers);
        QFETCH(int, frames);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.wav"));

        QVector<qint16> written;
        {
            WavWriter writer;
            QString error;
            QVERIFY2(writer.open(path, rate, channels, &error), qPrintable(error));
            for (int b = 0; b < buffers; ++b) {
                QVector<qint16> buffer(frames * channels);
                for (int i = 0; i < buffer.size(); ++i)
                    buffer[i] = qint16((b * 7919 + i * 31) % 65536 - 32768);
                QVERIFY(writer.write(buffer.constData(), frames));
                written += buffer;
            }
            QVERIFY(writer.close());
        }

        const quint32 dataBytes = quint32(written.size() * 2);
        const WavFile wav = WavFile::read(path);
        QCOMPARE(wav.fileSize, qint64(44 + dataBytes));
        QCOMPARE(wav.riff, QByteArray("RIFF"));
        QCOMPARE(wav.riffSize, 36 + dataBytes);
        QCOMPARE(wav.wave, QByteArray("WAVE"));
        QCOMPARE(wav.fmt, QByteArray("fmt "));
        QCOMPARE(wav.fmtSize, 16u);
        QCOMPARE(wav.format, quint16(1));
        QCOMPARE(wav.channels, quint16(channels));
        QCOMPARE(wav.sampleRate, quint32(rate));
        QCOMPARE(wav.byteRate, quint32(rate * channels * 2));
        QCOMPARE(wav.blockAlign, quint16(channels * 2));
        QCOMPARE(wav.bitsPerSample, quint16(16));
        QCOMPARE(wav.data, QByteArray("data"));
        QCOMPARE(wav.dataSize, dataBytes);
        QCOMPARE(wav.samples, written);
        QCOMPARE(QFile::permissions(path) & 0x0077, QFileDevice::Permissions());
    }

    void cannotCreateFile()
    {
        QTemporaryDir dir;
        WavWriter writer;
        QString error;
        QVERIFY(!writer.open(dir.filePath(QStringLiteral("missing/out.wav")), 16000, 1, &error));
        QVERIFY(!error.isEmpty());
        const qint16 sample = 0;
        QVERIFY(!writer.write(&sample, 1));
    }
};

TARNEL_TEST(TstWavWriter)
#include "tst_wavwriter.moc"
