#pragma once

class Permissions;

// The application's consent layer: statuses in the shared settings, the
// consent dialog of ConsentDialog, the microphone from the dictation's list
// of inputs. Made on first use (a page or a check that needs it), owned by
// the application object. Main thread only.
Permissions &appPermissions();
