// A city's world files: its world bundle and the property-file registry.
#pragma once

struct GameRecord;
struct WorldFiles;

// Opens the city's world files; null when the city's bundle is missing.
WorldFiles* world_files_open(GameRecord* g, const char* city);
// Frees the city's world files; null is allowed.
void world_files_close(WorldFiles* files);
