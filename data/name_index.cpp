#include "data/name_index.h"

#include "data/names.h"

#include <cstdlib>
#include <cstring>

namespace {

enum : uint32_t { FIRST_CAPACITY = 16 };

// Only this many leading bytes enter the hash, so indexing names that share one long run of
// text costs what the names are, not what their texts are.
const int HASH_PREFIX = 64;

// Places an entry in the first empty slot of its probe sequence.
void place(uint32_t* slots, uint32_t* hashes, uint32_t mask, uint32_t hash, uint32_t slot_value) {
  uint32_t at = hash & mask;
  while (slots[at]) at = (at + 1) & mask;
  slots[at] = slot_value;
  hashes[at] = hash;
}

// Doubles the table (or makes the first one); the table stays at most half full. 0 or -1.
int grow(NameIndex* index) {
  uint32_t capacity = index->capacity ? index->capacity * 2 : FIRST_CAPACITY;
  if (capacity < index->capacity) return -1;
  uint32_t* slots = (uint32_t*)std::calloc(capacity, sizeof(uint32_t));
  uint32_t* hashes = (uint32_t*)std::malloc(sizeof(uint32_t) * capacity);
  if (!slots || !hashes) {
    std::free(slots);
    std::free(hashes);
    return -1;
  }
  for (uint32_t i = 0; i < index->capacity; i++)
    if (index->slots[i]) place(slots, hashes, capacity - 1, index->hashes[i], index->slots[i]);
  std::free(index->slots);
  std::free(index->hashes);
  index->slots = slots;
  index->hashes = hashes;
  index->capacity = capacity;
  return 0;
}

// The slot holding a name equal to `text`, or the empty slot where it would go.
uint32_t probe(const NameIndex* index, const char* text, uint32_t hash, NameIndexTextFn text_of, const void* owner) {
  uint32_t mask = index->capacity - 1;
  uint32_t at = hash & mask;
  while (index->slots[at]) {
    if (index->hashes[at] == hash) {
      const char* name = text_of(owner, index->slots[at] - 1);
      if (name == text || names_equal_nocase(name, text)) return at;
    }
    at = (at + 1) & mask;
  }
  return at;
}

}  // namespace

uint32_t name_index_hash(const char* text) {
  // FNV-1a over the folded bytes.
  uint32_t h = 2166136261u;
  const unsigned char* p = (const unsigned char*)text;
  for (int n = 0; *p && n < HASH_PREFIX; p++, n++) {
    h ^= (uint32_t)names_ascii_lower(*p);
    h *= 16777619u;
  }
  return h;
}

int64_t name_index_add(NameIndex* index, const char* text, uint32_t entry, NameIndexTextFn text_of,
                       const void* owner) {
  if (!text || entry == UINT32_MAX) return -1;
  if ((uint64_t)(index->count + 1) * 2 > index->capacity && grow(index) != 0) return -1;
  uint32_t hash = name_index_hash(text);
  uint32_t at = probe(index, text, hash, text_of, owner);
  if (index->slots[at]) return index->slots[at] - 1;
  index->slots[at] = entry + 1;
  index->hashes[at] = hash;
  index->count++;
  return entry;
}

int64_t name_index_find(const NameIndex* index, const char* text, NameIndexTextFn text_of, const void* owner) {
  if (!index || !text || !index->capacity) return -1;
  uint32_t at = probe(index, text, name_index_hash(text), text_of, owner);
  return index->slots[at] ? (int64_t)index->slots[at] - 1 : -1;
}

void name_index_free(NameIndex* index) {
  if (!index) return;
  std::free(index->slots);
  std::free(index->hashes);
  std::memset(index, 0, sizeof *index);
}
