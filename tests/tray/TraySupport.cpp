#include "tests/tray/TraySupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace clackwise::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<std::string> Environment(const TEnv& Env) {
    std::vector<std::string> result;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!Env.count(name)) result.push_back(entry);
    }
    for (const auto& [name, value] : Env)
        if (!value.empty()) result.push_back(name + "=" + value);
    return result;
}

void Pause(bool Pump) {
    if (Pump && QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    else
        std::this_thread::sleep_for(20ms);
}

}  // namespace

TChild::TChild(const std::vector<std::string>& Argv, const TEnv& Env, bool CaptureStdout,
               const std::string& Dir) {
    // Everything the child needs is made before fork: the parent has threads.
    std::vector<std::string> env = Environment(Env);
    std::vector<char*> envp, argv;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = Argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (CaptureStdout && pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    Pid_ = fork();
    if (Pid_ < 0) throw std::runtime_error("fork failed");
    if (Pid_ == 0) {
        setpgid(0, 0);
        // A test that crashes takes its helpers with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!Dir.empty() && chdir(Dir.c_str()) != 0) _exit(126);
        if (CaptureStdout) dup2(fds[1], 1);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    setpgid(Pid_, Pid_);
    if (CaptureStdout) {
        close(fds[1]);
        Out_ = fds[0];
    }
}

TChild::~TChild() {
    Stop();
    if (Out_ >= 0) close(Out_);
}

void TChild::ReadSome() {
    pollfd p{Out_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) return;
    char buf[4096];
    const ssize_t n = read(Out_, buf, sizeof buf);
    if (n <= 0) {  // the child closed its output
        close(Out_);
        Out_ = -1;
        return;
    }
    Buffer_.append(buf, static_cast<size_t>(n));
}

std::optional<std::string> TChild::ReadLine(std::chrono::milliseconds Timeout) {
    const auto deadline = Clock::now() + Timeout;
    while (true) {
        const size_t end = Buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = Buffer_.substr(0, end);
            Buffer_.erase(0, end + 1);
            return line;
        }
        if (Out_ < 0 || Clock::now() >= deadline) return std::nullopt;
        ReadSome();
    }
}

std::string TChild::ReadAll(std::chrono::milliseconds Timeout) {
    const auto deadline = Clock::now() + Timeout;
    while (Out_ >= 0 && Clock::now() < deadline) ReadSome();
    std::string all;
    all.swap(Buffer_);
    return all;
}

bool TChild::Running() {
    if (Pid_ <= 0 || Exited_) return false;
    if (waitpid(Pid_, &Status_, WNOHANG) == Pid_) Exited_ = true;
    return !Exited_;
}

int TChild::Wait(std::chrono::milliseconds Timeout) {
    const auto deadline = Clock::now() + Timeout;
    while (Running()) {
        if (Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(20ms);
    }
    if (Pid_ <= 0) return -1;
    return WIFEXITED(Status_) ? WEXITSTATUS(Status_) : -1;
}

void TChild::Signal(int Sig) {
    if (Running()) kill(Pid_, Sig);
}

void TChild::Stop() {
    if (Pid_ <= 0) return;
    // The group too: whatever the child started goes with it.
    kill(-Pid_, SIGTERM);
    if (Wait(3s) == -1 && Running()) {
        kill(-Pid_, SIGKILL);
        waitpid(Pid_, &Status_, 0);
        Exited_ = true;
    }
    kill(-Pid_, SIGKILL);
}

std::string Run(const std::vector<std::string>& Argv, const TEnv& Env, bool Pump) {
    TChild child(Argv, Env, true);
    std::string out;
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
        std::optional<std::string> line = child.ReadLine(20ms);
        if (line) {
            out += *line + "\n";
            continue;
        }
        if (!child.Running()) {
            out += child.ReadAll(1s);
            break;
        }
        Pause(Pump);
    }
    return out;
}

bool WaitFor(const std::function<bool()>& Condition, std::chrono::milliseconds Timeout) {
    const auto deadline = Clock::now() + Timeout;
    while (true) {
        if (Condition()) return true;
        if (Clock::now() >= deadline) return false;
        Pause(true);
    }
}

uint32_t SelectionOwner(const std::string& Display, const std::string& Selection) {
    xcb_connection_t* c = xcb_connect(Display.c_str(), nullptr);
    uint32_t owner = 0;
    if (!xcb_connection_has_error(c)) {
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(Selection.size()), Selection.c_str()),
            nullptr);
        if (atom) {
            xcb_get_selection_owner_reply_t* reply =
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
            if (reply) owner = reply->owner;
            free(reply);
        }
        free(atom);
    }
    xcb_disconnect(c);
    return owner;
}

TTrayer::TTrayer(const std::string& Display)
    : Child_({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
              "120", "--height", "28", "--expand", "false", "--transparent", "false", "--tint",
              "0x404040", "--SetDockType", "false"},
             {{"DISPLAY", Display}, {"NO_AT_BRIDGE", "1"}}) {
    Ready_ = WaitFor([&] { return SelectionOwner(Display, "_NET_SYSTEM_TRAY_S0") != 0; });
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

TSniHost::TSniHost(const std::string& Dir, const std::string& WatcherScript) {
    // A bus of its own: no service activation, nothing of the developer's desktop.
    const std::string config = Dir + "/session-bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/"
                             "busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:dir="
                          << Dir
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                             "</busconfig>\n";
    Bus_.emplace(std::vector<std::string>{"dbus-daemon", "--config-file=" + config, "--nofork",
                                          "--print-address"},
                 TEnv{}, true);
    Address_ = Bus_->ReadLine(10s).value_or("");
    if (Address_.empty()) return;
    Watcher_.emplace(std::vector<std::string>{"/usr/bin/python3", WatcherScript},
                     TEnv{{"DBUS_SESSION_BUS_ADDRESS", Address_}}, true);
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

TTempDir::TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "clackwise-tray-XXXXXX");
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    Path_ = pattern;
}

TTempDir::~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(Path_, ec);
}

}  // namespace clackwise::test
