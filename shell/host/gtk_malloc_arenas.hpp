// Malloc settings for the web processes (see gtk_malloc_arenas.cpp).
#pragma once

namespace lumora::host {

/** Caps the process's malloc arenas; call before the process starts its media threads. */
void limit_malloc_arenas();

}  // namespace lumora::host
