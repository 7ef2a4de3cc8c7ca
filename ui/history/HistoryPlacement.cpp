#include "ui/history/HistoryPlacement.h"

#include "platform/Profile.h"

namespace clackwise {
namespace {

constexpr const char* Section = "Verlauf";
constexpr const char* UnitKey = "SpeedUnit";

}  // namespace

THistoryPlacement ReadHistoryPlacement(const std::string& FileName) {
    THistoryPlacement Placement;
    if (FileName.empty()) return Placement;
    int* const Fields[] = {&Placement.X, &Placement.Y, &Placement.Width, &Placement.Height};
    const char* const Keys[] = {"Left", "Top", "Width", "Height"};
    for (int I = 0; I < 4; ++I) {
        const auto Value =
            ParseProfileInteger(GetPrivateProfileString(Section, Keys[I], "", FileName));
        if (!Value) return {};
        *Fields[I] = *Value;
    }
    if (Placement.Width < 200 || Placement.Height < 150 || Placement.Width > 20000 ||
        Placement.Height > 20000)
        return {};
    if (Placement.X < -20000 || Placement.X > 20000 || Placement.Y < -20000 || Placement.Y > 20000)
        return {};
    Placement.Known = true;
    return Placement;
}

bool WriteHistoryPlacement(const std::string& FileName, const THistoryPlacement& Placement) {
    if (FileName.empty()) return false;
    bool Ok = true;
    const int Fields[] = {Placement.X, Placement.Y, Placement.Width, Placement.Height};
    const char* const Keys[] = {"Left", "Top", "Width", "Height"};
    for (int I = 0; I < 4; ++I)
        Ok = WritePrivateProfileString(Section, Keys[I], std::to_string(Fields[I]), FileName) && Ok;
    return Ok;
}

TSpeedUnit ReadHistorySpeedUnit(const std::string& FileName) {
    if (FileName.empty()) return TSpeedUnit::Chars;
    return GetPrivateProfileString(Section, UnitKey, "", FileName) == "words" ? TSpeedUnit::Words
                                                                              : TSpeedUnit::Chars;
}

bool WriteHistorySpeedUnit(const std::string& FileName, TSpeedUnit Unit) {
    if (FileName.empty()) return false;
    return WritePrivateProfileString(Section, UnitKey,
                                     Unit == TSpeedUnit::Words ? "words" : "chars", FileName);
}

}  // namespace clackwise
