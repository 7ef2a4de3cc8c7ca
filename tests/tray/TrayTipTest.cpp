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
    TGuardedTip g;
    std::memset(&g, 'X', sizeof g);
    return g;
}

void ExpectGuardsIntact(const TGuardedTip& G) {
    for (char c : G.Before) EXPECT_EQ(c, 'X');
    for (char c : G.After) EXPECT_EQ(c, 'X');
}

std::string Text(const char (&Tip)[64]) {
    return std::string(Tip, strnlen(Tip, sizeof Tip));
}

TEST(TrayTip, TitleAloneBeforeTheFirstTickPaddedWithNul) {
    TGuardedTip g = Guarded();
    InitTrayTip(g.Tip);
    EXPECT_EQ(Text(g.Tip), "Clackwise");
    for (size_t i = 9; i < sizeof g.Tip; ++i) EXPECT_EQ(g.Tip[i], '\0') << i;
    ExpectGuardsIntact(g);
}

TEST(TrayTip, RatesAndMaximaOnTwoLinesAfterCarriageReturns) {
    TGuardedTip g = Guarded();
    BuildTrayTip(g.Tip, 120, 96, 85, 300, 150, 110);
    EXPECT_EQ(Text(g.Tip), "Clackwise\rMom: 120 / 96 / 85\rMax: 300 / 150 / 110");
    ExpectGuardsIntact(g);
}

TEST(TrayTip, LongTextIsCutTo63CharactersAndStaysTerminated) {
    struct TCase {
        int32_t Values[6];
        std::string Expected;
    };
    const TCase cases[] = {
        // Maxima read from an edited settings file can be as long as a 32-bit number gets.
        {{0, 0, 0, INT32_MIN, INT32_MIN, INT32_MIN},
         std::string("Clackwise\rMom: 0 / 0 / 0\rMax: -2147483648 / -2147483648 / -2147")},
        {{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
         std::string("Clackwise\rMom: -2147483648 / -2147483648 / -2147483648\rMax: -21")},
        {{INT32_MAX, INT32_MAX, INT32_MAX, 0, 0, 0},
         std::string("Clackwise\rMom: 2147483647 / 2147483647 / 2147483647\rMax: 0 / 0 ")},
    };
    for (const TCase& c : cases) {
        TGuardedTip g = Guarded();
        BuildTrayTip(g.Tip, c.Values[0], c.Values[1], c.Values[2], c.Values[3], c.Values[4],
                     c.Values[5]);
        ASSERT_EQ(c.Expected.size(), 63u);
        EXPECT_EQ(Text(g.Tip), c.Expected);
        EXPECT_EQ(g.Tip[63], '\0');
        ExpectGuardsIntact(g);
    }
}

TEST(TrayTip, ShorterTipAfterALongOneLeavesNoRemnant) {
    TGuardedTip g = Guarded();
    BuildTrayTip(g.Tip, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN);
    BuildTrayTip(g.Tip, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Text(g.Tip), "Clackwise\rMom: 0 / 0 / 0\rMax: 0 / 0 / 0");
    for (size_t i = Text(g.Tip).size(); i < sizeof g.Tip; ++i) EXPECT_EQ(g.Tip[i], '\0') << i;
    ExpectGuardsIntact(g);
}

}  // namespace
}  // namespace clackwise
