// What the fuzz targets share: a broken invariant stops the run as a crash, with its name, so
// that libFuzzer keeps the input that broke it.
#pragma once
#include <cstdio>
#include <cstdlib>

inline void REQUIRE(bool holds, const char *invariant) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
}
