/* The wire format header is plain C: this file only has to compile. */
#include "keyhelper/KeyHelperProtocol.h"

int KeyHelperProtocolCompilesAsC(void) {
    KeyHelperRecord Record = KeyHelperMakeRecord(KEYHELPER_KIND_STATUS, 0, 0, 1, 0);
    return KeyHelperParseRecord(&Record, sizeof Record, &Record);
}
