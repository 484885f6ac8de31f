#pragma once

#include <memory>

class Launcher;
class MicrophoneManager;
class Permissions;
class UserDefaults;

// The application's consent layer: statuses in `settings`, the consent
// dialog of ConsentDialog (which goes with it), the microphone from the
// dictation's list of inputs, the panes opened through `launcher`. The three
// outlive it. Main thread only.
std::unique_ptr<Permissions> makeAppPermissions(UserDefaults &settings, MicrophoneManager &microphones,
                                                Launcher &launcher);
