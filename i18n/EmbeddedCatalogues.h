// The catalogues compiled into the program: each po/<language>.po as the
// gettext binary catalogue (.mo) that msgfmt makes of it, generated at build
// time by i18n/embed-catalogues.cmake.
#pragma once

#include <cstddef>

namespace clackwise {

struct TEmbeddedCatalogue {
    const char* Language;
    const unsigned char* Data;
    size_t Size;
};

extern const TEmbeddedCatalogue EmbeddedCatalogues[];
extern const size_t EmbeddedCatalogueCount;

}  // namespace clackwise
