#include "tests/support/SessionBus.h"

#include <chrono>
#include <fstream>

namespace clackwise::test {

using namespace std::chrono_literals;

TSessionBus::TSessionBus(const std::string& Dir) {
    const std::string Config = Dir + "/session-bus.conf";
    std::ofstream(Config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/"
                             "busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:dir="
                          << Dir
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                             "</busconfig>\n";
    Bus_.emplace(std::vector<std::string>{"dbus-daemon", "--config-file=" + Config, "--nofork",
                                          "--print-address"},
                 TChildOptions{.CaptureStdout = true});
    Address_ = Bus_->ReadLine(10s).value_or("");
}

}  // namespace clackwise::test
