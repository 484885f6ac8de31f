/*
 * Drives the diagnostics page. runChecks rebuilds both row lists as pending, starts every
 * essential check at once, and starts the service checks only after every essential one has
 * answered. Each check runs as its own coroutine and reports through apply(). apply() drops
 * results from an older run by comparing run numbers, and counts down m_outstanding to close a
 * group. Permission signals recheck single rows between runs. Rows reach the page as variant maps,
 * with each status's symbol, tone and opacity and whether its button shows.
 */
#include "integrations/diagnostics/DiagnosticsRunner.h"

#include "integrations/IntegrationsLog.h"
#include "core/Localization.h"

#include <QPointer>
#include <QVariantMap>

using Check = DiagnosticsChecks::Check;

namespace {

// Spotify and Notion keep their own names in every language; the other names are looked up by key.
QString nameOf(Check check)
{
    switch (check) {
    case Check::Internet:
        return L(QStringLiteral("diag_internet"));
    case Check::Microphone:
        return L(QStringLiteral("diag_micro"));
    case Check::Accessibility:
        return L(QStringLiteral("diag_accessibility"));
    case Check::Proxy:
        return L(QStringLiteral("diag_proxy"));
    case Check::APIKey:
        return L(QStringLiteral("diag_api_key"));
    case Check::TTS:
        return L(QStringLiteral("diag_tts"));
    case Check::Spotify:
        return QStringLiteral("Spotify");
    case Check::Calendar:
        return L(QStringLiteral("diag_calendar"));
    case Check::Contacts:
        return L(QStringLiteral("diag_contacts"));
    case Check::Notion:
        return QStringLiteral("Notion");
    }
    // Reached only for a value outside the enum.
    return {};
}

struct Look
{
    // Symbol and tone are names handed to the page as strings.
    const char *symbol;
    const char *tone;
    double opacity;
};

Look lookOf(CheckStatus status)
{
    switch (status) {
    case CheckStatus::Pending:
        // Pending and Skipped are drawn faded, at 0.3 and 0.4; Checking has no symbol.
        return {"circle", "secondary", 0.3};
    case CheckStatus::Checking:
        return {"", "secondary", 1};
    case CheckStatus::Ok:
        return {"checkmark.circle.fill", "green", 1};
    case CheckStatus::Warning:
        return {"exclamationmark.circle.fill", "orange", 1};
    case CheckStatus::Error:
        return {"xmark.circle.fill", "red", 1};
    case CheckStatus::Skipped:
        return {"minus.circle", "secondary", 0.4};
    }
    return {"circle", "secondary", 0.3};
}

// An Ok or Skipped row never shows a button, even if its result carries an action.
bool offersAction(const CheckResult &result)
{
    return (result.status == CheckStatus::Warning || result.status == CheckStatus::Error)
        && !result.actionLabel.isEmpty() && result.action;
}

} // namespace

// Runs one check and hands its result to the run that asked for it, if the
// runner is still there.
QCoro::Task<> deliverCheck(QPointer<DiagnosticsRunner> runner, quint64 run, DiagnosticsRunner::Group group, int index,
                           DiagnosticsChecks checks, DiagnosticsChecks::Check check)
{
    QCoro::Task<CheckResult> checking = DiagnosticsChecks::run(std::move(checks), check);
    CheckResult result = co_await std::move(checking);
    // The QPointer is null if the runner was destroyed while the check ran; the result is then
    // dropped.
    if (runner)
        runner->apply(run, group, index, std::move(result));
}

DiagnosticsRunner::DiagnosticsRunner(DiagnosticsChecks checks, QObject *parent)
    : QObject(parent)
    , m_checks(std::move(checks))
{
    // Without a Permissions object no rechecks are wired up.
    if (Permissions *permissions = m_checks.permissions()) {
        connect(permissions, &Permissions::consentChanged, this, &DiagnosticsRunner::consentChanged);
        // The inputs may be found only after the run, the audio server
        // answering after the page opened.
        connect(permissions, &Permissions::microphoneChanged, this,
                [this] { recheck(Group::Essential, Check::Microphone); });
    }
}

// List order is row order: a row's index in its group is the check's index here, and apply and
// recheck rely on this.
QList<DiagnosticsChecks::Check> DiagnosticsRunner::checksOf(Group group)
{
    if (group == Group::Essential)
        return {Check::Internet, Check::Microphone, Check::Accessibility, Check::Proxy, Check::APIKey, Check::TTS};
    return {Check::Spotify, Check::Calendar, Check::Contacts, Check::Notion};
}

const QList<DiagnosticsRunner::Row> &DiagnosticsRunner::rows(Group group) const
{
    return group == Group::Essential ? m_essential : m_services;
}

void DiagnosticsRunner::runChecks()
{
    // A new run: whatever the previous one still delivers is dropped.
    ++m_run;
    setRunning(true);
    for (Group group : {Group::Essential, Group::Services}) {
        QList<Row> &rows = rowsOf(group);
        rows.clear();
        for (Check check : checksOf(group))
            rows.append(Row{QUuid::createUuid(), nameOf(check), CheckResult{}});
    }
    emit checksChanged();
    emit summaryChanged();
    qCInfo(lcIntegrations) << "Diagnostics: run" << m_run << "started";
    // Only the essential group starts here; apply starts the services when the last essential
    // result arrives.
    startGroup(Group::Essential);
}

void DiagnosticsRunner::startGroup(Group group)
{
    const QList<Check> checks = checksOf(group);
    // Counted before any starts: a check that answers at once must not
    // close the group while others are still to be started.
    m_outstanding = int(checks.size());
    // Kept so the loop can notice that a newer run began during a start.
    const quint64 run = m_run;
    for (int index = 0; index < checks.size(); ++index) {
        // Started here and not awaited. A synchronous check such as the microphone reaches apply
        // before this call returns.
        QCoro::Task<> delivering = deliverCheck(QPointer<DiagnosticsRunner>(this), run, group, index, m_checks,
                                                checks.at(index));
        Q_UNUSED(delivering);
        if (run != m_run)
            return; // a row's action started another run meanwhile
    }
}

void DiagnosticsRunner::consentChanged(Permissions::Consent consent)
{
    // Any consent other than Calendar is treated as Contacts.
    recheck(Group::Services, consent == Permissions::Consent::Calendar ? Check::Calendar : Check::Contacts);
}

void DiagnosticsRunner::recheck(Group group, Check check)
{
    QList<Row> &rows = rowsOf(group);
    // Example: Microphone is index 1 in the essential list, so row 1 is replaced. Before any run
    // the rows are empty, and the bounds test returns.
    const int index = int(checksOf(group).indexOf(check));
    // A row still waiting for its run gets the new status from the run.
    if (index < 0 || index >= rows.size() || rows.at(index).result.status == CheckStatus::Pending)
        return;
    switch (check) {
    case Check::Calendar:
        rows[index].result = m_checks.checkCalendar();
        break;
    case Check::Contacts:
        rows[index].result = m_checks.checkContacts();
        break;
    case Check::Microphone:
        rows[index].result = m_checks.checkMicrophone();
        break;
    default:
        return; // the others answer only in a run
    }
    emit checksChanged();
    emit rowUpdated(group, index);
    // During a run the summary waits for the run to end; between runs a recheck changes the
    // counts, so the summary is announced at once.
    if (!m_isRunning)
        emit summaryChanged();
}

void DiagnosticsRunner::apply(quint64 run, Group group, int index, CheckResult result)
{
    // A result from an older run is dropped without touching m_outstanding, which belongs to the
    // current run.
    if (run != m_run)
        return;
    QList<Row> &rows = rowsOf(group);
    if (index < 0 || index >= rows.size())
        return;
    rows[index].result = std::move(result);
    emit checksChanged();
    emit rowUpdated(group, index);
    // Example: the essential group starts at 6; the sixth result brings it to 0 and starts the
    // services, which reset it to 4.
    if (--m_outstanding > 0)
        return;
    if (group == Group::Essential) {
        startGroup(Group::Services);
        return;
    }
    qCInfo(lcIntegrations) << "Diagnostics: run" << m_run << "finished," << passingCount() << "of" << testedCount()
                           << "passed";
    // Cleared before the signals, so the summary shows when they are handled.
    setRunning(false);
    emit summaryChanged();
    emit finished();
}

void DiagnosticsRunner::setRunning(bool running)
{
    // Emits only on a real change.
    if (running == m_isRunning)
        return;
    m_isRunning = running;
    emit isRunningChanged();
}

void DiagnosticsRunner::triggerAction(const QString &group, int index)
{
    // Any group name other than "services" means the essential rows.
    const QList<Row> &list = rows(group == QLatin1String("services") ? Group::Services : Group::Essential);
    if (index < 0 || index >= list.size())
        return;
    // A copy: the action may start a run that replaces the rows.
    const CheckResult result = list.at(index).result;
    if (offersAction(result))
        result.action();
}

int DiagnosticsRunner::testedCount() const
{
    // Pending, Checking and Skipped rows are not counted.
    int count = 0;
    for (const QList<Row> *rows : {&m_essential, &m_services}) {
        for (const Row &row : *rows) {
            const CheckStatus status = row.result.status;
            count += status == CheckStatus::Ok || status == CheckStatus::Warning || status == CheckStatus::Error;
        }
    }
    return count;
}

int DiagnosticsRunner::passingCount() const
{
    // Warnings count as passing; only errors lower the score. Example: 4 ok, 2 warnings, 1 error
    // and 3 skipped give "6/7 checks OK".
    int count = 0;
    for (const QList<Row> *rows : {&m_essential, &m_services}) {
        for (const Row &row : *rows) {
            const CheckStatus status = row.result.status;
            count += status == CheckStatus::Ok || status == CheckStatus::Warning;
        }
    }
    return count;
}

bool DiagnosticsRunner::showsSummary() const
{
    // Hidden while running, and when every row is pending or skipped.
    return !m_isRunning && testedCount() >= 1;
}

QString DiagnosticsRunner::summary() const
{
    return QStringLiteral("%1/%2 checks OK").arg(passingCount()).arg(testedCount());
}

bool DiagnosticsRunner::allPassed() const
{
    // Also true when nothing was tested, since 0 equals 0.
    return passingCount() == testedCount();
}

QVariantList DiagnosticsRunner::rowMaps(Group group) const
{
    QVariantList maps;
    for (const Row &row : rows(group)) {
        const CheckResult &result = row.result;
        const Look look = lookOf(result.status);
        const bool hasAction = offersAction(result);
        // The page gets no CheckResult, only these plain values. The action stays here and is
        // reached through triggerAction by group and index.
        maps.append(QVariantMap{
            {QStringLiteral("id"), row.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("name"), row.name},
            {QStringLiteral("status"), int(result.status)},
            {QStringLiteral("message"), result.message},
            {QStringLiteral("showsMessage"), result.status != CheckStatus::Ok && !result.message.isEmpty()},
            {QStringLiteral("hasAction"), hasAction},
            {QStringLiteral("actionLabel"), hasAction ? result.actionLabel : QString()},
            {QStringLiteral("dimmed"), result.status == CheckStatus::Skipped},
            {QStringLiteral("symbol"), QString::fromLatin1(look.symbol)},
            {QStringLiteral("tone"), QString::fromLatin1(look.tone)},
            {QStringLiteral("toneOpacity"), look.opacity},
        });
    }
    return maps;
}
