#include "settings/Settings.h"

#include "platform/Profile.h"

namespace clackwise {

TSettings ReadSettings(const std::string& FileName) {
    // One read of the file for all six keys: it may be big.
    const TMemIniFile Ini(FileName);
    TSettings Values;  // starts out as the defaults
    Values.Minimized = Ini.ReadBool(SettingsSection, "Minimized", Values.Minimized);
    Values.IgnoreModifiers =
        Ini.ReadBool(SettingsSection, "IgnoreModifiers", Values.IgnoreModifiers);
    Values.Zoom = Ini.ReadInteger(SettingsSection, "Zoom", Values.Zoom);
    Values.Max01 = Ini.ReadInteger(SettingsSection, "Max01", Values.Max01);
    Values.Max10 = Ini.ReadInteger(SettingsSection, "Max10", Values.Max10);
    Values.Max60 = Ini.ReadInteger(SettingsSection, "Max60", Values.Max60);
    return Values;
}

void RemoveStaleSettingsFiles(const std::string& FileName) {
    RemoveStaleProfileTemporaries(FileName);
}

void WriteSettings(const TSettings& Values, const std::string& FileName) {
    // One write per key, each a whole replacement of the file: when one fails,
    // the keys before it are stored and the ones after it are not.
    TIniFile Ini(FileName);
    Ini.WriteBool(SettingsSection, "Minimized", Values.Minimized);
    Ini.WriteBool(SettingsSection, "IgnoreModifiers", Values.IgnoreModifiers);
    Ini.WriteInteger(SettingsSection, "Zoom", Values.Zoom);
    Ini.WriteInteger(SettingsSection, "Max01", Values.Max01);
    Ini.WriteInteger(SettingsSection, "Max10", Values.Max10);
    Ini.WriteInteger(SettingsSection, "Max60", Values.Max60);
}

}  // namespace clackwise
