#include "platform/personal/NotesFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

const QString kExtension = QStringLiteral(".md");

// Numbers that keep notes of the same name apart stop below this.
constexpr int kMaxNumber = 1000;
// A file name holds at most 255 bytes: room is kept for " 999" and ".md".
constexpr qsizetype kMaxNameBytes = 255 - 4 - 3;

// The longest start of `name` that takes at most `maxBytes` in a file name,
// cut between characters as the user sees them.
QString cutToBytes(const QString &name, qsizetype maxBytes)
{
    if (QFile::encodeName(name).size() <= maxBytes)
        return name;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    while (graphemes.toNextBoundary() >= 0) {
        const qsizetype end = graphemes.position();
        bytes += QFile::encodeName(name.mid(kept, end - kept)).size();
        if (bytes > maxBytes)
            break;
        kept = end;
    }
    return name.left(kept);
}

// Text notes read as UTF-8, else as Latin-1, where every byte is a
// character. As most tools judge it, a file with a NUL byte near its start
// is not text: none, then.
std::optional<QString> noteText(const QByteArray &bytes)
{
    if (bytes.left(8000).contains('\0'))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace

NotesFolder::NotesFolder(QString path)
    : m_path(std::move(path))
{
}

QString NotesFolder::safeFileName(const QString &name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            safe += QLatin1Char('-');
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
                 || c.category() == QChar::Separator_Paragraph)
            safe += QLatin1Char(' ');
        else
            safe += c;
    }
    safe = safe.simplified();
    while (safe.startsWith(QLatin1Char('.')) || safe.startsWith(QLatin1Char(' ')))
        safe.remove(0, 1);
    safe = cutToBytes(safe, kMaxNameBytes).trimmed();
    return safe.isEmpty() ? QStringLiteral("Note") : safe;
}

std::optional<QString> NotesFolder::add(const QString &name, const QString &text) const
{
    if (m_path.isEmpty() || !QDir().mkpath(m_path))
        return std::nullopt;
    const QString base = safeFileName(name);
    const QByteArray content = text.toUtf8();
    for (int number = 1; number < kMaxNumber; ++number) {
        const QString fileName =
            number == 1 ? base + kExtension : base + QLatin1Char(' ') + QString::number(number) + kExtension;
        const QString filePath = QDir(m_path).filePath(fileName);
        QFile file(filePath);
        // NewOnly: another note of the same name, even one written at this
        // very moment, is never replaced. Like every file Tarnel writes, it
        // is the owner's alone.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (QFileInfo::exists(filePath))
                continue;
            return std::nullopt;
        }
        const bool written = file.write(content) == content.size() && file.flush();
        file.close();
        if (!written) {
            file.remove();
            return std::nullopt;
        }
        return filePath;
    }
    return std::nullopt;
}

std::optional<QList<NotesFolder::Note>> NotesFolder::notes() const
{
    const QFileInfo folder(m_path);
    if (m_path.isEmpty() || !folder.exists())
        return QList<Note>();
    // Without search permission the names are listed but no file opens.
    if (!folder.isDir() || !folder.isReadable() || !folder.isExecutable())
        return std::nullopt;

    QList<Note> notes;
    const QFileInfoList files = QDir(m_path).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &file : files) {
        if (!file.fileName().endsWith(kExtension, Qt::CaseInsensitive))
            continue;
        const QString name = file.fileName().chopped(kExtension.size());
        QFile content(file.filePath());
        if (!content.open(QIODevice::ReadOnly))
            continue;
        const std::optional<QString> text = noteText(content.readAll());
        if (!text)
            continue;
        notes.append({name, *text, file.lastModified()});
    }
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Note &a, const Note &b) { return a.modified > b.modified; });
    return notes;
}
