// The key helper under a connect flood from another user (processes running
// as nobody that connect and hang up as fast as they can): how long a key
// takes from the keyboard to the client, quiet and flooded, and how long the
// program takes to end on SIGTERM while flooded. Prints figures, judges none.
// Runs as root under umockdev-wrapper:
//   umockdev-wrapper keyhelper_connect_flood [keys] [flood processes]
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/keyhelper/KeyHelperTestSupport.h"

using namespace clackwise::keyhelper;
using namespace clackwise::keyhelper::test;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration D) {
    return std::chrono::duration<double, std::milli>(D).count();
}

void PrintRow(const char* What, std::vector<double> Values, const char* Extra = "") {
    std::sort(Values.begin(), Values.end());
    const auto At = [&](double Share) {
        return Values[std::min(Values.size() - 1, static_cast<size_t>(Share * Values.size()))];
    };
    std::printf("%-34s %8.1f %8.1f %8.1f %8.1f  %s\n", What, At(0.5), At(0.9), At(0.99),
                Values.back(), Extra);
}

// Press-to-record times of Keys presses, at random points of the tick.
std::vector<double> KeyLatencies(TTestbed& Testbed, TClient& Client, int Keys) {
    std::mt19937 Random(7);
    std::uniform_int_distribution<int> Pause(0, 60);
    std::vector<double> Out;
    for (int I = 0; I < Keys; ++I) {
        std::this_thread::sleep_for(std::chrono::milliseconds(Pause(Random)));
        const auto Start = Clock::now();
        Testbed.Type(0, {{KEY_A, 1}});
        if (!Client.Next()) break;
        Out.push_back(Ms(Clock::now() - Start));
        Testbed.Type(0, {{KEY_A, 0}});
        Client.Next();
    }
    return Out;
}

bool Exists(const std::string& Path) {
    struct stat Info;
    return lstat(Path.c_str(), &Info) == 0;
}

// The program on a socket of its own, flooded, then SIGTERM: ms until it has ended.
double SigtermTime(const std::string& Dir, int Processes, uint64_t& Connections) {
    const std::string Socket = Dir + "/program.socket";
    const pid_t Pid = fork();
    if (Pid == 0) {
        execl(CLACKWISE_KEYHELPER, CLACKWISE_KEYHELPER, "--socket", Socket.c_str(), nullptr);
        _exit(127);
    }
    while (!Exists(Socket)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    double Took;
    {
        TConnectFlood Flood(Socket, Processes);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto Start = Clock::now();
        kill(Pid, SIGTERM);
        waitpid(Pid, nullptr, 0);
        Took = Ms(Clock::now() - Start);
        Connections = Flood.Connections();
    }
    return Took;
}

}  // namespace

int main(int Argc, char** Argv) {
    const int Keys = Argc > 1 ? std::atoi(Argv[1]) : 100;
    const int Processes = Argc > 2 ? std::atoi(Argv[2]) : 8;
    if (getuid() != 0) {
        std::printf("keyhelper_connect_flood: needs root to flood as nobody; skipped\n");
        return 0;
    }
    TTestbed Testbed;
    Testbed.Add(0);
    TFakeSession Session({getuid(), true});
    TDaemon Daemon(Session);
    std::filesystem::permissions(
        std::filesystem::path(Daemon.Socket()).parent_path(),
        std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    TClient Client(Daemon.Socket());
    Client.Next();
    std::printf("Key helper under a connect flood from nobody (%d processes), tick %u ms\n",
                Processes, KEYHELPER_TICK_MS);
    std::printf("%-34s %8s %8s %8s %8s\n", "ms", "median", "p90", "p99", "max");
    PrintRow("key to client, quiet", KeyLatencies(Testbed, Client, Keys));
    std::vector<double> Flooded;
    uint64_t Refused = 0;
    double Seconds = 0;
    {
        TConnectFlood Flood(Daemon.Socket(), Processes);
        const auto Start = Clock::now();
        Flooded = KeyLatencies(Testbed, Client, Keys);
        Seconds = Ms(Clock::now() - Start) / 1000;
        Refused = Flood.Connections();
    }
    char Rate[96];
    std::snprintf(Rate, sizeof Rate, "(%.0f connections/s refused meanwhile)", Refused / Seconds);
    PrintRow("key to client, flooded", Flooded, Rate);
    std::vector<double> Stops;
    uint64_t Connections = 0;
    const std::string Dir = std::filesystem::path(Daemon.Socket()).parent_path();
    for (int I = 0; I < 10; ++I) {
        std::filesystem::remove(Dir + "/program.socket");
        Stops.push_back(SigtermTime(Dir, Processes, Connections));
    }
    char Made[96];
    std::snprintf(Made, sizeof Made, "(%llu connections in the last 0.3 s before it)",
                  static_cast<unsigned long long>(Connections));
    PrintRow("SIGTERM to exit, flooded", Stops, Made);
    return 0;
}
