// The record parser the hook library reads the daemon's stream with: whole
// records pass, a short read waits, anything broken is told apart.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "keyhelper/KeyHelperProtocol.h"

namespace {

std::vector<uint8_t> Bytes(const KeyHelperRecord& Record) {
    std::vector<uint8_t> Out(sizeof Record);
    std::memcpy(Out.data(), &Record, sizeof Record);
    return Out;
}

TEST(KeyHelperProtocolTest, LayoutIsFixed) {
    const KeyHelperRecord Record =
        KeyHelperMakeRecord(KEYHELPER_KIND_PRESS, KEYHELPER_CLASS_ALT, 5, 2, 0);
    EXPECT_EQ(Bytes(Record), (std::vector<uint8_t>{0xCB, 1, 1, 3, 5, 2, 0, 0}));
}

TEST(KeyHelperProtocolTest, WholeRecordsPass) {
    const KeyHelperRecord Good[] = {
        KeyHelperMakeRecord(KEYHELPER_KIND_PRESS, KEYHELPER_CLASS_OTHER, 0, 1, 0),
        KeyHelperMakeRecord(KEYHELPER_KIND_REPEAT, KEYHELPER_CLASS_SHIFT, 63, 255, 0),
        KeyHelperMakeRecord(KEYHELPER_KIND_RELEASE, KEYHELPER_CLASS_CTRL, 1, 0, 0),
        KeyHelperMakeRecord(KEYHELPER_KIND_STATUS, 0, 0, 3, KEYHELPER_STATUS_ACTIVE),
        KeyHelperMakeRecord(KEYHELPER_KIND_STATUS, 0, 0, 0, 0),
        KeyHelperMakeRecord(KEYHELPER_KIND_STATUS, 0, 0, 1, KEYHELPER_STATUS_LOCK_UNKNOWN),
        KeyHelperMakeRecord(KEYHELPER_KIND_REFUSED, 0, 0, 0, KEYHELPER_REFUSED_NO_SESSION),
    };
    for (const KeyHelperRecord& Record : Good) {
        KeyHelperRecord Out{};
        const std::vector<uint8_t> In = Bytes(Record);
        EXPECT_EQ(KeyHelperParseRecord(In.data(), In.size(), &Out), 1);
        EXPECT_EQ(std::memcmp(&Out, &Record, sizeof Out), 0);
    }
}

TEST(KeyHelperProtocolTest, TruncatedRecordWaits) {
    const std::vector<uint8_t> In =
        Bytes(KeyHelperMakeRecord(KEYHELPER_KIND_PRESS, KEYHELPER_CLASS_OTHER, 0, 1, 0));
    KeyHelperRecord Out{};
    for (size_t Size = 0; Size < In.size(); ++Size)
        EXPECT_EQ(KeyHelperParseRecord(In.data(), Size, &Out), 0) << Size << " bytes";
}

TEST(KeyHelperProtocolTest, BrokenRecordsAreRejected) {
    // Each row spoils one byte of a good press record.
    const struct {
        size_t Byte;
        uint8_t Value;
    } Table[] = {
        {0, 0x00},
        {0, 0xCA},  // magic
        {1, 0},
        {1, 2},  // version
        {2, 0},
        {2, 6},
        {2, 0xFF},                 // kind
        {3, 5},                    // class
        {4, KEYHELPER_MAX_SLOTS},  // slot
        {6, 1},                    // detail of a key record
        {7, 1},                    // reserved
    };
    for (const auto& Row : Table) {
        std::vector<uint8_t> In =
            Bytes(KeyHelperMakeRecord(KEYHELPER_KIND_PRESS, KEYHELPER_CLASS_OTHER, 0, 1, 0));
        In[Row.Byte] = Row.Value;
        KeyHelperRecord Out{};
        EXPECT_EQ(KeyHelperParseRecord(In.data(), In.size(), &Out), -1)
            << "byte " << Row.Byte << " = " << int(Row.Value);
    }
    const KeyHelperRecord Bad[] = {
        KeyHelperMakeRecord(KEYHELPER_KIND_STATUS, 0, 0, 1, 0x04),
        // Active, yet the lock unknown: a contradiction.
        KeyHelperMakeRecord(KEYHELPER_KIND_STATUS, 0, 0, 1,
                            KEYHELPER_STATUS_ACTIVE | KEYHELPER_STATUS_LOCK_UNKNOWN),
        KeyHelperMakeRecord(KEYHELPER_KIND_STATUS, 1, 0, 1, 0),
        KeyHelperMakeRecord(KEYHELPER_KIND_REFUSED, 0, 0, 0, 0),
        KeyHelperMakeRecord(KEYHELPER_KIND_REFUSED, 0, 0, 0, 99),
    };
    for (const KeyHelperRecord& Record : Bad) {
        const std::vector<uint8_t> In = Bytes(Record);
        KeyHelperRecord Out{};
        EXPECT_EQ(KeyHelperParseRecord(In.data(), In.size(), &Out), -1);
    }
}

TEST(KeyHelperProtocolTest, GarbageStreamIsCaughtAtTheFirstRecord) {
    const char Text[] = "GET / HTTP/1.1\r\n";  // a wrong server on the socket
    KeyHelperRecord Out{};
    EXPECT_EQ(KeyHelperParseRecord(Text, sizeof Text - 1, &Out), -1);
}

TEST(KeyHelperProtocolTest, EveryReasonHasItsText) {
    for (uint8_t Reason = KEYHELPER_REFUSED_NOT_SESSION_USER;
         Reason <= KEYHELPER_REFUSED_NO_CREDENTIALS; ++Reason)
        EXPECT_STRNE(KeyHelperRefusalText(Reason), KeyHelperRefusalText(0));
}

}  // namespace
