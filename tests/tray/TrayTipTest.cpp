#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "ui/TrayTip.h"

namespace clackwise {
namespace {

// The field plus guard bytes on both sides, to see that nothing is written outside it.
struct TGuardedTip {
    char Before[8];
    char Tip[64];
    char After[8];
};

TGuardedTip Guarded() {
    TGuardedTip G;
    std::memset(&G, 'X', sizeof G);
    return G;
}

void ExpectGuardsIntact(const TGuardedTip& G) {
    for (char C : G.Before) EXPECT_EQ(C, 'X');
    for (char C : G.After) EXPECT_EQ(C, 'X');
}

std::string Text(const char (&Tip)[64]) {
    return std::string(Tip, strnlen(Tip, sizeof Tip));
}

TEST(TrayTip, TitleAloneBeforeTheFirstTickPaddedWithNul) {
    TGuardedTip G = Guarded();
    InitTrayTip(G.Tip);
    EXPECT_EQ(Text(G.Tip), "Clackwise");
    for (size_t i = 9; i < sizeof G.Tip; ++i) EXPECT_EQ(G.Tip[i], '\0') << i;
    ExpectGuardsIntact(G);
}

TEST(TrayTip, RatesAndMaximaOnTwoLinesAfterCarriageReturns) {
    TGuardedTip G = Guarded();
    BuildTrayTip(G.Tip, 120, 96, 85, 300, 150, 110);
    EXPECT_EQ(Text(G.Tip), "Clackwise\rMom: 120 / 96 / 85\rMax: 300 / 150 / 110");
    ExpectGuardsIntact(G);
}

TEST(TrayTip, LongTextIsCutTo63CharactersAndStaysTerminated) {
    struct TCase {
        int32_t Values[6];
        std::string Expected;
    };
    const TCase Cases[] = {
        // Maxima read from an edited settings file can be as long as a 32-bit number gets.
        {{0, 0, 0, INT32_MIN, INT32_MIN, INT32_MIN},
         std::string("Clackwise\rMom: 0 / 0 / 0\rMax: -2147483648 / -2147483648 / -2147")},
        {{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
         std::string("Clackwise\rMom: -2147483648 / -2147483648 / -2147483648\rMax: -21")},
        {{INT32_MAX, INT32_MAX, INT32_MAX, 0, 0, 0},
         std::string("Clackwise\rMom: 2147483647 / 2147483647 / 2147483647\rMax: 0 / 0 ")},
    };
    for (const TCase& C : Cases) {
        TGuardedTip G = Guarded();
        BuildTrayTip(G.Tip, C.Values[0], C.Values[1], C.Values[2], C.Values[3], C.Values[4],
                     C.Values[5]);
        ASSERT_EQ(C.Expected.size(), 63u);
        EXPECT_EQ(Text(G.Tip), C.Expected);
        EXPECT_EQ(G.Tip[63], '\0');
        ExpectGuardsIntact(G);
    }
}

TEST(TrayTip, ShorterTipAfterALongOneLeavesNoRemnant) {
    TGuardedTip G = Guarded();
    BuildTrayTip(G.Tip, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN);
    BuildTrayTip(G.Tip, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Text(G.Tip), "Clackwise\rMom: 0 / 0 / 0\rMax: 0 / 0 / 0");
    for (size_t i = Text(G.Tip).size(); i < sizeof G.Tip; ++i) EXPECT_EQ(G.Tip[i], '\0') << i;
    ExpectGuardsIntact(G);
}

}  // namespace
}  // namespace clackwise
