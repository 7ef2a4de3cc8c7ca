#include "i18n/Translate.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "i18n/EmbeddedCatalogues.h"
#include "i18n/SystemLanguage.h"

namespace clackwise {

namespace {

// A gettext binary catalogue: a header, then two tables of (length, offset)
// pairs, for the original texts sorted as bytes and for their translations.
class TMoCatalogue {
  public:
    explicit TMoCatalogue(const TEmbeddedCatalogue& Source)
        : Language_(Source.Language), Data_(Source.Data), Size_(Source.Size) {
        constexpr uint32_t Magic = 0x950412de;
        if (Size_ < 28) return;
        if (Word(0) != Magic) {
            Swapped_ = true;
            if (Word(0) != Magic) return;
        }
        const uint32_t Count = Word(8), Originals = Word(12), Translations = Word(16);
        // Every entry inside the data, and each text followed by its NUL.
        for (uint32_t I = 0; I < Count; ++I) {
            for (uint32_t Table : {Originals, Translations}) {
                const uint64_t At = uint64_t{Table} + 8ull * I;
                if (At + 8 > Size_) return;
                const uint32_t Length = Word(At), Offset = Word(At + 4);
                if (uint64_t{Offset} + Length >= Size_ || Data_[Offset + Length] != '\0') return;
            }
        }
        Count_ = Count;
        Originals_ = Originals;
        Translations_ = Translations;
    }

    const std::string& Language() const { return Language_; }

    // The translation of German, or nullptr (also for an empty translation).
    const char* Find(const char* German) const {
        size_t Low = 0, High = Count_;
        while (Low < High) {
            const size_t Middle = Low + (High - Low) / 2;
            const int Order = std::strcmp(Text(Originals_, Middle), German);
            if (Order == 0) {
                const char* Translation = Text(Translations_, Middle);
                return Translation[0] != '\0' ? Translation : nullptr;
            }
            if (Order < 0)
                Low = Middle + 1;
            else
                High = Middle;
        }
        return nullptr;
    }

  private:
    uint32_t Word(uint64_t At) const {
        uint32_t Value;
        std::memcpy(&Value, Data_ + At, 4);
        if (Swapped_)
            Value =
                (Value >> 24) | ((Value >> 8) & 0xff00) | ((Value << 8) & 0xff0000) | (Value << 24);
        return Value;
    }
    const char* Text(uint32_t Table, size_t Index) const {
        return reinterpret_cast<const char*>(Data_ + Word(Table + 8ull * Index + 4));
    }

    std::string Language_;
    const unsigned char* Data_;
    size_t Size_;
    bool Swapped_ = false;
    uint32_t Count_ = 0;
    uint32_t Originals_ = 0;
    uint32_t Translations_ = 0;
};

const std::vector<TMoCatalogue>& AllCatalogues() {
    static const std::vector<TMoCatalogue> All = [] {
        std::vector<TMoCatalogue> Result;
        for (size_t I = 0; I < EmbeddedCatalogueCount; ++I)
            Result.emplace_back(EmbeddedCatalogues[I]);
        return Result;
    }();
    return All;
}

// "en_US.UTF-8@euro" and "en-US" both give "en_us".
std::string LanguageAndRegion(std::string_view Locale) {
    std::string Result;
    for (char Byte : Locale) {
        if (Byte == '.' || Byte == '@') break;
        Result +=
            Byte == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(Byte)));
    }
    return Result;
}

const TMoCatalogue* CatalogueFor(std::string_view Locale) {
    const std::string Wanted = LanguageAndRegion(Locale);
    if (Wanted.empty()) return nullptr;
    const std::string Language = Wanted.substr(0, Wanted.find('_'));
    const TMoCatalogue* Found = nullptr;
    for (const TMoCatalogue& Catalogue : AllCatalogues()) {
        const std::string Name = LanguageAndRegion(Catalogue.Language());
        if (Name == Wanted) return &Catalogue;
        if (Name == Language) Found = &Catalogue;
    }
    return Found;
}

std::atomic<const TMoCatalogue*> Chosen{nullptr};
std::once_flag ChosenOnce;

const TMoCatalogue* Current() {
    std::call_once(ChosenOnce, [] {
        // A test or the user may have chosen before the first text.
        if (Chosen.load() != nullptr) return;
        const char* Override = std::getenv("CLACKWISE_LANGUAGE");
        Chosen =
            CatalogueFor(Override != nullptr && Override[0] != '\0' ? Override : SystemLanguage());
    });
    return Chosen.load();
}

}  // namespace

const char* Tr(const char* German) {
    if (German[0] == '\0') return German;  // the catalogue's header has that name
    const TMoCatalogue* Catalogue = Current();
    const char* Translation = Catalogue != nullptr ? Catalogue->Find(German) : nullptr;
    return Translation != nullptr ? Translation : German;
}

std::string TrFormat(const char* German, std::string_view Argument) {
    return TrFormat(German, {Argument});
}

std::string TrFormat(const char* German, std::initializer_list<std::string_view> Arguments) {
    const std::string_view Format = Tr(German);
    std::string Text;
    size_t From = 0;
    for (std::string_view Argument : Arguments) {
        const size_t At = Format.find("%s", From);
        if (At == std::string_view::npos) break;
        Text.append(Format.substr(From, At - From)).append(Argument);
        From = At + 2;
    }
    return Text.append(Format.substr(From));
}

bool SetLanguage(std::string_view Locale) {
    std::call_once(ChosenOnce, [] {});
    const TMoCatalogue* Catalogue = CatalogueFor(Locale);
    Chosen = Catalogue;
    return Catalogue != nullptr;
}

std::string CurrentLanguage() {
    const TMoCatalogue* Catalogue = Current();
    return Catalogue != nullptr ? Catalogue->Language() : "de";
}

std::vector<std::string> Languages() {
    std::vector<std::string> Result;
    for (const TMoCatalogue& Catalogue : AllCatalogues()) Result.push_back(Catalogue.Language());
    return Result;
}

}  // namespace clackwise
