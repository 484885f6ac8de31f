/*
 * Reads desktop entry files. parse() keeps the first group, which must be "[Desktop Entry]", as a
 * hash of unescaped values. find() looks an id up in the XDG application folders in order.
 * commandLine() splits Exec into arguments and expands its field codes, and program() and
 * isLaunchable() resolve the first argument against the file system and PATH. Nothing is cached:
 * the folders, PATH and the files are read anew at each call.
 */
#include "platform/desktop/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kMainGroup = QStringLiteral("[Desktop Entry]");

// Escapes of the entry's string values; any other backslash stays for the
// command line's own quoting to read.
QString unescapeValue(const QString &raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        // A backslash that ends the value is kept as it is. Unknown escapes keep both characters:
        // "a\sb" becomes "a b", but "\;" stays "\;".
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const QChar next = raw.at(i + 1);
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default: out += c; out += next; break;
        }
        // Skips the escaped character just handled.
        ++i;
    }
    return out;
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

// Inside double quotes a backslash escapes only these.
bool isQuotedEscape(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\');
}

// Gives empty for an empty name, or for an absolute path that is not an executable file; a bare
// name is looked up in PATH.
QString resolveExecutable(const QString &name)
{
    if (name.isEmpty())
        return {};
    if (QDir::isAbsolutePath(name)) {
        const QFileInfo info(name);
        return info.isFile() && info.isExecutable() ? name : QString();
    }
    // A relative path with folders in it names no installed program.
    if (name.contains(QLatin1Char('/')))
        return {};
    return QStandardPaths::findExecutable(name);
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.readAll(), path);
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray &contents, const QString &path)
{
    DesktopEntry entry;
    entry.m_path = path;
    bool inMainGroup = false;
    // Splits at "\n" only; the "\r" of CRLF endings is chopped below.
    const QStringList lines = QString::fromUtf8(contents).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            if (inMainGroup)
                break; // the main group is over
            if (trimmed != kMainGroup)
                return std::nullopt; // the main group must come first
            inMainGroup = true;
            continue;
        }
        // A key line before any group rejects the file, the same as a wrong first group.
        if (!inMainGroup)
            return std::nullopt;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // A line with no "=", or one that starts with it such as "=x", is skipped.
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // The first of two equal keys counts.
        if (!entry.m_values.contains(key))
            entry.m_values.insert(key, unescapeValue(line.mid(equals + 1).trimmed()));
    }
    // An empty file, or one with only comments, has no main group.
    if (!inMainGroup)
        return std::nullopt;
    return entry;
}

QStringList DesktopEntry::applicationFolders()
{
    QStringList bases;
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset or relative XDG_DATA_HOME falls back to ~/.local/share.
    bases << (QDir::isAbsolutePath(dataHome) ? dataHome : QDir::homePath() + QStringLiteral("/.local/share"));
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Relative folders are ignored, as the base-directory rules say.
        if (QDir::isAbsolutePath(dir))
            bases << dir;
    }
    QStringList folders;
    for (const QString &base : std::as_const(bases)) {
        // cleanPath turns "/usr/share/" + "/applications" into "/usr/share/applications", so a
        // trailing slash does not defeat the duplicate check.
        const QString folder = QDir::cleanPath(base + QStringLiteral("/applications"));
        if (!folders.contains(folder))
            folders << folder;
    }
    return folders;
}

std::optional<DesktopEntry> DesktopEntry::find(const QString &desktopId)
{
    // An id is a file name, never a path.
    if (desktopId.isEmpty() || desktopId.contains(QLatin1Char('/')) || desktopId.startsWith(QLatin1Char('.')))
        return std::nullopt;
    for (const QString &folder : applicationFolders()) {
        const QString path = folder + QLatin1Char('/') + desktopId;
        // A file that is found but cannot be read or parsed still ends the search, and then there
        // is none.
        if (QFileInfo(path).isFile())
            return read(path);
    }
    return std::nullopt;
}

QStringList DesktopEntry::commandLine() const
{
    const QString exec = value(QStringLiteral("Exec"));
    QStringList args;
    QString current;
    bool hasArgument = false; // quotes alone make an (empty) argument
    bool quoted = false;
    // Appends only when something was put in, so a run of blanks makes no empty arguments.
    const auto finishArgument = [&] {
        if (hasArgument)
            args << current;
        current.clear();
        hasArgument = false;
    };
    // For example, `app "a b" %U` gives ["app", "a b"]: %U adds nothing, and the empty argument is
    // not appended.
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            // Before any other character a backslash inside quotes stays literal: "\a" keeps both
            // characters.
            if (c == QLatin1Char('\\') && i + 1 < exec.size() && isQuotedEscape(exec.at(i + 1)))
                current += exec.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                current += c;
            continue;
        }
        if (isBlank(c)) {
            finishArgument();
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            hasArgument = true;
        } else if (c == QLatin1Char('%') && i + 1 < exec.size()) {
            const QChar code = exec.at(++i);
            // %i counts only as a whole argument: nothing before it in this argument, and a blank
            // or the end after it. "x%i" gets no icon.
            const bool alone = !hasArgument && (i + 1 == exec.size() || isBlank(exec.at(i + 1)));
            switch (code.unicode()) {
            case '%':
                current += QLatin1Char('%');
                hasArgument = true;
                break;
            case 'c':
                current += value(QStringLiteral("Name"));
                hasArgument = true;
                break;
            case 'k':
                current += m_path;
                hasArgument = true;
                break;
            case 'i':
                // The flag and its value are two arguments of their own; with no Icon, the code
                // gives nothing.
                if (alone && !value(QStringLiteral("Icon")).isEmpty())
                    args << QStringLiteral("--icon") << value(QStringLiteral("Icon"));
                break;
            default:
                // Files, links and the retired codes: nothing to pass.
                break;
            }
        } else {
            current += c;
            hasArgument = true;
        }
    }
    // An unclosed quote empties the command, so program() is empty and the entry is not
    // launchable.
    if (quoted)
        return {};
    finishArgument();
    return args;
}

QString DesktopEntry::program() const
{
    const QStringList command = commandLine();
    // Only the first argument is resolved; the others are not checked.
    return command.isEmpty() ? QString() : resolveExecutable(command.first());
}

bool DesktopEntry::isLaunchable() const
{
    if (value(QStringLiteral("Type")) != QLatin1String("Application"))
        return false;
    if (value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return false;
    // A TryExec that is present but empty resolves to nothing, so the entry is not launchable.
    if (contains(QStringLiteral("TryExec")) && resolveExecutable(value(QStringLiteral("TryExec"))).isEmpty())
        return false;
    return !program().isEmpty();
}
