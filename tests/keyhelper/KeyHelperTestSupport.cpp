#include "tests/keyhelper/KeyHelperTestSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/uinput.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <umockdev.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>

#include "keyhelper/EventPriority.h"

namespace clackwise::keyhelper::test {

namespace {

std::string Hex(const std::vector<uint8_t>& Bytes) {
    std::string Out;
    char Two[3];
    for (const uint8_t B : Bytes) {
        std::snprintf(Two, sizeof Two, "%02x", B);
        Out += Two;
    }
    return Out;
}

std::vector<uint8_t> Bits(size_t Size, const std::vector<unsigned>& Set) {
    std::vector<uint8_t> Out(Size);
    for (const unsigned B : Set) Out.at(B / 8) |= static_cast<uint8_t>(1u << (B % 8));
    return Out;
}

void Check(bool Ok, GError* Error, const char* What) {
    if (Ok) return;
    const std::string Message = std::string(What) + ": " + (Error ? Error->message : "failed");
    if (Error) g_error_free(Error);
    throw std::runtime_error(Message);
}

}  // namespace

std::vector<unsigned> FullKeyboard() {
    std::vector<unsigned> Keys;
    for (unsigned Code = 1; Code <= KEY_MAX; ++Code) Keys.push_back(Code);
    return Keys;
}

std::string IoctlText(const std::vector<unsigned>& Keys) {
    std::vector<uint8_t> Name(255);
    const std::string Text = "Clackwise test keyboard";
    std::copy(Text.begin(), Text.end(), Name.begin());
    const std::vector<uint8_t> Zero8(8);
    std::string Out;
    Out += "EVIOCGVERSION 0 01000100\n";
    Out += "EVIOCGID 0 0300010002001101\n";
    Out += "EVIOCGNAME " + std::to_string(Text.size() + 1) + " " + Hex(Name) + "\n";
    Out += "EVIOCGPROP 0 " + Hex(Zero8) + "\n";
    Out += "EVIOCGBIT(0) 8 " + Hex(Bits(8, {EV_SYN, EV_KEY, EV_MSC, EV_LED, EV_REP})) + "\n";
    Out += "EVIOCGBIT(1) 96 " + Hex(Bits(96, Keys)) + "\n";
    for (const int Type : {EV_REL, EV_ABS, EV_SW, EV_SND})
        Out += "EVIOCGBIT(" + std::to_string(Type) + ") 8 " + Hex(Zero8) + "\n";
    Out += "EVIOCGBIT(4) 8 " + Hex(Bits(8, {MSC_SCAN})) + "\n";
    Out += "EVIOCGBIT(17) 8 " + Hex(Bits(8, {LED_NUML, LED_CAPSL, LED_SCROLLL})) + "\n";
    Out += "EVIOCGBIT(21) 16 " + Hex(std::vector<uint8_t>(16)) + "\n";
    Out += "EVIOCGKEY 0 " + Hex(std::vector<uint8_t>(96)) + "\n";
    Out += "EVIOCGLED 0 " + Hex(Zero8) + "\n";
    Out += "EVIOCGSW 0 " + Hex(Zero8) + "\n";
    Out += "EVIOCGREP 0 fa00000021000000\n";  // 250 ms delay, 33 ms period
    return Out;
}

TTestbed::TTestbed() : Testbed_(umockdev_testbed_new()) {
    if (!umockdev_in_mock_environment())
        throw std::runtime_error("run this test under umockdev-wrapper");
}

TTestbed::~TTestbed() {
    g_object_unref(Testbed_);
}

std::string TTestbed::SysPath(int N) const {
    return "/sys/devices/virtual/input/input" + std::to_string(100 + N) + "/event" +
           std::to_string(N);
}

void TTestbed::Add(int N, const std::vector<unsigned>& Keys, bool Announce) {
    const std::string Event = "event" + std::to_string(N);
    const std::string Input = "input" + std::to_string(100 + N);
    const std::string Description =
        "P: /devices/virtual/input/" + Input + "/" + Event + "\nN: input/" + Event +
        "\nE: DEVNAME=/dev/input/" + Event +
        "\nE: ID_INPUT=1\nE: ID_INPUT_KEY=1\nE: ID_INPUT_KEYBOARD=1\nE: MAJOR=13\nE: MINOR=" +
        std::to_string(64 + N) + "\nE: SUBSYSTEM=input\nA: dev=13:" + std::to_string(64 + N) +
        "\n\nP: /devices/virtual/input/" + Input +
        "\nE: ID_INPUT=1\nE: ID_INPUT_KEYBOARD=1\nE: SUBSYSTEM=input\nA: name=Clackwise test "
        "keyboard\n";
    GError* Error = nullptr;
    Check(umockdev_testbed_add_from_string(Testbed_, Description.c_str(), &Error), Error,
          "umockdev device");
    const std::string Ioctl = Dir_ / (Event + ".ioctl");
    std::ofstream(Ioctl) << IoctlText(Keys);
    Check(umockdev_testbed_load_ioctl(Testbed_, ("/dev/input/" + Event).c_str(), Ioctl.c_str(),
                                      &Error),
          Error, "umockdev ioctl");
    if (Announce) umockdev_testbed_uevent(Testbed_, SysPath(N).c_str(), "add");
}

void TTestbed::Remove(int N) {
    umockdev_testbed_uevent(Testbed_, SysPath(N).c_str(), "remove");
    umockdev_testbed_remove_device(Testbed_, SysPath(N).c_str());
}

void TTestbed::Type(int N, const std::vector<std::pair<unsigned, int>>& Keys) {
    const int Fd =
        umockdev_testbed_get_dev_fd(Testbed_, ("/dev/input/event" + std::to_string(N)).c_str());
    if (Fd < 0) throw std::runtime_error("no device fd");
    std::vector<input_event> Events;
    for (const auto& [Code, Value] : Keys) {
        // Stamped as the kernel stamps them, on the clock the daemon asks for.
        timespec Now{};
        clock_gettime(CLOCK_MONOTONIC, &Now);
        input_event Key{};
        Key.input_event_sec = Now.tv_sec;
        Key.input_event_usec = Now.tv_nsec / 1000;
        Key.type = EV_KEY;
        Key.code = static_cast<uint16_t>(Code);
        Key.value = Value;
        input_event Syn = Key;
        Syn.type = EV_SYN;
        Syn.code = SYN_REPORT;
        Syn.value = 0;
        Events.push_back(Key);
        Events.push_back(Syn);
    }
    // One key and its report per write: the kernel hands out whole events only,
    // and a write that umockdev's stream splits would break them apart.
    for (size_t I = 0; I < Events.size(); I += 2) {
        if (write(Fd, &Events[I], 2 * sizeof(input_event)) !=
            static_cast<ssize_t>(2 * sizeof(input_event)))
            throw std::runtime_error("cannot write to the device");
    }
}

TUinputKeyboard::~TUinputKeyboard() {
    if (Events_ >= 0) close(Events_);
    Destroy();
}

std::string TUinputKeyboard::Create() {
    Uinput_ = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (Uinput_ < 0) return std::string("no /dev/uinput here: ") + std::strerror(errno);
    ioctl(Uinput_, UI_SET_EVBIT, EV_KEY);
    for (unsigned Code = 1; Code < 256; ++Code) ioctl(Uinput_, UI_SET_KEYBIT, Code);
    uinput_setup Setup{};
    Setup.id.bustype = BUS_VIRTUAL;
    std::strcpy(Setup.name, "Clackwise test keyboard");
    if (ioctl(Uinput_, UI_DEV_SETUP, &Setup) < 0 || ioctl(Uinput_, UI_DEV_CREATE) < 0)
        return std::string("cannot make a uinput keyboard: ") + std::strerror(errno);
    char SysName[64] = {};
    if (ioctl(Uinput_, UI_GET_SYSNAME(sizeof SysName - 1), SysName) < 0)
        return "the uinput keyboard has no name in sysfs";
    // Its event node, made here from the numbers in sysfs: without udev or a
    // devtmpfs, /dev has none.
    const std::filesystem::path Device =
        std::filesystem::path("/sys/devices/virtual/input") / SysName;
    for (int Try = 0; Try < 100 && Events_ < 0; ++Try) {
        for (const auto& Entry : std::filesystem::directory_iterator(Device)) {
            if (!Entry.path().filename().string().starts_with("event")) continue;
            unsigned Major = 0, Minor = 0;
            char Colon;
            std::ifstream(Entry.path() / "dev") >> Major >> Colon >> Minor;
            const std::string Node = Dir_ / "event";
            if (mknod(Node.c_str(), S_IFCHR | 0600, makedev(Major, Minor)) < 0)
                return std::string("cannot make an event node: ") + std::strerror(errno);
            Events_ = open(Node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (Events_ < 0)
                return std::string("cannot open the event node: ") + std::strerror(errno);
        }
        if (Events_ < 0) std::this_thread::sleep_for(10ms);  // sysfs follows the device
    }
    return Events_ < 0 ? "the uinput keyboard has no event node" : "";
}

void TUinputKeyboard::Type(const std::vector<std::pair<unsigned, int>>& Keys) {
    std::vector<input_event> Events;
    for (const auto& [Code, Value] : Keys) {
        input_event Key{};
        Key.type = EV_KEY;
        Key.code = static_cast<uint16_t>(Code);
        Key.value = Value;
        input_event Syn{};
        Syn.type = EV_SYN;
        Syn.code = SYN_REPORT;
        Events.push_back(Key);
        Events.push_back(Syn);
    }
    const auto Bytes = static_cast<ssize_t>(Events.size() * sizeof(input_event));
    if (write(Uinput_, Events.data(), static_cast<size_t>(Bytes)) != Bytes)
        throw std::runtime_error("cannot write to the uinput keyboard");
}

void TUinputKeyboard::Destroy() {
    if (Uinput_ < 0) return;
    ioctl(Uinput_, UI_DEV_DESTROY);
    close(Uinput_);
    Uinput_ = -1;
}

TFakeSession::TFakeSession(TSeatState State)
    : State_(State), Event_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

TFakeSession::~TFakeSession() {
    sd_event_source_disable_unref(Source_);
    close(Event_);
}

void TFakeSession::Set(TSeatState State) {
    {
        std::lock_guard Lock(Mutex_);
        State_ = State;
    }
    const uint64_t One = 1;
    (void)write(Event_, &One, sizeof One);
}

TSeatState TFakeSession::State() const {
    std::lock_guard Lock(Mutex_);
    return State_;
}

int TFakeSession::Attach(sd_event* Event, std::function<void()> OnChange) {
    OnChange_ = std::move(OnChange);
    const auto OnSet = [](sd_event_source*, int Fd, uint32_t, void* Data) {
        uint64_t Count;
        (void)read(Fd, &Count, sizeof Count);
        static_cast<TFakeSession*>(Data)->OnChange_();
        return 0;
    };
    const int Rc = sd_event_add_io(Event, &Source_, Event_, EPOLLIN, OnSet, this);
    if (Rc >= 0) sd_event_source_set_priority(Source_, Priority::Session);
    return Rc;
}

TDaemon::TDaemon(TSessionCheck& Session, TKeyboards::TWays Hotplug, std::chrono::microseconds Tick)
    : Socket_(Dir_ / "socket") {
    // Other users must reach the socket to be refused by the daemon itself.
    std::filesystem::permissions(Dir_.Path(), std::filesystem::perms::owner_all |
                                                  std::filesystem::perms::group_exec |
                                                  std::filesystem::perms::others_exec);
    Listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    Socket_.copy(Address.sun_path, Socket_.size());
    if (bind(Listen_, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) < 0 ||
        listen(Listen_, SOMAXCONN) < 0)
        throw std::runtime_error("cannot listen");
    std::filesystem::permissions(Socket_, std::filesystem::perms::all);
    Stop_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    Helper_.emplace(Listen_, Session, std::move(Hotplug), Tick);
    Thread_ = std::thread([this] { Helper_->Run(Stop_); });
}

TDaemon::~TDaemon() {
    const uint64_t One = 1;
    (void)write(Stop_, &One, sizeof One);
    Thread_.join();
    Helper_.reset();
    close(Stop_);
    close(Listen_);
}

std::chrono::nanoseconds TDaemon::Cpu() const {
    clockid_t Clock;
    timespec Now{};
    if (pthread_getcpuclockid(const_cast<std::thread&>(Thread_).native_handle(), &Clock) != 0 ||
        clock_gettime(Clock, &Now) != 0)
        return {};
    return std::chrono::seconds(Now.tv_sec) + std::chrono::nanoseconds(Now.tv_nsec);
}

TClient::TClient(const std::string& Socket) {
    Fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    Socket.copy(Address.sun_path, Socket.size());
    if (connect(Fd_, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) < 0)
        throw std::runtime_error("cannot connect to " + Socket);
}

TClient::~TClient() {
    close(Fd_);
}

bool TClient::Fill(std::chrono::milliseconds Timeout) {
    if (Closed_) return false;
    pollfd Fd{Fd_, POLLIN, 0};
    if (poll(&Fd, 1, static_cast<int>(Timeout.count())) <= 0) return false;
    char Bytes[4096];
    const ssize_t N = recv(Fd_, Bytes, sizeof Bytes, 0);
    if (N <= 0) {
        Closed_ = true;
        return false;
    }
    Buffer_.append(Bytes, static_cast<size_t>(N));
    Arrivals_.push_back({std::chrono::steady_clock::now(), static_cast<size_t>(N)});
    return true;
}

std::optional<KeyHelperRecord> TClient::Next(std::chrono::milliseconds Timeout) {
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    for (;;) {
        KeyHelperRecord Record;
        const int Rc = KeyHelperParseRecord(Buffer_.data(), Buffer_.size(), &Record);
        if (Rc < 0) throw std::runtime_error("a broken record from the daemon");
        if (Rc > 0) {
            Buffer_.erase(0, KEYHELPER_RECORD_SIZE);
            return Record;
        }
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
            Deadline - std::chrono::steady_clock::now());
        if (Left.count() <= 0 || !Fill(Left)) return std::nullopt;
    }
}

std::string TClient::Bytes(size_t Count, std::chrono::milliseconds Timeout) {
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    while (Buffer_.size() < Count) {
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
            Deadline - std::chrono::steady_clock::now());
        if (Left.count() <= 0 || !Fill(Left)) break;
    }
    std::string Out = Buffer_.substr(0, Count);
    Buffer_.erase(0, Out.size());
    return Out;
}

bool TClient::Silent(std::chrono::milliseconds Quiet) {
    return Buffer_.empty() && !Fill(Quiet) && !Closed_;
}

std::string TClient::Drain(std::chrono::milliseconds Quiet) {
    while (Fill(Quiet)) {
    }
    return std::exchange(Buffer_, {});
}

void TClient::Listen(std::chrono::milliseconds For) {
    const auto Deadline = std::chrono::steady_clock::now() + For;
    for (;;) {
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
            Deadline - std::chrono::steady_clock::now());
        if (Left.count() <= 0) return;
        Fill(Left);
    }
}

void TClient::ShutWrite() {
    shutdown(Fd_, SHUT_WR);
}

bool TClient::WriteUntilDropped(std::chrono::milliseconds Timeout) {
    const std::string Block(64 * 1024, 'x');
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    while (std::chrono::steady_clock::now() < Deadline) {
        pollfd Fd{Fd_, POLLOUT, 0};
        if (poll(&Fd, 1, 100) <= 0) continue;
        const ssize_t N = send(Fd_, Block.data(), Block.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (N < 0 && (errno == EPIPE || errno == ECONNRESET)) return true;
    }
    return false;
}

std::optional<std::pair<uid_t, gid_t>> Nobody() {
    const passwd* Entry = getpwnam("nobody");
    if (!Entry) return std::nullopt;
    return std::pair{Entry->pw_uid, Entry->pw_gid};
}

TConnectFlood::TConnectFlood(const std::string& Socket, int Processes) {
    const auto User = Nobody();
    if (!User) throw std::runtime_error("no user nobody");
    void* Shared =
        mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (Shared == MAP_FAILED) throw std::runtime_error("no shared memory");
    Counter_ = static_cast<uint64_t*>(Shared);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    Socket.copy(Address.sun_path, sizeof Address.sun_path - 1);
    for (int I = 0; I < Processes; ++I) {
        const pid_t Pid = fork();
        if (Pid < 0) throw std::runtime_error("cannot fork");
        if (Pid > 0) {
            Children_.push_back(Pid);
            continue;
        }
        // Only system calls from here: the parent has threads. Out of any
        // folder first, which the other user might not be allowed to stay in.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (chdir("/") < 0 || setgroups(0, nullptr) < 0 || setgid(User->second) < 0 ||
            setuid(User->first) < 0)
            _exit(1);
        for (;;) {
            const int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (Fd < 0) _exit(1);
            if (connect(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0) {
                __atomic_add_fetch(Counter_, 1, __ATOMIC_RELAXED);
                char Record[KEYHELPER_RECORD_SIZE];
                (void)!read(Fd, Record, sizeof Record);  // the refusal, or the close
            }
            close(Fd);
        }
    }
}

TConnectFlood::~TConnectFlood() {
    for (const pid_t Pid : Children_) kill(Pid, SIGKILL);
    for (const pid_t Pid : Children_) waitpid(Pid, nullptr, 0);
    munmap(Counter_, sizeof(uint64_t));
}

uint64_t TConnectFlood::Connections() const {
    return __atomic_load_n(Counter_, __ATOMIC_RELAXED);
}

KeyHelperRecord Status(uint8_t Keyboards, bool Active, uint8_t Detail) {
    return KeyHelperMakeRecord(KEYHELPER_KIND_STATUS, 0, 0, Keyboards,
                               Active ? KEYHELPER_STATUS_ACTIVE : Detail);
}

KeyHelperRecord Key(uint8_t Kind, uint8_t Class, uint8_t Slot, uint8_t Keyboards) {
    return KeyHelperMakeRecord(Kind, Class, Slot, Keyboards, 0);
}

std::string Describe(const KeyHelperRecord& R) {
    static const char* const Kinds[] = {"?", "press", "release", "repeat", "status", "refused"};
    static const char* const Classes[] = {"other", "shift", "ctrl", "alt"};
    char Text[128];
    std::snprintf(Text, sizeof Text, "%s class=%s slot=%u keyboards=%u detail=%u",
                  R.kind < 6 ? Kinds[R.kind] : "?", R.key_class < 4 ? Classes[R.key_class] : "?",
                  R.slot, R.keyboards, R.detail);
    return Text;
}

}  // namespace clackwise::keyhelper::test

bool operator==(const KeyHelperRecord& A, const KeyHelperRecord& B) {
    return std::memcmp(&A, &B, sizeof A) == 0;
}

void PrintTo(const KeyHelperRecord& Record, std::ostream* Out) {
    *Out << clackwise::keyhelper::test::Describe(Record);
}
