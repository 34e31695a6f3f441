#include "render/fx/boot_dictionary.h"

#include "data/byte_reader.h"
#include "render/fx/effect_library.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <vector>

namespace {

// ELF32 header fields used here.
enum : uint64_t {
  ELF_MIN_SIZE = 52,        // the ELF32 file header
  ELF_AT_PHOFF = 28,
  ELF_AT_PHENTSIZE = 42,
  ELF_AT_PHNUM = 44,
  PH_MIN_ENTRY = 32,
  PH_AT_TYPE = 0,
  PH_AT_OFFSET = 4,
  PH_AT_VADDR = 8,
  PH_AT_FILESZ = 16,
  PT_LOAD = 1,
};

// The loadable program headers of an ELF file as disjoint address ranges, each owned by the
// first header (in table order) that covers it, sorted by address: mapping an address is a
// binary search however many headers the file declares.
struct ElfSegment {
  uint64_t start, end;  // [start, end) of virtual addresses
  uint64_t vaddr, offset;
};

struct ElfMap {
  std::vector<ElfSegment> segments;
};

// An ELF file whose program-header table lies wholly inside the file.
bool elf_map_build(const uint8_t* file, uint64_t size, ElfMap* map) {
  if (!file || size < ELF_MIN_SIZE) return false;
  if (file[0] != 0x7F || file[1] != 'E' || file[2] != 'L' || file[3] != 'F') return false;
  uint32_t phoff = 0;
  uint16_t entsize = 0, num = 0;
  if (bytes_u32le(file, size, ELF_AT_PHOFF, &phoff) || bytes_u16le(file, size, ELF_AT_PHENTSIZE, &entsize) ||
      bytes_u16le(file, size, ELF_AT_PHNUM, &num))
    return false;
  if (entsize < PH_MIN_ENTRY || num < 1) return false;
  if (!bytes_array_ok(size, phoff, num, entsize)) return false;

  struct Range {
    uint64_t start, end, vaddr, offset;
    uint32_t order;
  };
  std::vector<Range> ranges;
  std::vector<uint64_t> points;
  for (uint32_t i = 0; i < num; i++) {
    const uint8_t* ph = file + phoff + (uint64_t)i * entsize;  // inside the file (checked above)
    if (load_u32le(ph + PH_AT_TYPE) != PT_LOAD) continue;
    uint64_t vaddr = load_u32le(ph + PH_AT_VADDR), filesz = load_u32le(ph + PH_AT_FILESZ);
    if (filesz == 0) continue;
    ranges.push_back({vaddr, vaddr + filesz, vaddr, load_u32le(ph + PH_AT_OFFSET), i});
    points.push_back(vaddr);
    points.push_back(vaddr + filesz);
  }
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  // Sweep the boundaries with the ranges that have begun, lowest header number on top.
  auto later = [&](size_t a, size_t b) { return ranges[a].order > ranges[b].order; };
  std::priority_queue<size_t, std::vector<size_t>, decltype(later)> open(later);
  size_t next = 0;
  map->segments.clear();
  for (size_t k = 0; k + 1 < points.size(); k++) {
    uint64_t at = points[k];
    while (next < ranges.size() && ranges[next].start <= at) open.push(next++);
    while (!open.empty() && ranges[open.top()].end <= at) open.pop();
    if (open.empty()) continue;
    const Range& r = ranges[open.top()];
    ElfSegment* last = map->segments.empty() ? nullptr : &map->segments.back();
    if (last && last->end == at && last->vaddr == r.vaddr && last->offset == r.offset) {
      last->end = points[k + 1];
    } else {
      map->segments.push_back({at, points[k + 1], r.vaddr, r.offset});
    }
  }
  return true;
}

bool elf_map(const ElfMap& map, uint64_t address, uint64_t* position) {
  auto it = std::upper_bound(map.segments.begin(), map.segments.end(), address,
                             [](uint64_t a, const ElfSegment& s) { return a < s.start; });
  if (it == map.segments.begin()) return false;
  --it;
  if (address >= it->end) return false;
  *position = address - it->vaddr + it->offset;
  return true;
}

bool string_at(const uint8_t* file, uint64_t size, const ElfMap& map, uint64_t offset, const char* text) {
  uint32_t address = 0;
  if (bytes_u32le(file, size, offset, &address)) return false;
  uint64_t pos = 0;
  if (!elf_map(map, address, &pos)) pos = 0;
  uint64_t length = strlen(text) + 1;
  if (pos < 1 || !bytes_range_ok(size, pos, length)) return false;
  return memcmp(file + pos, text, length) == 0;
}

// Where the word whose address is stored at `at` lies in the file: 1 with the position when
// it maps inside the file (past its first byte).
bool word_position(const uint8_t* file, uint64_t size, const ElfMap& map, uint64_t at, uint64_t* pos) {
  return elf_map(map, load_u32le(file + at), pos) && *pos >= 1 && *pos < size;
}

int read_dictionary(EffectLibrary* lib, const uint8_t* file, uint64_t size, const ElfMap& map,
                    uint64_t table_offset) {
  if (size < FX_DICTIONARY_BYTES || table_offset < 1 || table_offset > size - FX_DICTIONARY_BYTES) return 0;
  if (!string_at(file, size, map, table_offset, "Text")) return 0;
  if (!string_at(file, size, map, table_offset + 44, "particle")) return 0;
  // Every word is placed before any is copied, so a table that fails copies nothing.
  uint64_t positions[FX_DICTIONARY_WORDS];
  for (int i = 0; i < FX_DICTIONARY_WORDS; i++)
    if (!word_position(file, size, map, table_offset + 4u * (uint64_t)i, &positions[i])) return 0;
  for (int i = 0; i < FX_DICTIONARY_WORDS; i++) {
    uint64_t pos = positions[i];
    uint64_t room = size - pos < FX_DICTIONARY_WORD_MAX ? size - pos : FX_DICTIONARY_WORD_MAX;
    const void* nul = memchr(file + pos, 0, (size_t)room);
    uint64_t length = nul ? (uint64_t)((const uint8_t*)nul - (file + pos)) : room;
    char* word = (char*)malloc((size_t)length + 1);
    if (!word) return 0;
    memcpy(word, file + pos, (size_t)length);
    word[length] = 0;
    free(lib->dictionary[i]);
    lib->dictionary[i] = word;
  }
  return 1;
}

}  // namespace

int fxlib_elf_map_address(const uint8_t* file, uint64_t size, uint64_t address, uint64_t* position) {
  ElfMap map;
  if (!elf_map_build(file, size, &map)) return 0;
  return elf_map(map, address, position) ? 1 : 0;
}

bool fxlib_elf_string_at(const uint8_t* file, uint64_t size, uint64_t offset, const char* text) {
  ElfMap map;
  if (!text || !elf_map_build(file, size, &map)) return false;
  return string_at(file, size, map, offset, text);
}

int fxlib_read_dictionary(EffectLibrary* lib, const uint8_t* file, uint64_t size, uint64_t table_offset) {
  if (!lib || !file) return 0;
  ElfMap map;
  if (!elf_map_build(file, size, &map)) return 0;
  return read_dictionary(lib, file, size, map, table_offset);
}

int fxlib_find_dictionary(EffectLibrary* lib, const uint8_t* file, uint64_t size) {
  if (!lib || !file || size < FX_DICTIONARY_BYTES) return 0;
  ElfMap map;
  if (!elf_map_build(file, size, &map)) return 0;
  uint64_t table = 0;
  if (elf_map(map, FX_DICTIONARY_VADDR, &table)) {
    if (table >= size) table = 0;
    if (read_dictionary(lib, file, size, map, table)) return 1;
  }
  // Other releases keep the table elsewhere: look for its first three words. A place is tried
  // only when all 342 of its words lie in the file; prefix counts of the words that do not
  // answer that in one step, so the scan stays linear in the file.
  const uint64_t words = size / 4;
  std::vector<uint32_t> misplaced(words + 1, 0);
  for (uint64_t w = 0; w < words; w++) {
    uint64_t pos = 0;
    misplaced[w + 1] = misplaced[w] + (word_position(file, size, map, 4 * w, &pos) ? 0 : 1);
  }
  for (uint64_t q = 0; q + FX_DICTIONARY_BYTES <= size; q += 4) {
    if (misplaced[q / 4 + FX_DICTIONARY_WORDS] != misplaced[q / 4]) continue;
    if (string_at(file, size, map, q, "Text") && string_at(file, size, map, q + 4, "EDF") &&
        string_at(file, size, map, q + 8, "file") && read_dictionary(lib, file, size, map, q))
      return 1;
  }
  return 0;
}
