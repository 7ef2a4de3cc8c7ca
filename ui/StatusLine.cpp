#include "ui/StatusLine.h"

#include <algorithm>
#include <cstdio>

#include "i18n/Translate.h"

namespace clackwise {

namespace {

std::string Triple(int32_t First, int32_t Second, int32_t Third) {
    return std::to_string(First) + " / " + std::to_string(Second) + " / " + std::to_string(Third);
}

std::string Text(const std::optional<TStatusFigures>& Figures) {
    return Figures ? std::to_string(Figures->Rate10) + " chars/min" : std::string();
}

std::string Tooltip(const std::optional<TStatusFigures>& Figures) {
    if (!Figures) return Tr("Clackwise läuft nicht");
    const TStatusFigures& Shown = *Figures;
    std::string Lines = std::string("Clackwise\n") + Tr("Mom") + ": " +
                        Triple(Shown.Rate01, Shown.Rate10, Shown.Rate60) + "\n" + Tr("Max") + ": " +
                        Triple(Shown.Max01, Shown.Max10, Shown.Max60) + "\n";
    if (Shown.HistoryRecording || Shown.TodayCharacters > 0)
        Lines += TrFormat(
            "Heute: %s Zeichen, %s Minuten aktiv",
            {std::to_string(Shown.TodayCharacters), std::to_string(Shown.TodayActiveMinutes)});
    else
        Lines += Tr("Der Verlauf wird nicht aufgezeichnet");
    return Lines;
}

// A JSON string: quotes, backslashes and control characters escaped; the
// rest (UTF-8) as it is.
std::string JsonString(const std::string& Value) {
    std::string Quoted = "\"";
    for (const char Char : Value) {
        const auto Byte = static_cast<unsigned char>(Char);
        if (Char == '"' || Char == '\\') {
            Quoted += '\\';
            Quoted += Char;
        } else if (Char == '\n') {
            Quoted += "\\n";
        } else if (Byte < 0x20) {
            char Escape[8];
            std::snprintf(Escape, sizeof Escape, "\\u%04x", Byte);
            Quoted += Escape;
        } else {
            Quoted += Char;
        }
    }
    return Quoted + "\"";
}

}  // namespace

std::string StatusLine(const std::optional<TStatusFigures>& Figures, TStatusFormat Format) {
    if (Format == TStatusFormat::Text) return Text(Figures);
    const char* Class = !Figures ? "stopped" : Figures->Rate60 > 0 ? "typing" : "idle";
    int32_t Percentage = 0;
    if (Figures && Figures->Max10 > 0)
        Percentage = static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{Figures->Rate10} * 100 / Figures->Max10, 0, 100));
    return "{\"text\":" + JsonString(Text(Figures)) +
           ",\"tooltip\":" + JsonString(Tooltip(Figures)) + ",\"class\":" + JsonString(Class) +
           ",\"percentage\":" + std::to_string(Percentage) + "}";
}

}  // namespace clackwise
