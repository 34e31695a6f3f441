// Writers of the game-data archive "GORVATH.VOL" and of the disc's boot files ("SYSTEM.CNF" and
// a small boot executable).
#pragma once
#include "tests/forge/forge_io.h"

#include <string>
#include <vector>

// One file to put into an archive.
struct ForgeArchiveFile {
  std::string name;
  ForgeBytes data;
};

// An archive holding `files` in the given order: "QVOL", a spare word, the entry count, the
// name-block size, one 12-byte row per file (data offset from the archive's start, size, spare
// word), the name block (spare word, one name offset per file, NUL-terminated names), then the
// files' data, each aligned to 16 bytes.
ForgeBytes forge_archive(const std::vector<ForgeArchiveFile>& files);

// Byte offsets of the parts of an archive written by forge_archive, for tests that damage them.
struct ForgeArchiveLayout {
  size_t rows;         // first directory row
  size_t name_block;   // start of the name block
  size_t name_block_size;
  size_t data;         // first byte of file data
};
ForgeArchiveLayout forge_archive_layout(const std::vector<ForgeArchiveFile>& files);

// The text of a "SYSTEM.CNF" booting `boot_name` with the version `version` (lines end in CR LF).
std::string forge_system_cnf(const char* boot_name, const char* version);

// A small boot executable: a 32-bit little-endian MIPS ELF header followed by `payload`.
ForgeBytes forge_boot_elf(const ForgeBytes& payload);
