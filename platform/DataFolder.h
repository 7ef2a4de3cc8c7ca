// Where the program keeps the user's own data (the typing history), and the
// name of this machine that the history file is named after.
#pragma once

#include <filesystem>
#include <string>

namespace clackwise {

// $XDG_DATA_HOME/clackwise (by default ~/.local/share/clackwise), or
// %LOCALAPPDATA%\Clackwise on Windows. Not created here.
std::filesystem::path UserDataFolder();

// The machine's name as the network knows it ("" when it has none).
std::string MachineName();

}  // namespace clackwise
