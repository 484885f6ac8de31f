#pragma once

#include <QObject>

class AgentModeController;
class DictationController;
class FABController;

// Keeps the floating button in step with the two roads: it follows their
// signals and is the only code that sets the button's road states
// (recording, processing, success, agent running and the agent's look) and
// the retry entry of its menu. Main thread only.
class FloatingButtonBinding : public QObject
{
    Q_OBJECT
public:
    FloatingButtonBinding(FABController *button, DictationController *dictation, AgentModeController *agentMode,
                          QObject *parent = nullptr);

signals:
    // The retry entry of the button's menu was chosen.
    void retryRequested();

private:
    FABController *m_button;
};
