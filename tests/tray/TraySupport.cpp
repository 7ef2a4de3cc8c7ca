#include "tests/tray/TraySupport.h"

#include <regex>
#include <sstream>

namespace clackwise::test {

using namespace std::chrono_literals;

size_t Count(const std::string& Text, const std::string& Part) {
    size_t n = 0;
    for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) ++n;
    return n;
}

std::optional<uint32_t> FindTrayedWindow(const std::string& Display, const std::string& ClassName) {
    std::istringstream tree(Run({"xwininfo", "-display", Display, "-root", "-tree"}));
    const std::string wanted = "\"" + ClassName + "\"";
    std::string line;
    size_t panelIndent = std::string::npos;
    while (std::getline(tree, line)) {
        const size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos) continue;
        if (line.find("(\"panel\" \"trayer\")") != std::string::npos) {
            panelIndent = indent;
            continue;
        }
        if (panelIndent == std::string::npos) continue;
        if (indent <= panelIndent && line.compare(indent, 2, "0x") == 0) {
            panelIndent = std::string::npos;  // past the panel's subtree
            continue;
        }
        if (line.compare(indent, 2, "0x") == 0 && line.find(wanted) != std::string::npos)
            return static_cast<uint32_t>(std::stoul(line.substr(indent), nullptr, 16));
    }
    return std::nullopt;
}

TSniHost::TSniHost(const std::string& Dir, const std::string& WatcherScript) : Bus_(Dir) {
    Address_ = Bus_.Address();
    if (Address_.empty()) return;
    Watcher_.emplace(
        std::vector<std::string>{"/usr/bin/python3", WatcherScript},
        TChildOptions{.Env = {{"DBUS_SESSION_BUS_ADDRESS", Address_}}, .CaptureStdout = true});
    Ready_ = Watcher_->ReadLine(15s).value_or("") == "ready";
}

std::vector<std::string> TSniHost::Items(bool Pump) const {
    const std::string out =
        GdbusProperty(*this, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                      "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems", Pump);
    std::vector<std::string> items;
    const std::regex quoted("'([^']*)'");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), quoted);
         it != std::sregex_iterator(); ++it)
        items.push_back((*it)[1]);
    return items;
}

std::string GdbusCall(const TSniHost& Host, const std::string& Dest, const std::string& Path,
                      const std::string& Method, const std::vector<std::string>& Args, bool Pump) {
    std::vector<std::string> argv = {"gdbus",    "call", "--address",     Host.Address(),
                                     "--dest",   Dest,   "--object-path", Path,
                                     "--method", Method, "--timeout",     "10"};
    argv.insert(argv.end(), Args.begin(), Args.end());
    return Run(argv, {}, Pump);
}

std::string GdbusProperty(const TSniHost& Host, const std::string& Dest, const std::string& Path,
                          const std::string& Interface, const std::string& Name, bool Pump) {
    return GdbusCall(Host, Dest, Path, "org.freedesktop.DBus.Properties.Get", {Interface, Name},
                     Pump);
}

}  // namespace clackwise::test
