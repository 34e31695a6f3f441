#include "render/fx/boot_dictionary.h"

#include "data/byte_reader.h"
#include "render/fx/effect_library.h"

#include <cstdlib>
#include <cstring>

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

struct ElfView {
  uint64_t phoff;
  uint64_t phentsize;
  uint64_t phnum;
};

// An ELF file whose program-header table lies wholly inside the file.
bool elf_view(const uint8_t* file, uint64_t size, ElfView* v) {
  if (!file || size < ELF_MIN_SIZE) return false;
  if (file[0] != 0x7F || file[1] != 'E' || file[2] != 'L' || file[3] != 'F') return false;
  uint32_t phoff = 0;
  uint16_t entsize = 0, num = 0;
  if (bytes_u32le(file, size, ELF_AT_PHOFF, &phoff) || bytes_u16le(file, size, ELF_AT_PHENTSIZE, &entsize) ||
      bytes_u16le(file, size, ELF_AT_PHNUM, &num))
    return false;
  if (entsize < PH_MIN_ENTRY || num < 1) return false;
  if (!bytes_array_ok(size, phoff, num, entsize)) return false;
  v->phoff = phoff;
  v->phentsize = entsize;
  v->phnum = num;
  return true;
}

bool elf_map(const uint8_t* file, const ElfView& v, uint64_t address, uint64_t* position) {
  for (uint64_t i = 0; i < v.phnum; i++) {
    const uint8_t* ph = file + v.phoff + i * v.phentsize;  // inside the file (elf_view)
    if (load_u32le(ph + PH_AT_TYPE) != PT_LOAD) continue;
    uint64_t offset = load_u32le(ph + PH_AT_OFFSET);
    uint64_t vaddr = load_u32le(ph + PH_AT_VADDR);
    uint64_t filesz = load_u32le(ph + PH_AT_FILESZ);
    if (address >= vaddr && address < vaddr + filesz) {
      *position = address - vaddr + offset;
      return true;
    }
  }
  return false;
}

}  // namespace

int fxlib_elf_map_address(const uint8_t* file, uint64_t size, uint64_t address, uint64_t* position) {
  ElfView v;
  if (!elf_view(file, size, &v)) return 0;
  return elf_map(file, v, address, position) ? 1 : 0;
}

bool fxlib_elf_string_at(const uint8_t* file, uint64_t size, uint64_t offset, const char* text) {
  ElfView v;
  if (!text || !elf_view(file, size, &v)) return false;
  uint32_t address = 0;
  if (bytes_u32le(file, size, offset, &address)) return false;
  uint64_t pos = 0;
  if (!elf_map(file, v, address, &pos)) pos = 0;
  uint64_t length = strlen(text) + 1;
  if (pos < 1 || !bytes_range_ok(size, pos, length)) return false;
  return memcmp(file + pos, text, length) == 0;
}

int fxlib_read_dictionary(EffectLibrary* lib, const uint8_t* file, uint64_t size, uint64_t table_offset) {
  if (!lib || !file || size < FX_DICTIONARY_BYTES) return 0;
  if (table_offset < 1 || table_offset > size - FX_DICTIONARY_BYTES) return 0;
  if (!fxlib_elf_string_at(file, size, table_offset, "Text")) return 0;
  if (!fxlib_elf_string_at(file, size, table_offset + 44, "particle")) return 0;
  ElfView v;
  if (!elf_view(file, size, &v)) return 0;
  for (int i = 0; i < FX_DICTIONARY_WORDS; i++) {
    uint64_t pos = 0;
    uint32_t address = load_u32le(file + table_offset + 4u * (uint64_t)i);  // inside: checked above
    if (!elf_map(file, v, address, &pos)) return 0;
    if (pos < 1 || pos >= size) return 0;
    const void* nul = memchr(file + pos, 0, (size_t)(size - pos));
    uint64_t length = nul ? (uint64_t)((const uint8_t*)nul - (file + pos)) : size - pos;
    char* word = (char*)malloc((size_t)length + 1);
    if (!word) return 0;
    memcpy(word, file + pos, (size_t)length);
    word[length] = 0;
    free(lib->dictionary[i]);
    lib->dictionary[i] = word;
  }
  return 1;
}

int fxlib_find_dictionary(EffectLibrary* lib, const uint8_t* file, uint64_t size) {
  if (!lib || !file || size < FX_DICTIONARY_BYTES) return 0;
  uint64_t table = 0;
  if (fxlib_elf_map_address(file, size, FX_DICTIONARY_VADDR, &table)) {
    if (table >= size) table = 0;
    if (fxlib_read_dictionary(lib, file, size, table)) return 1;
  }
  // Other releases keep the table elsewhere: look for its first three words.
  for (uint64_t q = 0; q + FX_DICTIONARY_BYTES <= size; q += 4) {
    if (fxlib_elf_string_at(file, size, q, "Text") && fxlib_elf_string_at(file, size, q + 4, "EDF") &&
        fxlib_elf_string_at(file, size, q + 8, "file") && fxlib_read_dictionary(lib, file, size, q))
      return 1;
  }
  return 0;
}
