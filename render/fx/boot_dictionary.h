// The effect texts' token dictionary, read out of the disc's boot executable (a 32-bit
// little-endian ELF file). Every header, program header and word address is checked
// against the file before it is used.
#pragma once
#include <cstdint>

struct EffectLibrary;

// Maps a virtual address to a file position through the first loadable program header
// that contains it. 1 with *position set, 0 when the file is not an ELF file with program
// headers inside it or no loadable header holds the address.
int fxlib_elf_map_address(const uint8_t* file, uint64_t size, uint64_t address, uint64_t* position);

// True when the 32-bit word at `offset` points (through the program headers) at `text` with
// its terminating NUL inside the file.
bool fxlib_elf_string_at(const uint8_t* file, uint64_t size, uint64_t offset, const char* text);

// Reads the 342 word addresses of the table at `table_offset` into the library's dictionary.
// 1 on success; 0 on any failure (words copied so far stay).
int fxlib_read_dictionary(EffectLibrary* lib, const uint8_t* file, uint64_t size, uint64_t table_offset);

// Finds the table at its usual address, else by scanning the file. 1 when a dictionary was read.
int fxlib_find_dictionary(EffectLibrary* lib, const uint8_t* file, uint64_t size);
