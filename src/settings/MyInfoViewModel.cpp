#include "settings/MyInfoViewModel.h"

#include "agent/InstructionsFile.h"
#include "core/Localization.h"
#include "core/Paths.h"
#include "core/Scheduler.h"
#include "settings/SettingsLog.h"
#include "core/Words.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

MyInfoViewModel::MyInfoViewModel(const QString &filePath, Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
    , m_scheduler(scheduler)
{
    load();
}

MyInfoViewModel::~MyInfoViewModel()
{
    // The page closed within the pause: what was typed is not lost. Only
    // the file is written; nothing is left to show a notice.
    if (m_pendingSave) {
        m_scheduler.cancel(m_pendingSave);
        if (!overLimit())
            write();
    }
}

void MyInfoViewModel::load()
{
    InstructionsFile::ensure(m_filePath);
    std::optional<QString> text = InstructionsFile::read(m_filePath);
    if (!text && QFileInfo::exists(m_filePath)) {
        QFile file(m_filePath);
        const bool opens = file.open(QIODevice::ReadOnly);
        file.close();
        const QString setAside = m_filePath + QStringLiteral(".unreadable-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        if (opens && QFile::rename(m_filePath, setAside)) {
            // Its bytes are not UTF-8 text: keep them for the user, start anew.
            qCWarning(lcSettings) << "The instructions file is not UTF-8 text; set aside";
            m_loadNotice = L(QStringLiteral("my_info_not_text")).arg(QFileInfo(setAside).fileName());
            InstructionsFile::ensure(m_filePath);
            text = InstructionsFile::read(m_filePath);
        } else {
            qCWarning(lcSettings) << "The instructions file cannot be read; it is left alone";
            m_mayWrite = false;
            m_loadNotice = L(QStringLiteral("my_info_unreadable")).arg(m_filePath);
        }
    }
    // Loading counts as a change: the trimmed text is written back at once.
    if (text.value_or(QString()) != m_content) {
        updateContent(text.value_or(QString()));
        save();
    }
}

void MyInfoViewModel::setContent(const QString &content)
{
    if (content == m_content)
        return;
    updateContent(content);
    // One write per pause in the typing, not one per key.
    if (m_pendingSave)
        m_scheduler.cancel(m_pendingSave);
    m_pendingSave = m_scheduler.schedule(this, savePause, [this] {
        m_pendingSave = 0;
        save();
    });
}

void MyInfoViewModel::updateContent(const QString &content)
{
    m_content = content;
    m_wordCount = int(splitIntoWords(content).size());
    emit contentChanged();
}

QString MyInfoViewModel::countText() const
{
    return QStringLiteral("%1/%2 %3").arg(m_wordCount).arg(wordLimit).arg(L(QStringLiteral("agent_words")));
}

bool MyInfoViewModel::write()
{
    if (!m_mayWrite || m_filePath.isEmpty())
        return false;
    QSaveFile file(m_filePath);
    bool written = false;
    if (file.open(QIODevice::WriteOnly)) {
        file.write(m_content.toUtf8());
        written = file.commit();
    }
    if (written)
        Paths::makePrivateFile(m_filePath);
    else if (m_saveError.isEmpty()) // said once, not at every pause
        qCWarning(lcSettings) << "The instructions file could not be written:" << file.errorString();
    return written;
}

void MyInfoViewModel::save()
{
    if (overLimit())
        return;
    if (!write()) {
        setSaved(false);
        setSaveError(L(QStringLiteral("my_info_not_saved")));
        return;
    }
    setSaveError(QString());
    setSaved(true);
    // Each save hides the notice on its own schedule, never cancelled, so
    // while typing goes on it flickers off after the first save's delay and
    // comes back at the next change.
    m_scheduler.schedule(this, noticeDuration, [this] { setSaved(false); });
}

void MyInfoViewModel::setSaved(bool saved)
{
    if (saved == m_saved)
        return;
    m_saved = saved;
    emit savedChanged();
}

void MyInfoViewModel::setSaveError(const QString &error)
{
    if (error == m_saveError)
        return;
    m_saveError = error;
    emit saveErrorChanged();
}
