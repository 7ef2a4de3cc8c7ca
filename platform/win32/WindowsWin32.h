// <windows.h> without the macros that would rename our own functions of the
// same names (MessageBox, LoadLibrary, SendMessage, PostMessage and the profile functions
// stand for their W forms there).
#pragma once

#include <windows.h>

#undef MessageBox
#undef LoadLibrary
#undef SendMessage
#undef PostMessage
#undef GetPrivateProfileString
#undef WritePrivateProfileString
