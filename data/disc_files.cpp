/*
 * Locates the game archive, SYSTEM.CNF and the boot file, whether the user's path names a loose
 * archive starting with "QVOL" or a disc container. For a container, the boot file's name comes
 * from the text of SYSTEM.CNF, with a built-in default when that gives none. For a loose archive,
 * the other files are looked for in the same folder. disc_read_boot_elf returns the boot file's
 * bytes, while disc_describe_source only records where the three files lie, as path, offset and
 * size.
 */
#include "data/disc_files.h"

#include "data/container.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Tried in this order; the first usable file wins.
static const char* const LOOSE_BOOT_NAMES[3] = {"GORVATH.ELF", "GVEU_100.00", "GVUS_101.00"};
static const char* DEFAULT_BOOT_NAME = "GVEU_100.00";

// Unlike container_read_file, this refuses an empty file. The caller frees the buffer, which has
// one NUL behind the data.
uint8_t* file_read_all(const char* path, uint32_t* size) {
  FILE* f = container_open_file(path);
  if (!f) return nullptr;
  int64_t n = container_file_size(f);
  if (n < 1 || n >= (int64_t)CONTAINER_READ_LIMIT) {
    std::fclose(f);
    return nullptr;
  }
  uint8_t* buffer = (uint8_t*)std::malloc((size_t)n + 1);
  if (!buffer || !container_read_at(f, 0, buffer, (uint64_t)n)) {
    std::free(buffer);
    std::fclose(f);
    return nullptr;
  }
  std::fclose(f);
  buffer[n] = 0;
  if (size) *size = (uint32_t)n;
  return buffer;
}

// Accepts a file that starts with "QVOL" itself, or a container whose GORVATH.VOL does.
bool gamedata_is_valid(const char* path) {
  FILE* f = container_open_file(path);
  if (!f) return false;
  char magic[4];
  bool valid = false;
  if (container_read_at(f, 0, magic, 4) && std::memcmp(magic, "QVOL", 4) == 0) {
    valid = true;
  } else {
    uint64_t offset;
    uint32_t length;
    if (container_find_file(f, "GORVATH.VOL", &offset, &length) && length >= 16 &&
        container_read_at(f, offset, magic, 4) && std::memcmp(magic, "QVOL", 4) == 0)
      valid = true;
  }
  std::fclose(f);
  return valid;
}

// Takes the name after "cdrom0:" up to the line end or the version suffix: "BOOT2 =
// cdrom0:\GVEU_100.00;1" gives "GVEU_100.00". The text must be NUL-terminated, as the readers here
// and in the container code leave it.
bool disc_boot_name(const char* cnf_text, char* out, size_t cap) {
  if (!cnf_text || !out || cap == 0) return false;
  out[0] = 0;
  const char* boot = std::strstr(cnf_text, "BOOT2");
  if (!boot) return false;
  const char* device = std::strstr(boot, "cdrom0:");
  if (!device) return false;
  const char* p = device + 7;
  while (*p == '/' || *p == '\\') p++;
  size_t n = 0;
  while (*p && *p != '\n' && *p != '\r' && *p != ';') {
    // Stores at most DISC_BOOT_NAME_MAX characters and keeps one byte of out for the NUL; further
    // characters are skipped, so a long name is cut rather than refused.
    if (n < DISC_BOOT_NAME_MAX && n + 1 < cap) out[n++] = *p == '\\' ? '/' : *p;
    p++;
  }
  out[n] = 0;
  return n > 0;
}

bool disc_folder_part(const char* path, char* out, size_t cap) {
  const char* slash = std::strrchr(path, '/');
  const char* back = std::strrchr(path, '\\');
  // Picks whichever separator comes last, as a path may mix both kinds.
  if (!slash || (back && back > slash)) slash = back;
  // The separator stays in the result, so a file name can be appended directly: "data/GORVATH.VOL"
  // gives "data/". A path without one gives an empty folder.
  size_t n = slash ? (size_t)(slash - path) + 1 : 0;
  if (n + 1 > cap) return false;
  std::memcpy(out, path, n);
  out[n] = 0;
  return true;
}

// Reads the first of the loose boot names that exists beside the data path.
static uint8_t* read_loose_boot(const char* data_path, uint32_t* size) {
  char folder[DISC_LOCATOR_PATH];
  if (!disc_folder_part(data_path, folder, sizeof folder)) return nullptr;
  for (const char* name : LOOSE_BOOT_NAMES) {
    // The loose names have 11 characters, so 16 extra bytes hold any of them behind the longest
    // folder.
    char path[DISC_LOCATOR_PATH + 16];
    std::snprintf(path, sizeof path, "%s%s", folder, name);
    uint8_t* data = file_read_all(path, size);
    if (data) return data;
  }
  return nullptr;
}

// Tries the container first and then the loose names beside it, so a container without a readable
// boot file can still be completed by one in its folder. The caller frees the result.
uint8_t* disc_read_boot_elf(const char* data_path, uint32_t* size) {
  FILE* f = container_open_file(data_path);
  if (f) {
    uint8_t* data = nullptr;
    if (container_probe(f)) {
      uint8_t* cnf = container_read_file(f, "SYSTEM.CNF", nullptr);
      char name[DISC_BOOT_NAME_MAX + 1];
      if (!cnf || !disc_boot_name((const char*)cnf, name, sizeof name))
        std::snprintf(name, sizeof name, "%s", DEFAULT_BOOT_NAME);
      data = container_read_file(f, name, size);
      // The name from SYSTEM.CNF may not exist in the container, so the default gets a second try.
      // The failed first read has not touched size.
      if (!data) data = container_read_file(f, DEFAULT_BOOT_NAME, size);
      std::free(cnf);
    }
    std::fclose(f);
    if (data) return data;
  }
  return read_loose_boot(data_path, size);
}

static void locator_set(DiscFileLocator* loc, const char* path, uint64_t offset, uint32_t size) {
  std::snprintf(loc->path, sizeof loc->path, "%s", path);
  loc->offset = offset;
  loc->size = size;
}

// Describes an archive lying directly in the file system, with its companions at offset 0 of their
// own files. The text of SYSTEM.CNF goes to the caller, who frees it.
static bool describe_loose(FILE* f, const char* path, DiscSource* source, char** cnf_text) {
  int64_t n = container_file_size(f);
  // The locator stores sizes in 32 bits, so 4 GiB and more is refused.
  if (n < 16 || n >= ((int64_t)1 << 32)) return false;
  locator_set(&source->archive, path, 0, (uint32_t)n);
  char folder[DISC_LOCATOR_PATH];
  if (!disc_folder_part(path, folder, sizeof folder)) folder[0] = 0;
  std::snprintf(source->system_cnf.path, sizeof source->system_cnf.path, "%sSYSTEM.CNF", folder);
  uint32_t cnf_size = 0;
  *cnf_text = (char*)file_read_all(source->system_cnf.path, &cnf_size);
  if (*cnf_text) source->system_cnf.size = cnf_size;
  // Each candidate overwrites boot.path, and the loop stops at the first of usable size. If none
  // is found, boot.size stays 0.
  for (const char* name : LOOSE_BOOT_NAMES) {
    std::snprintf(source->boot.path, sizeof source->boot.path, "%s%s", folder, name);
    FILE* b = container_open_file(source->boot.path);
    if (!b) continue;
    int64_t boot_size = container_file_size(b);
    std::fclose(b);
    if (boot_size >= 1 && boot_size < (int64_t)CONTAINER_READ_LIMIT) {
      source->boot.size = (uint32_t)boot_size;
      break;
    }
  }
  return true;
}

// Only the archive is required. The other two locators start at the container's path with offset
// and size 0, and a file that isn't found keeps those zeros.
static bool describe_container(FILE* f, const char* path, DiscSource* source, char** cnf_text) {
  uint64_t offset;
  uint32_t size;
  if (!container_probe(f) || !container_find_file(f, "GORVATH.VOL", &offset, &size)) return false;
  locator_set(&source->archive, path, offset, size);
  locator_set(&source->system_cnf, path, 0, 0);
  locator_set(&source->boot, path, 0, 0);
  if (container_find_file(f, "SYSTEM.CNF", &offset, &size)) {
    source->system_cnf.offset = offset;
    source->system_cnf.size = size;
  }
  *cnf_text = (char*)container_read_file(f, "SYSTEM.CNF", nullptr);
  char name[DISC_BOOT_NAME_MAX + 1];
  if (!*cnf_text || !disc_boot_name(*cnf_text, name, sizeof name))
    std::snprintf(name, sizeof name, "%s", DEFAULT_BOOT_NAME);
  if (container_find_file(f, name, &offset, &size)) {
    source->boot.offset = offset;
    source->boot.size = size;
  }
  return true;
}

// Sets the names and zeroed locators before opening anything, so they are filled in even when the
// result is false.
bool disc_describe_source(const char* path, DiscSource* source) {
  std::memset(source, 0, sizeof *source);
  std::snprintf(source->system_cnf.name, sizeof source->system_cnf.name, "SYSTEM.CNF");
  std::snprintf(source->boot.name, sizeof source->boot.name, "%s", DEFAULT_BOOT_NAME);
  std::snprintf(source->archive.name, sizeof source->archive.name, "GORVATH.VOL");
  FILE* f = container_open_file(path);
  if (!f) return false;
  char magic[4];
  char* cnf_text = nullptr;
  bool ok;
  if (container_read_at(f, 0, magic, 4) && std::memcmp(magic, "QVOL", 4) == 0)
    ok = describe_loose(f, path, source, &cnf_text);
  else
    ok = describe_container(f, path, source, &cnf_text);
  std::fclose(f);
  char name[DISC_BOOT_NAME_MAX + 1];
  // The name given by SYSTEM.CNF replaces the default for both kinds of source, whether or not a
  // boot file was found.
  if (ok && cnf_text && disc_boot_name(cnf_text, name, sizeof name))
    std::snprintf(source->boot.name, sizeof source->boot.name, "%s", name);
  std::free(cnf_text);
  return ok;
}
