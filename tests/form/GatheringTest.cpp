// A hook library that holds keystrokes back to read them in batches, each
// with its own time, against one that delivers each as it happens: typed
// scripts across second and minute boundaries give the same labels and
// maxima, tick by tick, because the form samples the second that ended a
// hold ago. Times are simulated: the tick count is set for every step, and
// no keystroke lies within a few milliseconds of a sample, where the real
// clock moving on between setting it and the tick would decide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "capture/plonqkhlib.h"
#include "platform/MessageWindow.h"
#include "platform/TickClock.h"
#include "plonqkhlib/HookInterface.h"
#include "tests/form/FormTestSupport.h"

namespace clackwise {
namespace {

constexpr uint32_t kPress = 0x001E0001, kRepeat = 0x401E0001, kRelease = 0xC01E0001;

struct TTyped {
    uint32_t At;  // ms after the start
    uint32_t Flags;
    uint32_t DeliveredAt = 0;  // 0: when the delivery has it
};

// Presses at From, From + Step, ... (Count of them), each released Step / 2 later.
std::vector<TTyped> Typing(uint32_t From, uint32_t Step, int Count) {
    std::vector<TTyped> keys;
    for (int i = 0; i < Count; ++i) {
        const uint32_t at = From + static_cast<uint32_t>(i) * Step;
        keys.push_back({at, kPress});
        keys.push_back({at + Step / 2, kRelease});
    }
    return keys;
}

// How the keystrokes reach the form.
enum class TDelivery {
    AsTheyHappen,   // a library that posts each as it reads it
    Gathered,       // held up to 50 ms, posted up to 4 ms after that, with their times
    GatheredNoLag,  // the same, to a form that samples as if nothing were held
};

struct TOutcome {
    std::vector<std::string> Labels;  // A01/A10/A60 of every tick
    int32_t Max01 = 0, Max10 = 0, Max60 = 0;
    bool operator==(const TOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TOutcome& O) {
    for (const std::string& labels : O.Labels) Out << labels << " ";
    return Out << "max " << O.Max01 << "/" << O.Max10 << "/" << O.Max60;
}

class GatheringTest : public test::TMainFormFixture {
  protected:
    static constexpr uint32_t kStart = 0x7FFF0000u;  // the tick count wraps during the scripts

    // Sets the tick count to kStart + Ms.
    static void At(uint32_t Ms) {
        SetTickCountOffset(0);
        SetTickCountOffset(kStart + Ms - GetTickCount());
    }

    void LoadVariant(const char* Variant) {
        plonqkhlib::FreeHookLibrary();
        plonqkhlib::LoadHookLibrary(std::string(TEST_HOOKLIB_DIR) + "/" + Variant);
    }

    // What happens besides the keys: clicks on "Reset" and ticks that come late.
    struct TEdges {
        std::vector<uint32_t> Resets;    // ms after the start
        std::map<int, uint32_t> LateBy;  // tick number: ms late
    };

    TOutcome Play(std::vector<TTyped> Keys, TDelivery Delivery, int Ticks,
                  const TEdges& Edges = {}) {
        LoadVariant(Delivery == TDelivery::Gathered ? "gathering" : "full");
        std::sort(Keys.begin(), Keys.end(),
                  [](const TTyped& A, const TTyped& B) { return A.At < B.At; });
        std::filesystem::remove("Clackwise.ini");  // each play from zero maxima
        TMainForm Form(View);
        At(0);
        Form.FormCreate(nullptr);
        const uint32_t lag = Form.GetKeyNotify().SampleLag();
        EXPECT_EQ(lag, Delivery == TDelivery::Gathered ? 55u : 0u);
        const TWindowHandle window = Form.GetKeyNotify().WindowHandle();

        // Every step in time order: a delivery of the keys due, or a tick.
        struct TStep {
            uint32_t At;
            int Tick;  // -1 for a key, 0 for a reset
            TTyped Key;
        };
        std::vector<TStep> steps;
        for (const TTyped& key : Keys) {
            uint32_t delivered = key.At;
            if (Delivery != TDelivery::AsTheyHappen) delivered = (key.At / 50 + 1) * 50 + 4;
            steps.push_back({key.DeliveredAt ? key.DeliveredAt : delivered, -1, key});
        }
        for (const uint32_t at : Edges.Resets) steps.push_back({at, 0, {}});
        // The gathering form's timer runs a lag behind, so both sample the same moments.
        for (int tick = 1; tick <= Ticks; ++tick) {
            const auto late = Edges.LateBy.find(tick);
            steps.push_back({static_cast<uint32_t>(tick) * 1000 + lag +
                                 (late == Edges.LateBy.end() ? 0 : late->second),
                             tick,
                             {}});
        }
        std::stable_sort(steps.begin(), steps.end(), [](const TStep& A, const TStep& B) {
            return A.At < B.At || (A.At == B.At && A.Tick < B.Tick);
        });

        TOutcome outcome;
        for (const TStep& step : steps) {
            At(step.At);
            if (step.Tick < 0) {
                EXPECT_TRUE(PostMessageAt(window, PLONQKHLIB_WM_KBDNOTIFY, 'A', step.Key.Flags,
                                          kStart + step.Key.At));
                continue;
            }
            // The GUI thread takes the queue before it handles a click or the timer.
            DispatchPostedMessages();
            if (step.Tick == 0) {
                Form.BResetClick(&Form);
                continue;
            }
            Form.UpdateTimerTimer(nullptr);
            outcome.Labels.push_back(View.Labels[TFormLabel::A01] + "/" +
                                     View.Labels[TFormLabel::A10] + "/" +
                                     View.Labels[TFormLabel::A60]);
        }
        outcome.Max01 = Form.GetMeter().Max01;
        outcome.Max10 = Form.GetMeter().Max10;
        outcome.Max60 = Form.GetMeter().Max60;
        Form.FormDestroy(nullptr);
        SetTickCountOffset(0);
        return outcome;
    }
};

TEST_F(GatheringTest, HeldKeysCountInTheirOwnSecondsAsKeysDeliveredAtOnce) {
    struct TScript {
        const char* Name;
        std::vector<TTyped> Keys;
        int Ticks;
    };
    std::vector<TScript> scripts;
    // Presses just before and just after the ticks, within a hold of them.
    scripts.push_back({"around the ticks",
                       {{960, kPress},
                        {985, kRelease},
                        {995, kPress},
                        {1010, kPress},
                        {1990, kPress},
                        {1997, kRelease},
                        {2003, kPress},
                        {2040, kPress},
                        {2960, kPress}},
                       4});
    // Typing at 50 presses a second, each released within the same hold.
    scripts.push_back({"steady typing", Typing(125, 20, 150), 5});
    // A held key: its repeats keep the rhythm they were due in, across ticks.
    {
        std::vector<TTyped> held{{930, kPress}};
        for (uint32_t at = 1590; at < 2600; at += 40) held.push_back({at, kRepeat});
        held.push_back({2610, kRelease});
        scripts.push_back({"held key", held, 4});
    }
    // Across the minute: a burst that leaves the 60-second window as the
    // next one enters it.
    {
        std::vector<TTyped> minute = Typing(975, 10, 6);
        const std::vector<TTyped> later = Typing(59972, 15, 8);
        minute.insert(minute.end(), later.begin(), later.end());
        minute.push_back({60990, kPress});
        minute.push_back({61005, kPress});
        scripts.push_back({"across the minute", minute, 63});
    }

    bool naiveDiffers = false;
    for (const TScript& script : scripts) {
        const TOutcome exact = Play(script.Keys, TDelivery::AsTheyHappen, script.Ticks);
        EXPECT_EQ(Play(script.Keys, TDelivery::Gathered, script.Ticks), exact) << script.Name;
        naiveDiffers |= Play(script.Keys, TDelivery::GatheredNoLag, script.Ticks) != exact;
    }
    // The scripts do cross the ticks within a hold: sampling without the
    // lag would move keys into the next second.
    EXPECT_TRUE(naiveDiffers);
}

// Where holding keys back meets the rest of the form: keys typed just before
// a reset but delivered after it never count, and a key delivered after the
// tick that sampled its second counts in the next sample, however late that
// comes, in the 1-second rate once and in the others as often as any key.
TEST_F(GatheringTest, AResetOrALateDeliveryCountsEachKeyOnceAtMost) {
    struct TCase {
        const char* Name;
        std::vector<TTyped> Keys;
        TEdges Edges;
        std::vector<std::string> Labels;  // A01/A10/A60 of every tick
        int32_t Max01, Max10, Max60;
    };
    const TCase cases[] = {
        {"keys typed just before a reset, delivered after it",
         {{960, kPress}, {970, kPress}, {980, kPress}, {995, kPress}},
         {{990}, {}},
         {"60/6/1", "0/6/1", "0/6/1"},
         60,
         6,
         1},
        {"a key delivered after its tick, the next tick late and the one after on time",
         {{950, kPress, 1100}, {1500, kPress}},
         {{}, {{2, 30}}},
         {"0/0/0", "120/12/2", "0/12/2"},
         120,
         12,
         2},
        {"a key delivered after its tick and after a reset",
         {{950, kPress, 1100}, {1070, kPress, 1110}},
         {{1080}, {}},
         {"0/0/0", "0/0/0", "0/0/0"},
         0,
         0,
         0},
    };
    for (const TCase& c : cases) {
        TOutcome expected;
        expected.Labels = c.Labels;
        expected.Max01 = c.Max01;
        expected.Max10 = c.Max10;
        expected.Max60 = c.Max60;
        EXPECT_EQ(Play(c.Keys, TDelivery::Gathered, static_cast<int>(c.Labels.size()), c.Edges),
                  expected)
            << c.Name;
    }
}

}  // namespace
}  // namespace clackwise
