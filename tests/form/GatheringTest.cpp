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

constexpr uint32_t PressBits = 0x001E0001, RepeatBits = 0x401E0001, ReleaseBits = 0xC01E0001;

struct TTyped {
    uint32_t At;  // ms after the start
    uint32_t Flags;
    uint32_t DeliveredAt = 0;  // 0: when the delivery has it
};

// Presses at From, From + Step, ... (Count of them), each released Step / 2 later.
std::vector<TTyped> Typing(uint32_t From, uint32_t Step, int Count) {
    std::vector<TTyped> Keys;
    for (int i = 0; i < Count; ++i) {
        const uint32_t At = From + static_cast<uint32_t>(i) * Step;
        Keys.push_back({At, PressBits});
        Keys.push_back({At + Step / 2, ReleaseBits});
    }
    return Keys;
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
    for (const std::string& Labels : O.Labels) Out << Labels << " ";
    return Out << "max " << O.Max01 << "/" << O.Max10 << "/" << O.Max60;
}

class GatheringTest : public test::TMainFormFixture {
  protected:
    static constexpr uint32_t Start = 0x7FFF0000u;  // the tick count wraps during the scripts

    // Sets the tick count to kStart + Ms.
    static void At(uint32_t Ms) {
        SetTickCountOffset(0);
        SetTickCountOffset(Start + Ms - GetTickCount());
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
        const uint32_t Lag = Form.GetKeyNotify().SampleLag();
        EXPECT_EQ(Lag, Delivery == TDelivery::Gathered ? 55u : 0u);
        const TWindowHandle Window = Form.GetKeyNotify().WindowHandle();

        // Every step in time order: a delivery of the keys due, or a tick.
        struct TStep {
            uint32_t At;
            int Tick;  // -1 for a key, 0 for a reset
            TTyped Key;
        };
        std::vector<TStep> Steps;
        for (const TTyped& Key : Keys) {
            uint32_t Delivered = Key.At;
            if (Delivery != TDelivery::AsTheyHappen) Delivered = (Key.At / 50 + 1) * 50 + 4;
            Steps.push_back({Key.DeliveredAt ? Key.DeliveredAt : Delivered, -1, Key});
        }
        for (const uint32_t At : Edges.Resets) Steps.push_back({At, 0, {}});
        // The gathering form's timer runs a lag behind, so both sample the same moments.
        for (int Tick = 1; Tick <= Ticks; ++Tick) {
            const auto Late = Edges.LateBy.find(Tick);
            Steps.push_back({static_cast<uint32_t>(Tick) * 1000 + Lag +
                                 (Late == Edges.LateBy.end() ? 0 : Late->second),
                             Tick,
                             {}});
        }
        std::stable_sort(Steps.begin(), Steps.end(), [](const TStep& A, const TStep& B) {
            return A.At < B.At || (A.At == B.At && A.Tick < B.Tick);
        });

        TOutcome Outcome;
        for (const TStep& Step : Steps) {
            At(Step.At);
            if (Step.Tick < 0) {
                EXPECT_TRUE(PostMessageAt(Window, PLONQKHLIB_WM_KBDNOTIFY, 'A', Step.Key.Flags,
                                          Start + Step.Key.At));
                continue;
            }
            // The GUI thread takes the queue before it handles a click or the timer.
            DispatchPostedMessages();
            if (Step.Tick == 0) {
                Form.BResetClick(&Form);
                continue;
            }
            Form.UpdateTimerTimer(nullptr);
            Outcome.Labels.push_back(View.Labels[TFormLabel::A01] + "/" +
                                     View.Labels[TFormLabel::A10] + "/" +
                                     View.Labels[TFormLabel::A60]);
        }
        Outcome.Max01 = Form.GetMeter().Max01;
        Outcome.Max10 = Form.GetMeter().Max10;
        Outcome.Max60 = Form.GetMeter().Max60;
        Form.FormDestroy(nullptr);
        SetTickCountOffset(0);
        return Outcome;
    }
};

TEST_F(GatheringTest, HeldKeysCountInTheirOwnSecondsAsKeysDeliveredAtOnce) {
    struct TScript {
        const char* Name;
        std::vector<TTyped> Keys;
        int Ticks;
    };
    std::vector<TScript> Scripts;
    // Presses just before and just after the ticks, within a hold of them.
    Scripts.push_back({"around the ticks",
                       {{960, PressBits},
                        {985, ReleaseBits},
                        {995, PressBits},
                        {1010, PressBits},
                        {1990, PressBits},
                        {1997, ReleaseBits},
                        {2003, PressBits},
                        {2040, PressBits},
                        {2960, PressBits}},
                       4});
    // Typing at 50 presses a second, each released within the same hold.
    Scripts.push_back({"steady typing", Typing(125, 20, 150), 5});
    // A held key: its repeats keep the rhythm they were due in, across ticks.
    {
        std::vector<TTyped> Held{{930, PressBits}};
        for (uint32_t At = 1590; At < 2600; At += 40) Held.push_back({At, RepeatBits});
        Held.push_back({2610, ReleaseBits});
        Scripts.push_back({"held key", Held, 4});
    }
    // Across the minute: a burst that leaves the 60-second window as the
    // next one enters it.
    {
        std::vector<TTyped> Minute = Typing(975, 10, 6);
        const std::vector<TTyped> Later = Typing(59972, 15, 8);
        Minute.insert(Minute.end(), Later.begin(), Later.end());
        Minute.push_back({60990, PressBits});
        Minute.push_back({61005, PressBits});
        Scripts.push_back({"across the minute", Minute, 63});
    }

    bool NaiveDiffers = false;
    for (const TScript& Script : Scripts) {
        const TOutcome Exact = Play(Script.Keys, TDelivery::AsTheyHappen, Script.Ticks);
        EXPECT_EQ(Play(Script.Keys, TDelivery::Gathered, Script.Ticks), Exact) << Script.Name;
        NaiveDiffers |= Play(Script.Keys, TDelivery::GatheredNoLag, Script.Ticks) != Exact;
    }
    // The scripts do cross the ticks within a hold: sampling without the
    // lag would move keys into the next second.
    EXPECT_TRUE(NaiveDiffers);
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
    const TCase Cases[] = {
        {"keys typed just before a reset, delivered after it",
         {{960, PressBits}, {970, PressBits}, {980, PressBits}, {995, PressBits}},
         {{990}, {}},
         {"60/6/1", "0/6/1", "0/6/1"},
         60,
         6,
         1},
        {"a key delivered after its tick, the next tick late and the one after on time",
         {{950, PressBits, 1100}, {1500, PressBits}},
         {{}, {{2, 30}}},
         {"0/0/0", "120/12/2", "0/12/2"},
         120,
         12,
         2},
        {"a key delivered after its tick and after a reset",
         {{950, PressBits, 1100}, {1070, PressBits, 1110}},
         {{1080}, {}},
         {"0/0/0", "0/0/0", "0/0/0"},
         0,
         0,
         0},
    };
    for (const TCase& C : Cases) {
        TOutcome Expected;
        Expected.Labels = C.Labels;
        Expected.Max01 = C.Max01;
        Expected.Max10 = C.Max10;
        Expected.Max60 = C.Max60;
        EXPECT_EQ(Play(C.Keys, TDelivery::Gathered, static_cast<int>(C.Labels.size()), C.Edges),
                  Expected)
            << C.Name;
    }
}

}  // namespace
}  // namespace clackwise
