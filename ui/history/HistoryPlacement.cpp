#include "ui/history/HistoryPlacement.h"

#include "platform/Profile.h"

namespace clackwise {
namespace {

constexpr const char* Section = "Verlauf";
constexpr const char* UnitKey = "SpeedUnit";

}  // namespace

THistoryPlacement ReadHistoryPlacement(const std::string& FileName) {
    THistoryPlacement P;
    if (FileName.empty()) return P;
    int* const Fields[] = {&P.X, &P.Y, &P.Width, &P.Height};
    const char* const Keys[] = {"Left", "Top", "Width", "Height"};
    for (int I = 0; I < 4; ++I) {
        const auto V = ParseProfileInteger(GetPrivateProfileString(Section, Keys[I], "", FileName));
        if (!V) return {};
        *Fields[I] = *V;
    }
    if (P.Width < 200 || P.Height < 150 || P.Width > 20000 || P.Height > 20000) return {};
    if (P.X < -20000 || P.X > 20000 || P.Y < -20000 || P.Y > 20000) return {};
    P.Known = true;
    return P;
}

bool WriteHistoryPlacement(const std::string& FileName, const THistoryPlacement& P) {
    if (FileName.empty()) return false;
    bool Ok = true;
    const int Fields[] = {P.X, P.Y, P.Width, P.Height};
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
