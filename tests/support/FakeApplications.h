#pragma once

#include "ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// Installed applications of a test's own: while it lives, XDG_DATA_HOME and
// XDG_DATA_DIRS name three empty data folders (the user's, then two of the
// system's) where a test puts desktop entries. Its recorder is a real
// program that writes the folder it runs in and each of its arguments, one
// per line, to a file, so a test can see exactly what a launch passed.
class FakeApplications
{
public:
    enum Folder { User, System, OtherSystem };

    FakeApplications()
        : m_home("XDG_DATA_HOME", QFile::encodeName(base(User)))
        , m_dirs("XDG_DATA_DIRS", QFile::encodeName(base(System) + QLatin1Char(':') + base(OtherSystem)))
    {
        for (Folder folder : {User, System, OtherSystem})
            QDir().mkpath(base(folder) + QStringLiteral("/applications"));
        QDir().mkpath(workFolder());
        QDir().mkpath(m_root.path() + QStringLiteral("/bin"));
        QFile script(recorder());
        if (script.open(QIODevice::WriteOnly)) {
            // Written aside, then renamed: a reader never sees half a record.
            script.write("#!/bin/sh\n"
                         "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$0.part\" && "
                         "mv \"$0.part\" \"$0.txt\"\n");
            script.close();
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }

    QString base(Folder folder) const
    {
        static const char *const names[] = {"user", "system", "other-system"};
        return m_root.path() + QLatin1Char('/') + QLatin1String(names[folder]);
    }

    // Writes `contents` as the desktop entry `desktopId` in `folder`.
    void install(const QString &desktopId, const QByteArray &contents, Folder folder = System) const
    {
        QFile file(base(folder) + QStringLiteral("/applications/") + desktopId);
        if (file.open(QIODevice::WriteOnly))
            file.write(contents);
    }

    // A desktop entry that runs the recorder with `arguments` (as written
    // after the program on the Exec line) in workFolder().
    QByteArray recorderEntry(const QByteArray &arguments) const
    {
        return "[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"" + QFile::encodeName(recorder())
            + "\" " + arguments + "\nPath=" + QFile::encodeName(workFolder()) + "\n";
    }

    QString recorder() const { return m_root.path() + QStringLiteral("/bin/record"); }
    QString workFolder() const { return m_root.path() + QStringLiteral("/work"); }

    // The working folder then the arguments of the recorder's last run;
    // none before it has run.
    std::optional<QStringList> recorded() const
    {
        QFile file(recorder() + QStringLiteral(".txt"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QString text = QString::fromUtf8(file.readAll());
        text.chop(1); // the last line's end
        return text.split(QLatin1Char('\n'));
    }

private:
    QTemporaryDir m_root;
    ScopedEnvironment m_home;
    ScopedEnvironment m_dirs;
};
