// A client of the key helper for tests run as another user: connects to the
// socket in argv[1] and prints the first record as "<kind name> <detail>", then
// "closed" when the daemon closed the connection after it.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "keyhelper/KeyHelperProtocol.h"

int main(int Argc, char** Argv) {
    if (Argc != 2) return 2;
    const std::string Path = Argv[1];
    const int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    Path.copy(Address.sun_path, sizeof Address.sun_path - 1);
    if (connect(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) < 0) {
        std::printf("cannot connect: %s\n", std::strerror(errno));
        return 1;
    }
    unsigned char Bytes[KEYHELPER_RECORD_SIZE];
    size_t Have = 0;
    while (Have < sizeof Bytes) {
        const ssize_t N = recv(Fd, Bytes + Have, sizeof Bytes - Have, 0);
        if (N <= 0) break;
        Have += static_cast<size_t>(N);
    }
    KeyHelperRecord Record;
    if (KeyHelperParseRecord(Bytes, Have, &Record) != 1) {
        std::printf("no record\n");
        return 1;
    }
    const char* Kind = Record.kind == KEYHELPER_KIND_REFUSED  ? "refused"
                       : Record.kind == KEYHELPER_KIND_STATUS ? "status"
                                                              : "key";
    pollfd Wait{Fd, POLLIN, 0};
    char More;
    const bool Closed = poll(&Wait, 1, 2000) == 1 && recv(Fd, &More, 1, 0) == 0;
    std::printf("%s %u%s\n", Kind, Record.detail, Closed ? " closed" : "");
    return 0;
}
