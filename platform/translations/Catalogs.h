#pragma once

#include <vector>

// The compiled catalogs the programs carry, one a language, made at build
// time from the .ts files beside this header (and on Windows from Qt's own).
struct Catalog {
    const char* language; // ISO 639-1, as in a locale's name
    const unsigned char* ours;
    int oursSize;
    // Qt's own texts in that language where the program carries them; null
    // where the system has them.
    const unsigned char* qt;
    int qtSize;
};

const std::vector<Catalog>& catalogs();
