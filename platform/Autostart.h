// Start at login: an entry in the user's session start-up that starts this
// program in a given folder, so that it finds its settings file there. On
// Linux an XDG autostart desktop entry ($XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart), on Windows a shortcut in the user's Startup folder,
// each with its folder to start in.
#pragma once

#include <filesystem>

namespace clackwise {

// Whether the user's session starts Clackwise at login.
bool AutostartEnabled();

// Makes the entry for this program, to start in Folder (replacing an older
// entry), or removes it. Throws std::runtime_error with a message for the
// user when the entry cannot be written or removed.
void SetAutostart(bool On, const std::filesystem::path& Folder);

}  // namespace clackwise
