// COM for the calling thread for as long as a scope lasts (the shell's
// shortcut objects need it), and uninitialised again only if this scope
// initialised it.
#pragma once

#include "platform/win32/WindowsWin32.h"

#include <objbase.h>

namespace clackwise::win32 {

class TComScope {
  public:
    TComScope() : Result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~TComScope() {
        if (SUCCEEDED(Result_)) CoUninitialize();
    }
    TComScope(const TComScope&) = delete;
    TComScope& operator=(const TComScope&) = delete;

  private:
    HRESULT Result_;
};

}  // namespace clackwise::win32
