// <windows.h> without the macros that would rename our own functions of the
// same names (MessageBox, LoadLibrary, SendMessage stand for their W forms).
#pragma once

#include <windows.h>

#undef MessageBox
#undef LoadLibrary
#undef SendMessage
