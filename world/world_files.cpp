#include "world/world_files.h"

// City bundles are not read yet: every city's bundle counts as missing.
WorldFiles* world_files_open(GameRecord*, const char*) { return nullptr; }

void world_files_close(WorldFiles*) {}
