#include "agent/InstructionsFile.h"

#include "core/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace InstructionsFile {

QString path()
{
    static const QString filePath = [] {
        const QString folder = Paths::dataDir();
        // No folder, no file: never a path at the root of the file system.
        return folder.isEmpty() ? QString() : folder + QStringLiteral("/tarnel.md");
    }();
    return filePath;
}

void ensure(const QString &filePath)
{
    if (QFileInfo::exists(filePath))
        return;
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.commit())
        Paths::makePrivateFile(filePath);
}

std::optional<QString> read(const QString &filePath)
{
    QFile file(filePath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Stateless: a sequence cut off at the end is an error, not a wait for more.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text.trimmed();
}

} // namespace InstructionsFile
