/*
 * Builds in memory the game-data archive and the boot files that tests read back.
 * forge_archive_layout works out where each part lies, and forge_archive writes the parts in that
 * order. Row offsets are computed before any data is written, so the rounding to 16 in the layout,
 * in the offset loop and in the padding of the output has to agree.
 */
#include "tests/forge/forge_archive.h"

ForgeArchiveLayout forge_archive_layout(const std::vector<ForgeArchiveFile>& files) {
  ForgeArchiveLayout layout;
  size_t n = files.size();
  layout.rows = 16;
  layout.name_block = 16 + 12 * n;
  size_t names = 4 + 4 * n;
  for (const ForgeArchiveFile& f : files) names += f.name.size() + 1;
  layout.name_block_size = names;
  size_t end = layout.name_block + names;
  // Rounds up to a multiple of 16 and keeps an aligned value: three files with 27 bytes of names,
  // NULs included, end at 52 + 43 = 95, so data starts at 96.
  layout.data = (end + 15) / 16 * 16;
  return layout;
}

ForgeBytes forge_archive(const std::vector<ForgeArchiveFile>& files) {
  ForgeArchiveLayout layout = forge_archive_layout(files);
  ForgeBytes out;
  forge_put_bytes(&out, "QVOL", 4);
  forge_put_u32(&out, 1, 0);
  forge_put_u32(&out, (uint32_t)files.size(), 0);
  forge_put_u32(&out, (uint32_t)layout.name_block_size, 0);

  // Data offsets, each file aligned to 16 bytes behind the name block.
  std::vector<uint32_t> offsets;
  size_t pos = layout.data;
  for (const ForgeArchiveFile& f : files) {
    offsets.push_back((uint32_t)pos);
    pos = (pos + f.data.size() + 15) / 16 * 16;
  }
  for (size_t i = 0; i < files.size(); i++) {
    forge_put_u32(&out, offsets[i], 0);
    forge_put_u32(&out, (uint32_t)files[i].data.size(), 0);
    forge_put_u32(&out, 0, 0);
  }
  forge_put_u32(&out, 0, 0);
  // Name offsets count from the start of the name block, so the first lies behind the spare word
  // and the offset table: 4 + 12 = 16 for three files.
  uint32_t name_pos = (uint32_t)(4 + 4 * files.size());
  for (const ForgeArchiveFile& f : files) {
    forge_put_u32(&out, name_pos, 0);
    name_pos += (uint32_t)f.name.size() + 1;
  }
  for (const ForgeArchiveFile& f : files) forge_put_cstr(&out, f.name.c_str());
  forge_align(&out, 16);
  for (const ForgeArchiveFile& f : files) {
    forge_put_bytes(&out, f.data.data(), f.data.size());
    forge_align(&out, 16);
  }
  return out;
}

std::string forge_system_cnf(const char* boot_name, const char* version) {
  std::string text = "BOOT2 = cdrom0:\\";
  text += boot_name;
  text += ";1\r\nVER = ";
  text += version;
  text += "\r\nVMODE = PAL\r\n";
  return text;
}

ForgeBytes forge_boot_elf(const ForgeBytes& payload) {
  ForgeBytes out;
  const uint8_t ident[16] = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  forge_put_bytes(&out, ident, sizeof ident);
  forge_put_u16(&out, 2, 0);          // executable
  forge_put_u16(&out, 8, 0);          // MIPS
  forge_put_u32(&out, 1, 0);          // version
  forge_put_u32(&out, 0x00100008, 0); // entry
  forge_put_u32(&out, 0, 0);          // no program headers
  forge_put_u32(&out, 0, 0);          // no section headers
  forge_put_u32(&out, 0, 0);          // flags
  forge_put_u16(&out, 52, 0);         // header size
  forge_put_u16(&out, 32, 0);
  forge_put_u16(&out, 0, 0);
  forge_put_u16(&out, 40, 0);
  forge_put_u16(&out, 0, 0);
  forge_put_u16(&out, 0, 0);
  // The fields above fill exactly the stated 52 bytes (16 + 2 + 2 + 5 * 4 + 6 * 2), so the payload
  // starts at offset 52.
  forge_put_bytes(&out, payload.data(), payload.size());
  return out;
}
