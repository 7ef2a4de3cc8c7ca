// The single-instance claim in a process of its own, and another user's
// attacks on it:
//   clackwise_single_instance_probe claim
//     claims the current folder and prints "first <private folder>",
//     "handed-over" or "unguarded"; the first then prints "show" for each
//     later start until it gets SIGTERM.
//   clackwise_single_instance_probe squat <abstract name> <folder>...
//     as nobody: binds the abstract socket name, never accepts on it, makes
//     each folder (mode 0755), prints "squatting" and waits to be killed.
//   clackwise_single_instance_probe flood <milliseconds> <socket path>...
//     as nobody: connects to each path again and again for that long, and
//     prints "<attempts> <connections made>".
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/qt/SingleInstanceQt.h"
#include "tests/support/OtherUser.h"

namespace {

using namespace clackwise;

int Claim(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    TSingleInstance Instance;
    Instance.OnShowRequest = [] {
        std::puts("show");
        std::fflush(stdout);
    };
    switch (Instance.Claim(QDir::currentPath())) {
        case TSingleInstance::TClaim::HandedOver:
            std::puts("handed-over");
            return 0;
        case TSingleInstance::TClaim::Unguarded:
            std::puts("unguarded");
            return 0;
        case TSingleInstance::TClaim::First:
            break;
    }
    std::printf("first %s\n", qPrintable(TSingleInstance::PrivateFolder().value_or(QString())));
    std::fflush(stdout);
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    return QCoreApplication::exec();
}

sockaddr_un Address(const std::string& Name, bool Abstract, socklen_t& Length) {
    sockaddr_un Where{};
    Where.sun_family = AF_UNIX;
    const std::size_t Offset = Abstract ? 1 : 0;  // abstract names begin with a NUL
    std::memcpy(Where.sun_path + Offset, Name.data(),
                std::min(Name.size(), sizeof Where.sun_path - 1 - Offset));
    Length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + Offset + Name.size());
    return Where;
}

// Away from the test's folders first, so that the other user holds none of them.
bool BecomeTheOtherUser() {
    return chdir("/") == 0 && test::DropRootPrivileges() && geteuid() != 0;
}

int Squat(int argc, char** argv) {
    if (!BecomeTheOtherUser()) return 3;
    const int Socket = socket(AF_UNIX, SOCK_STREAM, 0);
    socklen_t Length = 0;
    const sockaddr_un Where = Address(argv[2], true, Length);
    if (bind(Socket, reinterpret_cast<const sockaddr*>(&Where), Length) != 0 ||
        listen(Socket, 1) != 0)
        return 4;
    for (int I = 3; I < argc; ++I) mkdir(argv[I], 0755);
    std::puts("squatting");
    std::fflush(stdout);
    for (;;) pause();
}

int Flood(int argc, char** argv) {
    if (!BecomeTheOtherUser()) return 3;
    const auto End =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stol(argv[2]));
    long Attempts = 0, Made = 0;
    while (std::chrono::steady_clock::now() < End) {
        for (int I = 3; I < argc; ++I) {
            const int Socket = socket(AF_UNIX, SOCK_STREAM, 0);
            socklen_t Length = 0;
            const sockaddr_un Where = Address(argv[I], false, Length);
            ++Attempts;
            if (connect(Socket, reinterpret_cast<const sockaddr*>(&Where), Length) == 0) ++Made;
            close(Socket);
        }
    }
    std::printf("%ld %ld\n", Attempts, Made);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string Mode = argc > 1 ? argv[1] : "";
    if (Mode == "claim") return Claim(argc, argv);
    if (Mode == "squat" && argc >= 3) return Squat(argc, argv);
    if (Mode == "flood" && argc >= 4) return Flood(argc, argv);
    std::fputs(
        "usage: clackwise_single_instance_probe claim | squat NAME [FOLDER...] | "
        "flood MS PATH...\n",
        stderr);
    return 2;
}
