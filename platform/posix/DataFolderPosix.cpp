#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>

#include "platform/DataFolder.h"

namespace clackwise {

std::filesystem::path UserDataFolder() {
    // The XDG base directories: a relative XDG_DATA_HOME is to be ignored.
    if (const char* Data = std::getenv("XDG_DATA_HOME"); Data && Data[0] == '/')
        return std::filesystem::path(Data) / "clackwise";
    const char* Home = std::getenv("HOME");
    if (Home == nullptr || Home[0] != '/') {
        const passwd* User = getpwuid(getuid());
        Home = User ? User->pw_dir : "/";
    }
    return std::filesystem::path(Home) / ".local" / "share" / "clackwise";
}

std::string MachineName() {
    char Name[HOST_NAME_MAX + 1] = {};
    if (gethostname(Name, sizeof Name - 1) != 0) return {};
    std::string Text(Name);
    // Only the host's own label: a domain may change with the network.
    if (const auto Dot = Text.find('.'); Dot != std::string::npos && Dot > 0) Text.resize(Dot);
    return Text;
}

std::string InstallationId() {
    for (const char* Path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream File(Path);
        std::string Id;
        // An empty file is a system image not yet booted: no id of its own.
        if (File >> Id && Id.size() >= 16) return Id;
    }
    return {};
}

}  // namespace clackwise
