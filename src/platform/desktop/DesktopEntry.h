#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// An installed application's desktop entry: the small key-value file in an
// "applications" folder that names the program to start and its arguments.
// Only the main group is read; translated keys are kept under their full
// name ("Name[fr]") and not used here.
class DesktopEntry
{
public:
    // The main group of the file at `path`; none when it cannot be read or
    // does not start with that group.
    static std::optional<DesktopEntry> read(const QString &path);
    // The same from the file's contents; `path` is where it came from.
    static std::optional<DesktopEntry> parse(const QByteArray &contents, const QString &path);

    // Where entries are looked up, most important first: the user's data
    // folder, then the system's (XDG_DATA_HOME, XDG_DATA_DIRS and their
    // defaults), each with "/applications". Read anew at each call.
    static QStringList applicationFolders();
    // The entry of `desktopId` ("org.example.App.desktop") from the first
    // folder that has one, launchable or not: a user's hidden copy hides the
    // system's. None when no folder has it.
    static std::optional<DesktopEntry> find(const QString &desktopId);

    QString path() const { return m_path; }
    bool contains(const QString &key) const { return m_values.contains(key); }
    // The value with its escapes (\s \n \t \r \\) resolved; empty when absent.
    QString value(const QString &key) const { return m_values.value(key); }

    // The program and arguments of "Exec": split at unquoted blanks, double
    // quotes and their backslash escapes resolved, "%%" made "%", "%c" the
    // name, "%k" this file, a lone "%i" "--icon <Icon>", and the codes for
    // files and links dropped (there are none to pass). Nothing is left for
    // a shell to read: each piece is one argument. Empty when "Exec" is
    // missing, empty or has an unclosed quote.
    QStringList commandLine() const;

    // The program of the command line as a file that can be run: an
    // absolute path as it is, a bare name found in PATH. Empty when there is
    // none.
    QString program() const;

    // An application that is not hidden, whose "TryExec" (when given) and
    // program are installed.
    bool isLaunchable() const;

private:
    QString m_path;
    QHash<QString, QString> m_values;
};
