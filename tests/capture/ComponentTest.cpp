// The keyboard notification component over the stand-in hook libraries: its
// two states and their events, its clean-up when installing fails, and its
// window procedure, reached directly and through the X server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <xcb/xcb.h>
#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/PlonqKbdNtfy.h"
#include "capture/plonqkhlib.h"
#include "platform/MessageBox.h"
#include "platform/MessageWindow.h"
#include "tests/capture/TestHookLibrary.h"
#include "tests/support/Wait.h"

namespace clackwise {
namespace {

namespace fs = std::filesystem;

// A connection of its own, as another client of the server.
class XClient {
  public:
    XClient() : Connection_(xcb_connect(nullptr, nullptr)) {}
    ~XClient() { xcb_disconnect(Connection_); }

    bool WindowExists(uint32_t Window) {
        auto* Reply = xcb_get_window_attributes_reply(
            Connection_, xcb_get_window_attributes(Connection_, Window), nullptr);
        const bool Exists = Reply != nullptr;
        std::free(Reply);
        return Exists;
    }

    // Class and map state of a window; false when it does not exist.
    bool IsUnmappedInputOnly(uint32_t Window) {
        auto* Reply = xcb_get_window_attributes_reply(
            Connection_, xcb_get_window_attributes(Connection_, Window), nullptr);
        const bool Result = Reply && Reply->_class == XCB_WINDOW_CLASS_INPUT_ONLY &&
                            Reply->map_state == XCB_MAP_STATE_UNMAPPED;
        std::free(Reply);
        return Result;
    }

    void SendClientMessage(uint32_t Window, uint8_t Format, uint32_t Msg, uint32_t wParam,
                           uint32_t lParam) {
        xcb_client_message_event_t Event{};
        Event.response_type = XCB_CLIENT_MESSAGE;
        Event.format = Format;
        Event.window = Window;
        Event.data.data32[0] = Msg;
        Event.data.data32[1] = wParam;
        Event.data.data32[2] = lParam;
        xcb_send_event(Connection_, 0, Window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&Event));
        xcb_flush(Connection_);
    }

  private:
    xcb_connection_t* Connection_;
};

using test::HoldsFor;
using test::WaitUntil;

struct Message {
    int32_t Key, lParam;
    bool operator==(const Message&) const = default;
};

class ComponentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetMessageBoxHandler([](const std::string&, const std::string&, TMessageBoxIcon) {});
        Hook = Load("full");
        ASSERT_NE(Hook, nullptr);
        Notify.OnChange = [this](TPlonqKeyboardNotify* Sender) {
            EXPECT_EQ(Sender, &Notify);
            Changes.push_back(Notify.GetEnabled());
        };
        Notify.OnKeyboardMessage = [this](TPlonqKeyboardNotify* Sender, int32_t Key, int32_t lParam,
                                          bool& fDiscard) {
            EXPECT_EQ(Sender, &Notify);
            EXPECT_FALSE(fDiscard);
            Messages.push_back({Key, lParam});
            fDiscard = Discard;
        };
    }
    void TearDown() override {
        Notify.OnChange = nullptr;
        Notify.SetEnabled(false);
        Unload();
        SetMessageBoxHandler({});
    }

    TestHookRecord* Load(const std::string& Variant) {
        const fs::path Dir = fs::path(TEST_HOOKLIB_DIR) / Variant;
        plonqkhlib::LoadHookLibrary(Dir.string());
        Handle = dlopen((Dir / CLACKWISE_HOOKLIB_FILE_NAME).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!Handle) return nullptr;
        auto State = reinterpret_cast<TestHookRecord* (*)()>(dlsym(Handle, "TestHookState"));
        return State ? State() : nullptr;
    }
    void Unload() {
        if (Handle) dlclose(Handle);
        Handle = nullptr;
        Hook = nullptr;
        plonqkhlib::FreeHookLibrary();
    }

    void* Handle = nullptr;
    TestHookRecord* Hook = nullptr;
    TPlonqKeyboardNotify Notify;
    std::vector<bool> Changes;
    std::vector<Message> Messages;
    bool Discard = false;
    XClient Server;
};

TEST_F(ComponentTest, EnableAndDisableFireOnChangeOnceEach) {
    EXPECT_FALSE(Notify.GetEnabled());
    EXPECT_EQ(Notify.WindowHandle(), 0u);
    Notify.SetEnabled(false);  // already so: nothing happens
    EXPECT_TRUE(Changes.empty());

    Notify.SetEnabled(true);
    ASSERT_TRUE(Notify.GetEnabled());
    const uint32_t Window = Notify.WindowHandle();
    EXPECT_NE(Window, 0u);
    EXPECT_TRUE(Server.IsUnmappedInputOnly(Window));
    EXPECT_EQ(Hook->InstallCalls, 1);
    EXPECT_EQ(Hook->InstallWindow, Window);
    EXPECT_EQ(Hook->InstallMessage, 1060u);

    Notify.SetEnabled(true);  // already so: nothing happens
    EXPECT_EQ(Hook->InstallCalls, 1);

    Notify.SetEnabled(false);
    EXPECT_FALSE(Notify.GetEnabled());
    EXPECT_EQ(Notify.WindowHandle(), 0u);
    EXPECT_EQ(Hook->UninstallCalls, 1);
    EXPECT_EQ(Hook->UninstallWindow, Window);
    EXPECT_FALSE(Server.WindowExists(Window));
    EXPECT_EQ(Changes, (std::vector<bool>{true, false}));
}

TEST_F(ComponentTest, FailedEnableCleansUpAndFiresNothing) {
    // The hook refuses.
    Hook->InstallResult = -1;
    try {
        Notify.SetEnabled(true);
        ADD_FAILURE() << "no error";
    } catch (const EKbdNotifyError& E) {
        EXPECT_STREQ(E.what(), "Could not install keyboard hook");
    }
    EXPECT_FALSE(Notify.GetEnabled());
    EXPECT_EQ(Notify.WindowHandle(), 0u);
    EXPECT_FALSE(Server.WindowExists(Hook->InstallWindow));

    // The library's own error passes unchanged.
    Hook->InstallResult = 0;
    Hook->InstallThrows = true;
    try {
        Notify.SetEnabled(true);
        ADD_FAILURE() << "no error";
    } catch (const EKbdNotifyError&) {
        ADD_FAILURE() << "the library's error was replaced";
    } catch (const std::runtime_error& E) {
        EXPECT_STREQ(E.what(), "failure inside the hook library");
    }
    EXPECT_FALSE(Notify.GetEnabled());
    EXPECT_FALSE(Server.WindowExists(Hook->InstallWindow));
    EXPECT_EQ(Hook->UninstallCalls, 0);

    // A library without the entry point, and no library at all.
    Unload();
    ASSERT_NE(Load("no-install"), nullptr);
    EXPECT_THROW(Notify.SetEnabled(true), EKbdNotifyError);
    EXPECT_FALSE(Notify.GetEnabled());
    Unload();
    EXPECT_THROW(Notify.SetEnabled(true), EKbdNotifyError);
    EXPECT_FALSE(Notify.GetEnabled());

    EXPECT_TRUE(Changes.empty());
}

TEST_F(ComponentTest, DisablingWithoutUninstallEntryStillRemovesTheWindow) {
    Unload();
    ASSERT_NE(Load("no-uninstall"), nullptr);
    Notify.SetEnabled(true);
    const uint32_t Window = Notify.WindowHandle();
    ASSERT_TRUE(Server.WindowExists(Window));
    Notify.SetEnabled(false);
    EXPECT_FALSE(Notify.GetEnabled());
    EXPECT_FALSE(Server.WindowExists(Window));
    EXPECT_EQ(Changes, (std::vector<bool>{true, false}));
}

TEST_F(ComponentTest, DestroyingAnEnabledComponentRemovesTheHook) {
    auto Owned = std::make_unique<TPlonqKeyboardNotify>();
    int OwnedChanges = 0;
    Owned->OnChange = [&](TPlonqKeyboardNotify*) { ++OwnedChanges; };
    Owned->SetEnabled(true);
    const uint32_t Window = Owned->WindowHandle();
    OwnedChanges = 0;
    Owned.reset();
    EXPECT_EQ(OwnedChanges, 1);
    EXPECT_EQ(Hook->UninstallCalls, 1);
    EXPECT_EQ(Hook->UninstallWindow, Window);
    EXPECT_FALSE(Server.WindowExists(Window));
}

TEST_F(ComponentTest, WindowProcedureAnswersKeyboardMessagesOnly) {
    Notify.SetEnabled(true);
    const uint32_t Window = Notify.WindowHandle();

    EXPECT_EQ(SendMessage(Window, 1060, 65, 0x001E0001), 0);
    EXPECT_EQ(SendMessage(Window, 1060, 65, 0xC01E0001), 0);
    EXPECT_EQ(Messages, (std::vector<Message>{{65, 0x001E0001}, {65, int32_t(0xC01E0001)}}));
    EXPECT_LT(Messages[1].lParam, 0);  // a release reads as negative

    Discard = true;
    EXPECT_EQ(SendMessage(Window, 1060, 66, 0x00300001), 1);
    EXPECT_EQ(Messages.size(), 3u);

    EXPECT_EQ(SendMessage(Window, 1061, 67, 0), 0);  // not the keyboard message
    EXPECT_EQ(SendMessage(Window, 0, 67, 0), 0);
    EXPECT_EQ(Messages.size(), 3u);

    Notify.OnKeyboardMessage = nullptr;
    EXPECT_EQ(SendMessage(Window, 1060, 68, 0), 0);
    EXPECT_EQ(SendMessage(0x7fffffff, 1060, 68, 0), 0);  // no such window
}

TEST_F(ComponentTest, MessagesThroughTheServerReachTheHandler) {
    Notify.SetEnabled(true);
    const uint32_t Window = Notify.WindowHandle();
    Server.SendClientMessage(Window, 8, 1060, 1, 1);   // not format 32: ignored
    Server.SendClientMessage(Window, 32, 1061, 2, 2);  // another message: ignored
    Server.SendClientMessage(Window, 32, 1060, 16, 0x002A0001);
    Server.SendClientMessage(Window, 32, 1060, 16, 0xC02A0001);
    ASSERT_TRUE(WaitUntil([&] { return Messages.size() >= 2; }));
    EXPECT_EQ(Messages, (std::vector<Message>{{16, 0x002A0001}, {16, int32_t(0xC02A0001)}}));
}

TEST_F(ComponentTest, HandlerMayDisableTheComponent) {
    Notify.SetEnabled(true);
    const uint32_t Window = Notify.WindowHandle();
    Notify.OnKeyboardMessage = [this](TPlonqKeyboardNotify*, int32_t Key, int32_t, bool&) {
        Messages.push_back({Key, 0});
        Notify.SetEnabled(false);
    };
    Server.SendClientMessage(Window, 32, 1060, 65, 0x001E0001);
    Server.SendClientMessage(Window, 32, 1060, 66, 0x00300001);  // to a window now gone
    ASSERT_TRUE(WaitUntil([&] { return !Notify.GetEnabled(); }));
    EXPECT_TRUE(HoldsFor([&] { return Messages.size() == 1; }, std::chrono::milliseconds(200)));
    EXPECT_EQ(Messages, (std::vector<Message>{{65, 0}}));
    EXPECT_FALSE(Server.WindowExists(Window));
}

}  // namespace
}  // namespace clackwise
