#include "tests/tray/TraySupport.h"

#include <regex>
#include <sstream>

namespace clackwise::test {

using namespace std::chrono_literals;

size_t Count(const std::string& Text, const std::string& Part) {
    size_t N = 0;
    for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1)) ++N;
    return N;
}

std::optional<uint32_t> FindTrayedWindow(const std::string& Display, const std::string& ClassName) {
    std::istringstream Tree(Run({"xwininfo", "-display", Display, "-root", "-tree"}));
    const std::string Wanted = "\"" + ClassName + "\"";
    std::string Line;
    size_t PanelIndent = std::string::npos;
    while (std::getline(Tree, Line)) {
        const size_t Indent = Line.find_first_not_of(' ');
        if (Indent == std::string::npos) continue;
        if (Line.find("(\"panel\" \"trayer\")") != std::string::npos) {
            PanelIndent = Indent;
            continue;
        }
        if (PanelIndent == std::string::npos) continue;
        if (Indent <= PanelIndent && Line.compare(Indent, 2, "0x") == 0) {
            PanelIndent = std::string::npos;  // past the panel's subtree
            continue;
        }
        if (Line.compare(Indent, 2, "0x") == 0 && Line.find(Wanted) != std::string::npos)
            return static_cast<uint32_t>(std::stoul(Line.substr(Indent), nullptr, 16));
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
    const std::string Out =
        GdbusProperty(*this, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                      "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems", Pump);
    std::vector<std::string> Items;
    const std::regex Quoted("'([^']*)'");
    for (auto It = std::sregex_iterator(Out.begin(), Out.end(), Quoted);
         It != std::sregex_iterator(); ++It)
        Items.push_back((*It)[1]);
    return Items;
}

std::string GdbusCall(const TSniHost& Host, const std::string& Dest, const std::string& Path,
                      const std::string& Method, const std::vector<std::string>& Args, bool Pump) {
    std::vector<std::string> Argv = {"gdbus",    "call", "--address",     Host.Address(),
                                     "--dest",   Dest,   "--object-path", Path,
                                     "--method", Method, "--timeout",     "10"};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    return Run(Argv, {}, Pump);
}

std::string GdbusProperty(const TSniHost& Host, const std::string& Dest, const std::string& Path,
                          const std::string& Interface, const std::string& Name, bool Pump) {
    return GdbusCall(Host, Dest, Path, "org.freedesktop.DBus.Properties.Get", {Interface, Name},
                     Pump);
}

}  // namespace clackwise::test
