// A Wine test bench for one test process: a private Xvfb with openbox (without
// a window manager Wine stalls for seconds on closing windows and removing
// tray icons), trayer as an XEmbed tray when asked for, and a Wine prefix of
// its own, cloned with hard links from the build's prefix into a folder
// beside it, so that its wineserver and its tray belong to this display
// alone. Windows programs run in it with their exit code and standard error
// read back. Everything else it keeps in the temporary folder (TMPDIR).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Child.h"
#include "tests/support/TempDir.h"
#include "tests/support/Trayer.h"
#include "tests/support/XvfbServer.h"

namespace clackwise::test {

// How the desktop of a session differs from the build's prefix.
struct TWineDesktop {
    bool Tray = true;    // trayer as the notification area
    bool Tahoma = true;  // Wine's Tahoma among the prefix's fonts, as the tests' prefix has it
    int Dpi = 96;        // the screen's dots per inch (Wine's LogPixels)
};

class TWineSession {
  public:
    // Throws std::runtime_error when a part does not come up.
    TWineSession(const std::string& TemplatePrefix, const std::string& WineRunScript,
                 TWineDesktop Desktop = {});
    TWineSession(const std::string& TemplatePrefix, const std::string& WineRunScript, bool Tray)
        : TWineSession(TemplatePrefix, WineRunScript, TWineDesktop{.Tray = Tray}) {}
    ~TWineSession();  // ends every Wine process of the prefix, then the display
    TWineSession(const TWineSession&) = delete;
    TWineSession& operator=(const TWineSession&) = delete;

    const std::string& Display() const { return Display_; }
    const std::string& Prefix() const { return Prefix_; }
    const std::string& Scratch() const { return Temp_.Path(); }  // removed at the end

    // A Windows program running under Wine in Directory, with the changes
    // of Env to Wine's environment (CLACKWISE_LANGUAGE, say).
    class TProgram {
      public:
        TProgram(const TWineSession& Session, const std::string& Program,
                 const std::vector<std::string>& Args, const std::string& Directory,
                 const TEnv& Env = {});
        // Its exit code (modulo 256), or -1 when it did not end in time.
        int Wait(std::chrono::milliseconds Limit);
        std::string Errors();  // its standard error so far
        std::string Output();  // its standard output, after it ended

      private:
        std::unique_ptr<TChild> Child_;
    };

    std::unique_ptr<TProgram> Start(const std::string& Program,
                                    const std::vector<std::string>& Args,
                                    const std::string& Directory, const TEnv& Env = {}) const;
    // Runs a Windows program to its end; its standard output, or nullopt when
    // it failed or did not end within Limit.
    std::optional<std::string> Run(
        const std::string& Program, const std::vector<std::string>& Args,
        std::chrono::milliseconds Limit = std::chrono::seconds(30)) const;
    // Runs a Linux program (xdotool, xwininfo, import) on this display; its output.
    std::string RunOnDisplay(const std::vector<std::string>& Argv) const;

    // A Linux path as Wine's programs name it (drive Z: is the root).
    static std::string WindowsPath(const std::string& Path);

  private:
    TEnv WineEnvironment() const;

    TTempDir Temp_;
    std::unique_ptr<TTempDir> Clone_;  // on the build's prefix's file system
    std::unique_ptr<XvfbServer> Xvfb_;
    std::string Display_;
    std::string Prefix_;
    std::unique_ptr<TChild> WindowManager_;
    std::unique_ptr<TTrayer> Trayer_;
};

}  // namespace clackwise::test
