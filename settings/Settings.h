// The settings file: six values in section "Clackwise" of ./Clackwise.ini,
// read once at start-up and written once at shut-down.
#pragma once

#include <cstdint>
#include <string>

namespace clackwise {

// A name relative to the current directory at the moment of each read or write.
inline constexpr const char* SettingsFileName = "./Clackwise.ini";
inline constexpr const char* SettingsSection = "Clackwise";

struct TSettings {
    bool Minimized = false;
    bool IgnoreModifiers = true;
    int32_t Zoom = 2;  // as stored; the zoom control brings it into range
    int32_t Max01 = 0;
    int32_t Max10 = 0;
    int32_t Max60 = 0;
};

// Defaults for a missing or unreadable file, section or key; never throws.
TSettings ReadSettings(const std::string& FileName = SettingsFileName);

// At start-up: removes the temporary files that writes killed half way left
// beside the file (only those; see the profile layer); never throws.
void RemoveStaleSettingsFiles(const std::string& FileName = SettingsFileName);

// Writes the keys in order; throws the profile layer's write error
// ("In <file> kann nicht geschrieben werden") at the first key that fails,
// leaving the keys after it unwritten.
void WriteSettings(const TSettings& Values, const std::string& FileName = SettingsFileName);

}  // namespace clackwise
