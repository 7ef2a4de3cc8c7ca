// Where the program keeps the user's own data (the typing history), and
// what the history file of this machine is named after.
#pragma once

#include <filesystem>
#include <string>

namespace clackwise {

// $XDG_DATA_HOME/clackwise (by default ~/.local/share/clackwise), or
// %LOCALAPPDATA%\Clackwise on Windows. Not created here.
std::filesystem::path UserDataFolder();

// The machine's name as the network knows it ("" when it has none).
std::string MachineName();

// What tells this installation of the system from every other: the
// contents of /etc/machine-id (or D-Bus's copy of it), Windows's
// MachineGuid; "" when there is none. Never to be stored or shown as it is:
// the history keeps only a hash of it.
std::string InstallationId();

}  // namespace clackwise
