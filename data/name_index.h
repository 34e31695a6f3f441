// Names found without a scan: an open-addressing hash table over the names of an owner's
// entries (bundle strings, sound rows, model names...), compared ignoring ASCII case as the
// game data's names are. For each distinct name the table keeps the first entry added with
// it, so a lookup gives what a scan in adding order would give. It stores entry numbers and
// hashes only; the owner's text function gives an entry's name when one must be compared.
#pragma once
#include <cstdint>

struct NameIndex {
  uint32_t* slots;     // entry + 1 per slot, 0 for an empty one
  uint32_t* hashes;    // the hash of each filled slot's name
  uint32_t capacity;   // a power of two, 0 before the first entry
  uint32_t count;      // filled slots (distinct names)
};

// The text of entry `entry` of `owner` (never null).
typedef const char* (*NameIndexTextFn)(const void* owner, uint32_t entry);

// The hash of a name's first 64 bytes with ASCII letters folded to lower case.
uint32_t name_index_hash(const char* text);

// Adds `entry` under `text` unless a name equal to it ignoring ASCII case is there already.
// Returns the entry that holds the name (the earlier one, or `entry`), or -1 when the table
// cannot grow (then nothing was added).
int64_t name_index_add(NameIndex* index, const char* text, uint32_t entry, NameIndexTextFn text_of,
                       const void* owner);

// The first entry added under a name equal to `text` ignoring ASCII case, or -1 (also for a
// null text or an empty table).
int64_t name_index_find(const NameIndex* index, const char* text, NameIndexTextFn text_of, const void* owner);

// Frees the table and zeroes the record; a zeroed record may be freed again.
void name_index_free(NameIndex* index);
