/*
 * The key helper's wire format: what clackwise-keyhelper writes to its clients
 * and the only thing that crosses from the privileged side. Shared by the
 * daemon and the hook library; plain C so either side can include it.
 *
 * Transport: a Unix stream socket. Its path is KEYHELPER_SOCKET_PATH, or the
 * value of the environment variable KEYHELPER_SOCKET_ENV when that is set (the
 * daemon also takes --socket PATH). The client never writes: the daemon drops
 * a client that sends anything. A client may shut down its own sending side.
 *
 * The stream is a sequence of records of exactly KEYHELPER_RECORD_SIZE bytes,
 * all fields single bytes (no byte order):
 *
 *   byte 0  magic      KEYHELPER_MAGIC
 *   byte 1  version    KEYHELPER_PROTOCOL_VERSION
 *   byte 2  kind       enum KeyHelperKind
 *   byte 3  key_class  enum KeyHelperClass (key records), 0 otherwise
 *   byte 4  slot       key records: 0..KEYHELPER_MAX_SLOTS-1, 0 otherwise
 *   byte 5  keyboards  number of keyboards read (capped at 255), every kind
 *   byte 6  detail     status: KEYHELPER_STATUS_* bits; refused: enum
 *                      KeyHelperRefusal; key records: 0
 *   byte 7  reserved   0
 *
 * The conversation:
 *   - An accepted client first gets one STATUS record, and another one each
 *     time the number of keyboards or the session's state changes.
 *   - Records leave the daemon in batches, on a fixed tick of the daemon's
 *     clock (KEYHELPER_TICK_MS): no record says more about when its key went
 *     than which tick it fell into. Every event is in some batch, in order.
 *   - PRESS, REPEAT and RELEASE come only while the status says
 *     KEYHELPER_STATUS_ACTIVE. Before the daemon reports the session as not
 *     active, it releases every slot that is down; a client should still treat
 *     a status without ACTIVE, and a lost connection, as "every key up".
 *   - A slot is the first number free among the keys down at the press; the
 *     REPEATs and the RELEASE of that key carry the same slot, and the slot is
 *     free again after the RELEASE. Keys held on a keyboard that goes away are
 *     released. A RELEASE of a slot the client does not know as down (it
 *     connected while the key was held) is to be ignored.
 *   - REPEAT is the kernel's auto-repeat of the key in that slot.
 *   - A refused client gets one REFUSED record, then the daemon closes the
 *     connection. So does an accepted client whose user is no longer the
 *     user of seat0's active session (NOT_SESSION_USER, or NO_SESSION when
 *     the seat has none). KeyHelperRefusalText names the reason for a message.
 *   - While the daemon cannot tell whether the session is locked (no system
 *     bus, or logind does not answer) it passes nothing, and says so with
 *     KEYHELPER_STATUS_LOCK_UNKNOWN in a status without ACTIVE. A later status
 *     with ACTIVE ends that.
 *
 * Key codes and key names never appear: a key is only its class and slot.
 * The classes are Shift, Ctrl, Alt (AltGr too), erase (Backspace and Delete,
 * one class, so a correction can be counted) and every other key. A client
 * built before the erase class takes a record of it as broken: the daemon
 * and the hook library are installed together.
 * A record with another magic, version, kind or a non-zero reserved byte, or
 * a stream that ends inside a record, is broken: drop the connection.
 */
#ifndef KEYHELPER_KEYHELPERPROTOCOL_H
#define KEYHELPER_KEYHELPERPROTOCOL_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KEYHELPER_SOCKET_PATH "/run/clackwise-keyhelper/socket"
#define KEYHELPER_SOCKET_ENV "CLACKWISE_KEYHELPER_SOCKET"

#define KEYHELPER_MAGIC 0xCBu
#define KEYHELPER_PROTOCOL_VERSION 1u
#define KEYHELPER_RECORD_SIZE 8u
#define KEYHELPER_MAX_SLOTS 64u
#define KEYHELPER_TICK_MS 50u

enum KeyHelperKind {
    KEYHELPER_KIND_PRESS = 1,
    KEYHELPER_KIND_RELEASE = 2,
    KEYHELPER_KIND_REPEAT = 3,
    KEYHELPER_KIND_STATUS = 4,
    KEYHELPER_KIND_REFUSED = 5
};

enum KeyHelperClass {
    KEYHELPER_CLASS_OTHER = 0,
    KEYHELPER_CLASS_SHIFT = 1,
    KEYHELPER_CLASS_CTRL = 2,
    KEYHELPER_CLASS_ALT = 3,
    KEYHELPER_CLASS_ERASE = 4 /* Backspace or Delete, told apart from neither */
};

/* Status bits. ACTIVE: the client's session is the active, unlocked session
 * of seat0, so keys are being passed on. LOCK_UNKNOWN (never with ACTIVE):
 * nothing is passed on because whether the session is locked cannot be known. */
#define KEYHELPER_STATUS_ACTIVE 0x01u
#define KEYHELPER_STATUS_LOCK_UNKNOWN 0x02u

enum KeyHelperRefusal {
    KEYHELPER_REFUSED_NOT_SESSION_USER = 1, /* not the user of seat0's active session */
    KEYHELPER_REFUSED_NO_SESSION = 2,       /* seat0 has no active session */
    KEYHELPER_REFUSED_TOO_MANY_CLIENTS = 3,
    KEYHELPER_REFUSED_NO_CREDENTIALS = 4 /* the peer's credentials could not be read */
};

typedef struct KeyHelperRecord {
    uint8_t magic;
    uint8_t version;
    uint8_t kind;
    uint8_t key_class;
    uint8_t slot;
    uint8_t keyboards;
    uint8_t detail;
    uint8_t reserved;
} KeyHelperRecord;

#ifdef __cplusplus
static_assert(sizeof(KeyHelperRecord) == KEYHELPER_RECORD_SIZE, "record size");
static_assert(offsetof(KeyHelperRecord, detail) == 6, "record layout");
#else
_Static_assert(sizeof(KeyHelperRecord) == KEYHELPER_RECORD_SIZE, "record size");
_Static_assert(offsetof(KeyHelperRecord, detail) == 6, "record layout");
#endif

/* A record filled in for sending; the fields that do not apply are 0. */
static inline KeyHelperRecord KeyHelperMakeRecord(uint8_t Kind, uint8_t KeyClass, uint8_t Slot,
                                                  uint8_t Keyboards, uint8_t Detail) {
    KeyHelperRecord Record;
    Record.magic = KEYHELPER_MAGIC;
    Record.version = KEYHELPER_PROTOCOL_VERSION;
    Record.kind = Kind;
    Record.key_class = KeyClass;
    Record.slot = Slot;
    Record.keyboards = Keyboards;
    Record.detail = Detail;
    Record.reserved = 0;
    return Record;
}

/*
 * Reads one record from the start of Bytes (Size bytes available).
 * Returns 1 and fills *Out when a whole, valid record is there; 0 when fewer
 * than KEYHELPER_RECORD_SIZE bytes are there yet (wait for more, or, at the end
 * of the stream, the stream is truncated); -1 when the bytes are not a record
 * of this version (drop the connection).
 */
static inline int KeyHelperParseRecord(const void* Bytes, size_t Size, KeyHelperRecord* Out) {
    KeyHelperRecord Record;
    if (Size < KEYHELPER_RECORD_SIZE) return 0;
    memcpy(&Record, Bytes, KEYHELPER_RECORD_SIZE);
    if (Record.magic != KEYHELPER_MAGIC || Record.version != KEYHELPER_PROTOCOL_VERSION ||
        Record.reserved != 0)
        return -1;
    switch (Record.kind) {
        case KEYHELPER_KIND_PRESS:
        case KEYHELPER_KIND_RELEASE:
        case KEYHELPER_KIND_REPEAT:
            if (Record.key_class > KEYHELPER_CLASS_ERASE || Record.slot >= KEYHELPER_MAX_SLOTS ||
                Record.detail != 0)
                return -1;
            break;
        case KEYHELPER_KIND_STATUS:
            if (Record.key_class != 0 || Record.slot != 0 ||
                (Record.detail & ~(KEYHELPER_STATUS_ACTIVE | KEYHELPER_STATUS_LOCK_UNKNOWN)) != 0 ||
                Record.detail == (KEYHELPER_STATUS_ACTIVE | KEYHELPER_STATUS_LOCK_UNKNOWN))
                return -1;
            break;
        case KEYHELPER_KIND_REFUSED:
            if (Record.key_class != 0 || Record.slot != 0 ||
                Record.detail < KEYHELPER_REFUSED_NOT_SESSION_USER ||
                Record.detail > KEYHELPER_REFUSED_NO_CREDENTIALS)
                return -1;
            break;
        default:
            return -1;
    }
    *Out = Record;
    return 1;
}

/* An English sentence for a refusal reason, for the client's message. */
static inline const char* KeyHelperRefusalText(uint8_t Reason) {
    switch (Reason) {
        case KEYHELPER_REFUSED_NOT_SESSION_USER:
            return "the key helper serves only the user of the active session on seat0";
        case KEYHELPER_REFUSED_NO_SESSION:
            return "the key helper found no active session on seat0";
        case KEYHELPER_REFUSED_TOO_MANY_CLIENTS:
            return "the key helper has too many clients";
        case KEYHELPER_REFUSED_NO_CREDENTIALS:
            return "the key helper could not check who is asking";
        default:
            return "the key helper refused the connection";
    }
}

#ifdef __cplusplus
}
#endif

#endif /* KEYHELPER_KEYHELPERPROTOCOL_H */
