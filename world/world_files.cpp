/*
 * Opens a city's bundle and property files from the archive and answers lookups of named property
 * sets and of the city's blocks. Opening a city installs it as the resolver of parent sets, loads
 * its props file and fills a search list, which the lookups without a file name walk in order.
 * Property files are loaded on first request and stay in a registry until the city is closed. The
 * block functions read their list from the WorldData set found at opening, and answer with nothing
 * when there is none.
 */
#include "world/world_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "data/archive.h"

const char* const k_city_names[WORLD_CITY_NAMES] = {"Chicago", "NewYork",  "SanFrancisco", "LosAngeles",
                                                    "London",  "HongKong", "LasVegas",     "Dallas"};

namespace {

// The WorldFiles whose resolver is installed, so that a failed open can put the previous one
// back and a close does not leave the property code calling into a freed record.
WorldFiles* g_resolver_owner = nullptr;

// Owner and resolver change together, so the owner always tells whose record the property code
// would be called with. Null removes both.
void install_resolver(WorldFiles* files) {
  g_resolver_owner = files;
  if (files)
    props_set_resolver(world_files_resolve_parent, files);
  else
    props_set_resolver(nullptr, nullptr);
}

// Copies at most size - 1 characters and terminates.
void copy_name(char* dst, size_t size, const char* src) {
  // Writes the terminator unconditionally, so size must be at least 1. With size 4, "Dallas"
  // becomes "Dal"; a null source gives an empty string.
  size_t n = 0;
  if (src)
    while (src[n] && n + 1 < size) {
      dst[n] = src[n];
      n++;
    }
  dst[n] = 0;
}

int ends_with_bdg(const char* name) {
  size_t n = strlen(name);
  // Five characters means at least one before the extension: "a.bdg" passes, a bare ".bdg" does
  // not.
  return n >= 5 && strcasecmp(name + n - 4, ".bdg") == 0;
}

PropertySet empty_set() {
  PropertySet s;
  s.data = nullptr;
  s.offset = 0;
  return s;
}

// The top-level set in an entry; empty for a null entry.
PropertySet set_in_entry(PropertyFileEntry* e, const char* set_name) {
  if (!e) return empty_set();
  return props_find_set_by_name(&e->property_data, set_name);
}

// Primary copy first, then the ".bdg" copy.
PropertySet find_in_file(WorldFiles* files, const char* file_name, const char* set_name) {
  PropertySet s = set_in_entry(world_files_open_props(files, file_name), set_name);
  // A zero offset stands for "not found" in all these lookups.
  if (s.offset) return s;
  return set_in_entry(world_files_bdg_copy(files, file_name), set_name);
}

void close_all(WorldFiles* files) {
  // An entry whose archive read failed still has its zeroed bundle and is skipped; one that opened
  // but failed to bind is closed here. The record itself is left to the caller to free.
  for (int32_t i = 0; i < files->registry_count; i++)
    if (files->registry[i].bundle.file_buffer) bundle_close(&files->registry[i].bundle);
  model_name_index_free(&files->models);
  bundle_close(&files->world_bundle);
}

void add_search_file(WorldFiles* files, const char* name) {
  // A missing property string or a full list is passed over silently, so callers need not check.
  if (!name || files->search_count >= WORLD_FILES_MAX_SEARCH) return;
  copy_name(files->search_list[files->search_count], WORLD_FILES_NAME_SIZE, name);
  files->search_count++;
}

}  // namespace

WorldFiles* world_files_open(Archive* archive, const char* city_name) {
  if (!archive || !city_name) return nullptr;
  // The zeroed record is what makes the registry, the search list and world_data start out empty.
  WorldFiles* files = (WorldFiles*)calloc(1, sizeof(WorldFiles));
  if (!files) return nullptr;
  files->archive = archive;
  copy_name(files->city_name, sizeof files->city_name, city_name);
  files->crowd_pending = 1;

  char path[96];
  snprintf(path, sizeof path, "%s.bdp", files->city_name);
  uint32_t size = 0;
  uint8_t* buffer = archive_read(archive, path, &size);
  if (!buffer || bundle_open(&files->world_bundle, buffer, size) != 0) {
    // Until bundle_open succeeds the buffer belongs to this function; afterwards close_all
    // releases it through the bundle. No resolver has been installed yet, so there is none to put
    // back.
    free(buffer);
    free(files);
    return nullptr;
  }
  files->world_bundle.dump_label = files->city_name;

  WorldFiles* previous_owner = g_resolver_owner;
  // Installed before the first property file is opened, so that parents looked up from here on
  // resolve against this city.
  install_resolver(files);

  char props_name[96];
  snprintf(props_name, sizeof props_name, "%s_Props", files->city_name);
  PropertyFileEntry* props = world_files_open_props(files, props_name);
  if (!props) {
    close_all(files);
    free(files);
    install_resolver(previous_owner);
    return nullptr;
  }
  files->world_data = props_find_set_by_name(&props->property_data, "WorldData");

  // The order of these additions is the search order: the two template books, then for "Dallas"
  // the files "Dallas_Props" and "Dallas_buildings". The first file holding a set wins.
  if (files->world_data.offset) {
    add_search_file(files, props_find_string(files->world_data, "ObjectTemplateBook"));
    add_search_file(files, props_find_string(files->world_data, "WeaponsTemplateBook"));
  }
  add_search_file(files, props_name);
  char buildings_name[96];
  snprintf(buildings_name, sizeof buildings_name, "%s_buildings", files->city_name);
  add_search_file(files, buildings_name);

  if (model_name_index_build(&files->models, &files->world_bundle) != 0) {
    close_all(files);
    free(files);
    install_resolver(previous_owner);
    return nullptr;
  }
  return files;
}

void world_files_close(WorldFiles* files) {
  if (!files) return;
  // Checked against the owner, so closing one city after another was opened leaves the newer one's
  // resolver installed.
  if (g_resolver_owner == files) install_resolver(nullptr);
  close_all(files);
  free(files);
}

void world_files_rearm_crowd(WorldFiles* files) {
  if (!files) return;
  // Both fields return to the values a newly opened city has.
  files->crowd_pending = 1;
  files->runner_count = 0;
}

PropertyFileEntry* world_files_open_props(WorldFiles* files, const char* file_name) {
  if (!files || !file_name) return nullptr;
  for (int32_t i = 0; i < files->registry_count; i++) {
    PropertyFileEntry* e = &files->registry[i];
    // An entry that failed to load stays registered with loaded at 0, so asking again returns null
    // without another archive read. Names match regardless of case.
    if (strcasecmp(e->name, file_name) == 0) return e->loaded ? e : nullptr;
  }
  if (files->registry_count >= WORLD_FILES_MAX_PROPS) return nullptr;
  // The slot is taken before the read, so failures use up registry places too.
  PropertyFileEntry* e = &files->registry[files->registry_count++];
  memset(e, 0, sizeof *e);
  copy_name(e->name, sizeof e->name, file_name);

  char path[96];
  // "Dallas_Props" is read from "Dallas_Props.bdp", while a name already ending in ".bdg" is used
  // as it stands.
  if (ends_with_bdg(file_name))
    snprintf(path, sizeof path, "%s", file_name);
  else
    snprintf(path, sizeof path, "%s.bdp", file_name);
  uint32_t size = 0;
  uint8_t* buffer = archive_read(files->archive, path, &size);
  if (!buffer) return nullptr;
  if (bundle_open(&e->bundle, buffer, size) != 0) {
    free(buffer);
    return nullptr;
  }
  if (props_bind(&e->property_data, &e->bundle) != 0) {
    // The bundle keeps its buffer; it is closed with the city.
    return nullptr;
  }
  e->bundle_name = files->city_name;
  e->bundle.dump_label = files->city_name;
  // Set last, so that only an entry with its bundle open and its properties bound is handed out.
  e->loaded = 1;
  return e;
}

PropertyFileEntry* world_files_bdg_copy(WorldFiles* files, const char* file_name) {
  if (!files || !file_name) return nullptr;
  char bdp[80], bdg[80];
  snprintf(bdp, sizeof bdp, "%s.bdp", file_name);
  snprintf(bdg, sizeof bdg, "%s.bdg", file_name);
  const ArchiveEntry* p = archive_find(files->archive, bdp);
  const ArchiveEntry* g = files->archive->loose_count ? archive_find(files->archive, bdg) : nullptr;
  // The copy counts only when the ".bdp" entry has no path and the ".bdg" entry has one. It is
  // registered under its full ".bdg" name, so it never shares an entry with the primary.
  if (p && !p->path && g && g->path) return world_files_open_props(files, bdg);
  return nullptr;
}

PropertySet* world_files_find_set_in(PropertySet* out, WorldFiles* files, const char* file_name,
                                     const char* set_name) {
  *out = empty_set();
  if (!files || !file_name || !set_name) return out;
  *out = find_in_file(files, file_name, set_name);
  return out;
}

PropertySet* world_files_find_set_in_bdg_first(PropertySet* out, WorldFiles* files, const char* file_name,
                                               const char* set_name) {
  *out = empty_set();
  if (!files || !file_name || !set_name) return out;
  // The reverse of find_in_file's order: a set in the ".bdg" copy hides the one in the primary
  // file.
  PropertySet s = set_in_entry(world_files_bdg_copy(files, file_name), set_name);
  if (s.offset) {
    *out = s;
    return out;
  }
  return world_files_find_set_in(out, files, file_name, set_name);
}

PropertySet* world_files_find_set_impl(PropertySet* out, WorldFiles* files, const char* set_name) {
  *out = empty_set();
  if (!files || !set_name) return out;
  // Every primary file is tried before any ".bdg" copy, so a set in the last primary beats one in
  // the first file's copy.
  for (int32_t i = 0; i < files->search_count; i++) {
    PropertySet s = set_in_entry(world_files_open_props(files, files->search_list[i]), set_name);
    if (s.offset) {
      *out = s;
      return out;
    }
  }
  // Without loose files world_files_bdg_copy would return null for each name, so the second round
  // is skipped.
  if (files->archive->loose_count == 0) return out;
  for (int32_t i = 0; i < files->search_count; i++) {
    PropertySet s = set_in_entry(world_files_bdg_copy(files, files->search_list[i]), set_name);
    if (s.offset) {
      *out = s;
      return out;
    }
  }
  return out;
}

PropertySet* world_files_find_set(PropertySet* out, WorldFiles* files, const char* set_name) {
  return world_files_find_set_impl(out, files, set_name);
}

PropertySet* world_files_resolve_parent(PropertySet* out, void* user, const char* file_name,
                                        const char* set_name) {
  *out = empty_set();
  // The user pointer is the record given to install_resolver. Only the named file is searched, not
  // the search list.
  WorldFiles* files = (WorldFiles*)user;
  if (!files || !file_name || !set_name) return out;
  *out = find_in_file(files, file_name, set_name);
  return out;
}

// ---- Block list ----

uint32_t world_block_list(WorldFiles* files, const char** out_names, uint32_t max) {
  if (!files || !files->world_data.offset || max == 0) return 0;
  PropertySet block_data = props_find_set(files->world_data, "BlockData");
  PropertySet list = props_find_set(block_data, "BlockList");
  if (!list.offset) return 0;
  Property elements[WORLD_BLOCK_LIST_MAX];
  uint32_t n = props_list_kind2(list, elements, WORLD_BLOCK_LIST_MAX);
  uint32_t count = 0;
  for (uint32_t i = 0; i < n && count < max; i++) {
    // Only names count: the flow director numbers its blocks by the names alone, and block
    // indices pass between the two, so an element that is no name must not take a place.
    const char* text = props_value_string(list, elements[i]);
    if (text) out_names[count++] = text;
  }
  return count;
}

namespace {

// "BlockStart" truncated to an integer. Every value before the list answers like -1 and every
// value past it like the list's capacity, so the value is held there; NaN counts as the
// default 0.
int32_t block_start(WorldFiles* files) {
  return props_find_within(files->world_data, "BlockStart", 0, -1, WORLD_BLOCK_LIST_MAX);
}

}  // namespace

int32_t world_block_index(WorldFiles* files, const char* block_name) {
  if (!files || !block_name) return -1;
  const char* names[WORLD_BLOCK_LIST_MAX];
  int32_t n = (int32_t)world_block_list(files, names, WORLD_BLOCK_LIST_MAX);
  if (n == 0) return -1;
  int32_t start = block_start(files);
  if (start < 0) start = 0;
  // The search starts at BlockStart and wraps round: with 5 names and a start of 3 it tries 3, 4,
  // 0, 1, 2, so a repeated name gives its place at or after the start first. A start past the end
  // leaves the whole list to the second loop.
  for (int32_t i = start; i < n; i++)
    if (strcasecmp(names[i], block_name) == 0) return i;
  for (int32_t i = 0; i < start && i < n; i++)
    if (strcasecmp(names[i], block_name) == 0) return i;
  return -1;
}

const char* world_block_name(WorldFiles* files, int32_t index) {
  if (!files) return nullptr;
  const char* names[WORLD_BLOCK_LIST_MAX];
  int32_t n = (int32_t)world_block_list(files, names, WORLD_BLOCK_LIST_MAX);
  int32_t start = block_start(files);
  // An index below the start is raised to it: with a start of 2, index 0 gives block 2 and index 4
  // stays 4. Both can be -1, hence the check below zero.
  int32_t at = index > start ? index : start;
  if (at < 0 || at >= n) return nullptr;
  return names[at];
}

uint32_t world_block_names(WorldFiles* files, const char** out_names, uint32_t max) {
  if (!files || !out_names || max == 0) return 0;
  const char* names[WORLD_BLOCK_LIST_MAX];
  uint32_t n = world_block_list(files, names, WORLD_BLOCK_LIST_MAX);
  uint32_t count = 0;
  for (uint32_t i = 0; i < n && count < max; i++) {
    bool seen = false;
    // Keeps the first of equal names, so A, B, A gives A, B, and max limits the distinct names.
    // The comparison is case-sensitive, unlike the one in world_block_index.
    for (uint32_t j = 0; j < count; j++)
      if (strcmp(out_names[j], names[i]) == 0) seen = true;
    if (!seen) out_names[count++] = names[i];
  }
  return count;
}

// Adapts world_files_find_set to the untyped user pointer a PropertySetFinder carries.
static PropertySet* find_set_in_city(PropertySet* out, void* files, const char* set_name) {
  return world_files_find_set(out, (WorldFiles*)files, set_name);
}

// The finder holds the bare pointer, so it must not be used after world_files_close.
PropertySetFinder world_files_finder(WorldFiles* files) { return PropertySetFinder{find_set_in_city, files}; }
