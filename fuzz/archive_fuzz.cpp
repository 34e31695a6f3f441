// The game-data archive loose or inside a disc image or a ZIP file, the disc's boot files, and
// the Wii data's ZIP listing: the input is the one file the player would name.
#include "data/archive.h"
#include "data/disc_files.h"
#include "fuzz/fuzz_files.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz_write("GORVATH.VOL", data, size);

  Archive archive;
  if (archive_open(&archive, path.c_str()) == 0) {
    for (uint32_t i = 0; i < archive.entry_count && i < 64; i++) {
      uint32_t n = 0;
      free(archive_read(&archive, archive.entries[i].name, &n));
    }
    archive_find(&archive, "world.bdp");  // the loose ".bdg" fallback
    if (archive_add_wii_data(&archive, path.c_str()) > 0) {
      for (uint32_t i = 0; i < archive.loose_count && i < 64; i++) {
        uint32_t n = 0;
        free(archive_read_loose(&archive, archive.loose_entries[i].name, &n));
      }
    }
    archive_close(&archive);
  }

  DiscSource source;
  disc_describe_source(path.c_str(), &source);
  gamedata_is_valid(path.c_str());
  uint32_t boot_size = 0;
  free(disc_read_boot_elf(path.c_str(), &boot_size));

  // The same bytes as the text of a "SYSTEM.CNF".
  char* text = (char*)malloc(size + 1);
  if (size) memcpy(text, data, size);
  text[size] = 0;
  char name[DISC_BOOT_NAME_MAX + 1];
  disc_boot_name(text, name, sizeof name);
  free(text);
  return 0;
}
