// Removing an installation: shortcuts, registration and (deferred) the installation folder.
#pragma once

// Asks for confirmation, removes the shortcuts and the registration and schedules the
// removal of the installation folder that holds the running uninstaller.
void run_uninstall();
