/*
 * Creates a virtual recording input for tests by running pactl. load adds a null output and a
 * remapped input that reads from that output's monitor. The module ids that pactl prints are kept
 * so that unload, and the destructor through it, can remove both modules.
 */
#include "VirtualInput.h"

#include <QProcess>

#include <utility>

namespace {

// Returns the command's trimmed output, or an empty string when it fails, crashes or takes longer
// than ten seconds. For load-module, that output is the module id.
QString pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

VirtualInput::VirtualInput(const QString &name)
    : m_name(name)
{
}

VirtualInput::~VirtualInput()
{
    unload();
}

bool VirtualInput::load()
{
    const QString sink = m_name + QStringLiteral("_feed");
    // The output is named after the input plus "_feed", and the input reads from its ".monitor".
    m_sinkModule = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                          QStringLiteral("sink_name=") + sink});
    // If the output cannot be loaded, the input is never attempted.
    if (m_sinkModule.isEmpty())
        return false;
    m_sourceModule = pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                            QStringLiteral("master=") + sink + QStringLiteral(".monitor"),
                            QStringLiteral("source_name=") + m_name,
                            QStringLiteral("source_properties=device.description=") + m_name});
    // When the input fails, load returns false but the output module stays recorded, so unload can
    // still remove it.
    return !m_sourceModule.isEmpty();
}

void VirtualInput::unload()
{
    // The input first: it reads from the output's monitor.
    if (!m_sourceModule.isEmpty())
        pactl({QStringLiteral("unload-module"), std::exchange(m_sourceModule, QString())});
    if (!m_sinkModule.isEmpty())
        pactl({QStringLiteral("unload-module"), std::exchange(m_sinkModule, QString())});
}
