// The status interface's pace (a change at most once a second, nothing while
// nothing changes) and the status bar's line in both formats.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/StatusFigures.h"
#include "ui/StatusLine.h"

namespace clackwise::test {
namespace {

using TAction = TStatusGate::TAction;

TStatusFigures Rates(int32_t Rate10) {
    TStatusFigures F;
    F.Rate10 = Rate10;
    return F;
}

TEST(StatusGate, AChangeGoesOutAtMostOnceASecondAndOnlyWhenAValueDiffers) {
    struct TStep {
        uint32_t Now;
        int32_t Rate10;
        TAction Expected;
        uint32_t Wait;
    };
    // Tick counts near the 32-bit wrap, which the pace must not notice.
    const uint32_t T = 0xFFFFFC00u;
    const std::vector<TStep> Steps = {
        {T, 0, TAction::Nothing, 0},           // as at the start
        {T + 10, 60, TAction::Publish, 0},     // the first change goes at once
        {T + 400, 120, TAction::Wait, 610},    // too soon: ask again then
        {T + 1010, 120, TAction::Publish, 0},  // a second after the last
        {T + 1500, 60, TAction::Wait, 510},    //
        {T + 1700, 120, TAction::Nothing, 0},  // changed back: nothing to tell
        {T + 9000, 120, TAction::Nothing, 0},  // idle: nothing, however long
        {T + 9001, 0, TAction::Publish, 0},
    };
    TStatusGate Gate;
    for (const TStep& Step : Steps) {
        uint32_t Wait = 12345;
        EXPECT_EQ(Gate.Offer(Rates(Step.Rate10), Step.Now, Wait), Step.Expected)
            << "at " << Step.Now - T;
        EXPECT_EQ(Wait, Step.Wait) << "at " << Step.Now - T;
    }
    EXPECT_EQ(Gate.Published(), Rates(0));
}

TEST(StatusLine, TheTextIsTheTenSecondRateAndTheJsonHasWaybarsFields) {
    TStatusFigures F;
    F.Rate01 = 420;
    F.Rate10 = 287;
    F.Rate60 = 254;
    F.Max01 = 600;
    F.Max10 = 574;
    F.Max60 = 300;
    F.HistoryRecording = true;
    F.TodayCharacters = 12345;
    F.TodayActiveMinutes = 42;
    EXPECT_EQ(StatusLine(F, TStatusFormat::Text), "287 chars/min");
    EXPECT_EQ(StatusLine(F, TStatusFormat::Json),
              R"({"text":"287 chars/min","tooltip":"Clackwise\nMom: 420 / 287 / 254\n)"
              R"(Max: 600 / 574 / 300\nHeute: 12345 Zeichen, 42 Minuten aktiv",)"
              R"("class":"typing","percentage":50})");

    TStatusFigures Idle;
    Idle.Max10 = 100;
    EXPECT_EQ(StatusLine(Idle, TStatusFormat::Json),
              R"({"text":"0 chars/min","tooltip":"Clackwise\nMom: 0 / 0 / 0\nMax: 0 / 100 / 0\n)"
              R"(Der Verlauf wird nicht aufgezeichnet","class":"idle","percentage":0})");

    EXPECT_EQ(StatusLine(std::nullopt, TStatusFormat::Text), "");
    EXPECT_EQ(StatusLine(std::nullopt, TStatusFormat::Json),
              R"({"text":"","tooltip":"Clackwise läuft nicht","class":"stopped","percentage":0})");
}

}  // namespace
}  // namespace clackwise::test
