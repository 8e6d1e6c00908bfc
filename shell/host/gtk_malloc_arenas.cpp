// glibc gives each new thread a malloc arena of its own, up to eight per core. Every tile player
// starts a dozen media threads, and each rebuilt player new ones, so a day of stream breaks
// spreads the web process's allocations over ever more arenas whose freed memory is never given
// back to the system. Two arenas keep what a rebuilt player freed for the next one; the web
// process's CPU per tile measured the same with and without.
#include "shell/host/gtk_malloc_arenas.hpp"

#include <malloc.h>

namespace lumora::host {

namespace {
constexpr int kWebProcessArenas = 2;
}  // namespace

void limit_malloc_arenas() { mallopt(M_ARENA_MAX, kWebProcessArenas); }

}  // namespace lumora::host
