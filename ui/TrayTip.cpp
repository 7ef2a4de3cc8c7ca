#include "ui/TrayTip.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "i18n/Translate.h"

namespace clackwise {

namespace {

void CopyTip(char (&Tip)[64], const std::string& Text) {
    std::memset(Tip, 0, sizeof Tip);
    // Cut to 63 characters: the last byte of the field stays the terminating NUL.
    const size_t Length = std::min(Text.size(), sizeof Tip - 1);
    std::memcpy(Tip, Text.data(), Length);
}

std::string Triple(int32_t First, int32_t Second, int32_t Third) {
    return std::to_string(First) + " / " + std::to_string(Second) + " / " + std::to_string(Third);
}

}  // namespace

void InitTrayTip(char (&Tip)[64]) {
    CopyTip(Tip, TrayTipTitle);
}

void BuildTrayTip(char (&Tip)[64], int32_t Rate01, int32_t Rate10, int32_t Rate60, int32_t Max01,
                  int32_t Max10, int32_t Max60) {
    const std::string Text = std::string(TrayTipTitle) + "\r" + Tr("Mom") + ": " +
                             Triple(Rate01, Rate10, Rate60) + "\r" + Tr("Max") + ": " +
                             Triple(Max01, Max10, Max60);
    CopyTip(Tip, Text);
}

}  // namespace clackwise
