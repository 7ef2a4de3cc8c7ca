// Helpers of the tray tests: a StatusNotifierItem host on a private session
// bus, D-Bus calls to it, and a look at trayer's part of the window tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Child.h"
#include "tests/support/SessionBus.h"

namespace clackwise::test {

// How many times Part occurs in Text, overlapping ones included.
size_t Count(const std::string& Text, const std::string& Part);

// A window inside trayer's panel whose line in `xwininfo -root -tree` names
// ClassName (the program's WM_CLASS); nullopt when there is none.
std::optional<uint32_t> FindTrayedWindow(const std::string& Display, const std::string& ClassName);

// A private session bus with a StatusNotifierWatcher and a host on it (the
// watcher script beside the tests), up before any program that should see it starts.
class TSniHost {
  public:
    TSniHost(const std::string& Dir, const std::string& WatcherScript);
    bool Ready() const { return Ready_; }
    const std::string& Address() const { return Address_; }
    // The bus names of the registered items, as the watcher lists them.
    std::vector<std::string> Items(bool Pump = false) const;

  private:
    TSessionBus Bus_;
    std::optional<TChild> Watcher_;
    std::string Address_;
    bool Ready_ = false;
};

// gdbus with the bus of Host: calls a method, reads a property.
std::string GdbusCall(const TSniHost& Host, const std::string& Dest, const std::string& Path,
                      const std::string& Method, const std::vector<std::string>& Args,
                      bool Pump = false);
std::string GdbusProperty(const TSniHost& Host, const std::string& Dest, const std::string& Path,
                          const std::string& Interface, const std::string& Name, bool Pump = false);

}  // namespace clackwise::test
