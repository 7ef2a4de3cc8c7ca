// Placeholder until the settings file lands.
#include "Settings.h"
namespace clackwise {
TSettings ReadSettings(const std::string&) { return {}; }
void WriteSettings(const TSettings&, const std::string&) {}
}  // namespace clackwise
