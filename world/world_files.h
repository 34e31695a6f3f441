// A city's world files: its world bundle ("%s.bdp"), a registry that opens each property file
// once and keeps it while the city is open, the search list through which a set is found by
// name alone, and the city's block list.
#pragma once
#include <cstdint>

#include "data/bundle.h"
#include "data/props.h"
#include "model/instance.h"

// The cities of the game data, by city index.
#define WORLD_CITY_NAMES 8
extern const char* const k_city_names[WORLD_CITY_NAMES];

struct Archive;

#define WORLD_FILES_NAME_SIZE 64      // names are kept to 63 characters
#define WORLD_FILES_MAX_PROPS 32      // registry capacity; further files cannot be opened
#define WORLD_FILES_MAX_SEARCH 4      // files of the search list
#define WORLD_FILES_MAX_RUNNERS 16    // "%sRunner" sets collected per level
#define WORLD_BLOCK_LIST_MAX 512      // list elements read from "BlockList"

// One property file of the registry. Never removed or retried: a file that failed to open
// stays with loaded 0 so that later lookups in it fail at once.
struct PropertyFileEntry {
  char name[WORLD_FILES_NAME_SIZE];  // as asked for (no extension unless it ends in ".bdg")
  Bundle bundle;
  const char* bundle_name;           // the city name of the WorldFiles
  PropertyData property_data;        // the bundle's property-data item
  int32_t loaded;                    // 1 when read, opened and bound
};

// The open city. Heap record from world_files_open; the user data of the parent resolver.
struct WorldFiles {
  Archive* archive;
  char city_name[WORLD_FILES_NAME_SIZE];
  Bundle world_bundle;                                  // "%s.bdp", named after the city
  PropertyFileEntry registry[WORLD_FILES_MAX_PROPS];    // in opening order
  int32_t registry_count;
  PropertySet world_data;                               // "WorldData" of "%s_Props"
  char search_list[WORLD_FILES_MAX_SEARCH][WORLD_FILES_NAME_SIZE];
  int32_t search_count;
  ModelNameIndex models;                                // model names of the world bundle
  int32_t crowd_pending;                                // 1 until the level's crowd exists
  PropertySet runner_sets[WORLD_FILES_MAX_RUNNERS];     // "%sRunner" sets of the level
  int32_t runner_count;
};

// Opens the city's world bundle "%s.bdp" and its property file "%s_Props", installs the parent
// resolver for this city and builds the search list and the model-name index. Null when the
// archive or name is null, either file is missing or does not open; the resolver in force
// before the call is then kept.
WorldFiles* world_files_open(Archive* archive, const char* city_name);
// Closes every registered bundle and the world bundle and frees the record. Null does nothing.
// When this city's resolver is still installed it is removed.
void world_files_close(WorldFiles* files);
// A level starts: crowd pending again, no runner sets.
void world_files_rearm_crowd(WorldFiles* files);

// Finds or opens a property file ("name.bdp", or the name unchanged when it ends in ".bdg");
// null when it does not open (then never again) or the registry is full.
PropertyFileEntry* world_files_open_props(WorldFiles* files, const char* file_name);
// The loose ".bdg" copy of a file whose ".bdp" lies in the archive proper; null otherwise.
PropertyFileEntry* world_files_bdg_copy(WorldFiles* files, const char* file_name);

// Set lookups; each writes *out (an empty handle when nothing was found) and returns out.
// In the file's primary copy, then its ".bdg" copy; null names give an empty handle.
PropertySet* world_files_find_set_in(PropertySet* out, WorldFiles* files, const char* file_name,
                                     const char* set_name);
// As world_files_find_set_in, with the ".bdg" copy asked first.
PropertySet* world_files_find_set_in_bdg_first(PropertySet* out, WorldFiles* files, const char* file_name,
                                               const char* set_name);
// Through the search list: every file in order, then (when the archive has loose files) every
// file's ".bdg" copy in order.
PropertySet* world_files_find_set_impl(PropertySet* out, WorldFiles* files, const char* set_name);
PropertySet* world_files_find_set(PropertySet* out, WorldFiles* files, const char* set_name);
// world_files_find_set as the finder handed to the modules that look sets up by name.
PropertySetFinder world_files_finder(WorldFiles* files);
// The resolver that follows "ParentPropertySet" into another property file of the city
// (user: the WorldFiles).
PropertySet* world_files_resolve_parent(PropertySet* out, void* files, const char* file_name,
                                        const char* set_name);

// Block list: "BlockList" in "BlockData" of "WorldData"; "BlockStart" of "WorldData" (default 0).
// Index of the first element equal to the name (ASCII case ignored) at or after BlockStart,
// else the first before it; -1 when absent, the name is null or the list empty.
int32_t world_block_index(WorldFiles* files, const char* block_name);
// The element at max(index, BlockStart); null when outside the list.
const char* world_block_name(WorldFiles* files, int32_t index);
// The distinct names (exact comparison) in list order, at most max of them. The texts stay
// valid while the city is open.
uint32_t world_block_names(WorldFiles* files, const char** out_names, uint32_t max);
// The block list's elements that are strings, in order, at most max; their count.
uint32_t world_block_list(WorldFiles* files, const char** out_names, uint32_t max);
