/*
 * Writes WAV files with WavWriter and reads them back with WavFile, which exposes each header
 * field and the samples, to check the header and data are exact for mono and stereo. A failed open
 * is checked to fail later writes too. Kept files are then damaged in turn to pin down what
 * readableDataBytes accepts as it is and what completeHeader can repair.
 */
#include "TestRegistry.h"
#include "WavFile.h"
#include "dictation/WavWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QVector>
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
        // No buffer gives a 44-byte file with a data size of 0.
        QTest::newRow("no buffer") << 0 << 1365 << 1 << 16000;
        QTest::newRow("one buffer") << 1 << 1365 << 1 << 16000;
        QTest::newRow("many buffers") << 200 << 1365 << 1 << 16000;
        // Buffers are counted in frames, so each stereo buffer here holds 4096 × 2 = 8192 samples.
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
                // The count passed is frames, not samples.
                QVERIFY(writer.write(buffer.constData(), frames));
                written += buffer;
            }
            QVERIFY(writer.close());
        }

        const quint32 dataBytes = quint32(written.size() * 2);
        const WavFile wav = WavFile::read(path);
        // One mono buffer of 1365 samples gives 2730 data bytes, a file of 2774 bytes and a RIFF
        // size of 2766, the RIFF size leaving out the first 8 bytes.
        QCOMPARE(wav.fileSize, qint64(44 + dataBytes));
        QCOMPARE(wav.riff, QByteArray("RIFF"));
        QCOMPARE(wav.riffSize, 36 + dataBytes);
        QCOMPARE(wav.wave, QByteArray("WAVE"));
        QCOMPARE(wav.fmt, QByteArray("fmt "));
        QCOMPARE(wav.fmtSize, 16u);
        QCOMPARE(wav.format, quint16(1));
        QCOMPARE(wav.channels, quint16(channels));
        QCOMPARE(wav.sampleRate, quint32(rate));
        // For the stereo row: 48000 × 2 × 2 = 192000 bytes a second, and a block of 4 bytes.
        QCOMPARE(wav.byteRate, quint32(rate * channels * 2));
        QCOMPARE(wav.blockAlign, quint16(channels * 2));
        QCOMPARE(wav.bitsPerSample, quint16(16));
        QCOMPARE(wav.data, QByteArray("data"));
        QCOMPARE(wav.dataSize, dataBytes);
        QCOMPARE(wav.samples, written);
        // The mask covers the group and other bits, so only the owner may read or write the
        // recording.
        QCOMPARE(QFile::permissions(path) & 0x0077, QFileDevice::Permissions());
    }

    void cannotCreateFile()
    {
        QTemporaryDir dir;
        WavWriter writer;
        QString error;
        // The parent folder does not exist, so the open fails with an error text, and a write
        // after it must fail too.
        QVERIFY(!writer.open(dir.filePath(QStringLiteral("missing/out.wav")), 16000, 1, &error));
        QVERIFY(!error.isEmpty());
        const qint16 sample = 0;
        QVERIFY(!writer.write(&sample, 1));
    }

    // A kept file is sent only when it is a whole recording; a recording
    // whose process ended before close() has its header completed from its
    // length, cut to whole frames.
    void readableOrCompleted_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<qint64>("readable");  // -1: not readable as it is
        QTest::addColumn<qint64>("completed"); // -1: cannot be completed
        // 3200 mono samples of two bytes each make the 6400 data bytes.
        QTest::newRow("whole") << QString() << qint64(6400) << qint64(6400);
        QTest::newRow("never closed") << QStringLiteral("sizes zero") << qint64(-1) << qint64(6400);
        QTest::newRow("cut in a frame") << QStringLiteral("odd byte") << qint64(-1) << qint64(6400);
        QTest::newRow("longer than its header says") << QStringLiteral("tail") << qint64(-1) << qint64(6500);
        QTest::newRow("header only, never closed") << QStringLiteral("no samples") << qint64(-1) << qint64(0);
        QTest::newRow("cut in the header") << QStringLiteral("short header") << qint64(-1) << qint64(-1);
        QTest::newRow("not a WAV file") << QStringLiteral("text") << qint64(-1) << qint64(-1);
        QTest::newRow("compressed") << QStringLiteral("not PCM") << qint64(-1) << qint64(-1);
        QTest::newRow("missing") << QStringLiteral("missing") << qint64(-1) << qint64(-1);
    }

    void readableOrCompleted()
    {
        QFETCH(QString, damage);
        QFETCH(qint64, readable);
        QFETCH(qint64, completed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept.wav"));
        {
            WavWriter writer;
            QString error;
            QVERIFY(writer.open(path, 16000, 1, &error));
            const QVector<qint16> samples(damage == QLatin1String("no samples") ? 0 : 3200, 7);
            QVERIFY(writer.write(samples.constData(), samples.size()));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray zero(4, '\0');
        if (damage == QLatin1String("sizes zero") || damage == QLatin1String("no samples")
            || damage == QLatin1String("odd byte"))
            QVERIFY(file.seek(4) && file.write(zero) == 4 && file.seek(40) && file.write(zero) == 4);
        if (damage == QLatin1String("odd byte"))
            QVERIFY(file.seek(file.size()) && file.write("x", 1) == 1);
        if (damage == QLatin1String("tail"))
            QVERIFY(file.seek(file.size()) && file.write(QByteArray(100, 'x')) == 100);
        if (damage == QLatin1String("short header"))
            QVERIFY(file.resize(30));
        if (damage == QLatin1String("text"))
            QVERIFY(file.resize(0) && file.write(QByteArray(100, 't')) == 100);
        if (damage == QLatin1String("not PCM")) {
            const char mp3[2] = {0x55, 0x00};
            // A format code other than 1 at offset 20 marks data that is not PCM.
            QVERIFY(file.seek(20) && file.write(mp3, 2) == 2);
        }
        file.close();
        if (damage == QLatin1String("missing"))
            QVERIFY(QFile::remove(path));

        // value_or(-1) turns an empty result into the -1 the data columns use.
        QCOMPARE(WavWriter::readableDataBytes(path).value_or(-1), readable);
        QCOMPARE(WavWriter::completeHeader(path).value_or(-1), completed);
        // A completed file must then read as whole, with its size equal to the header plus the
        // data it now states.
        if (completed >= 0) {
            QCOMPARE(WavWriter::readableDataBytes(path).value_or(-1), completed);
            QCOMPARE(QFileInfo(path).size(), 44 + completed);
        }
    }
};

TARNEL_TEST(TstWavWriter)
#include "tst_wavwriter.moc"
