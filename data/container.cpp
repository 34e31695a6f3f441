/*
 * Finds files inside an ISO 9660 image or a ZIP file and reads them through one open FILE. A
 * lookup first tries for an ISO volume descriptor and walks directory records from the root;
 * without one, it searches the ZIP central directory for the path under "assets/". Both routes end
 * in a byte offset and size within the outer file, which container_read_file checks and loads. The
 * ZIP search and the folder listing share one walk and differ only in their callback and its user
 * data. Reads seek to an absolute offset first, so no call depends on the file position left by
 * another.
 */
#include "data/container.h"

#include "data/names.h"

#include "data/byte_reader.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

// The signatures are written as load_u32le returns them: the bytes "PK" 05 06 give 0x06054B50.
static const uint32_t ZIP_END_SIGNATURE = 0x06054B50u;
static const uint32_t ZIP_CENTRAL_SIGNATURE = 0x02014B50u;
static const uint32_t ZIP_LOCAL_SIGNATURE = 0x04034B50u;
// Sizes of the fixed parts; names, extra fields and comments follow them.
static const uint32_t ZIP_END_SIZE = 22;
static const uint32_t ZIP_CENTRAL_SIZE = 46;
static const uint32_t ZIP_LOCAL_SIZE = 30;

static const uint64_t ISO_FIRST_DESCRIPTOR = 16;
static const uint64_t ISO_LAST_DESCRIPTOR = 31;
// 33 fixed bytes plus an identifier of at least one byte.
static const uint32_t ISO_RECORD_MIN = 34;

FILE* container_open_file(const char* path) {
  if (!path || !*path) return nullptr;
  FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  struct stat st;
  // fopen can succeed on a folder in read mode, so the file type is checked on the open handle.
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

int64_t container_file_size(FILE* file) {
  if (!file || fseeko(file, 0, SEEK_END) != 0) return -1;
  off_t n = ftello(file);
  return n < 0 ? -1 : (int64_t)n;
}

bool container_read_at(FILE* file, uint64_t offset, void* buffer, uint64_t count) {
  // A larger offset would turn negative in the cast to a signed off_t.
  if (!file || offset > (uint64_t)INT64_MAX) return false;
  if (fseeko(file, (off_t)offset, SEEK_SET) != 0) return false;
  if (count == 0) return true;
  return std::fread(buffer, 1, count, file) == count;
}

// Scans descriptor sectors 16 to 31 for the primary volume descriptor; true with the root
// directory's extent and size.
static bool iso_find_primary(FILE* file, uint32_t* root_extent, uint32_t* root_size) {
  uint8_t sector[CONTAINER_SECTOR_SIZE];
  for (uint64_t s = ISO_FIRST_DESCRIPTOR; s <= ISO_LAST_DESCRIPTOR; s++) {
    if (!container_read_at(file, s * CONTAINER_SECTOR_SIZE, sector, sizeof sector)) return false;
    // A sector without the mark ends the scan; this is how a ZIP file falls through to the ZIP
    // search.
    if (std::memcmp(sector + 1, "CD001", 5) != 0) return false;
    // Type 255 closes the descriptor list, type 1 is the primary volume.
    if (sector[0] == 255) return false;
    // The root's directory record starts at byte 156, so its extent (+2) and length (+10) lie at
    // 158 and 166. iso_find_in_dir uses the same two field offsets.
    if (sector[0] == 1) {
      *root_extent = load_u32le(sector + 158);
      *root_size = load_u32le(sector + 166);
      return true;
    }
  }
  return false;
}

// Looks for one path component in the directory (extent, size). True with the matching record's
// extent and length; `want_dir` says whether the record must be a directory.
static bool iso_find_in_dir(FILE* file, uint32_t extent, uint32_t size, const char* name, size_t name_length,
                            bool want_dir, uint32_t* out_extent, uint32_t* out_size) {
  if (size == 0) return false;
  uint8_t sector[CONTAINER_SECTOR_SIZE];
  // A partly filled last sector is scanned too: size 5000 gives k = 0, 1 and 2.
  for (uint64_t k = 0; k * CONTAINER_SECTOR_SIZE < size; k++) {
    if (!container_read_at(file, ((uint64_t)extent + k) * CONTAINER_SECTOR_SIZE, sector, sizeof sector)) return false;
    uint32_t pos = 0;
    while (pos + ISO_RECORD_MIN <= CONTAINER_SECTOR_SIZE) {
      uint32_t length = sector[pos];
      // Records do not cross sectors, and the unused tail of a sector is zero. A length of 0
      // therefore leaves only the inner loop, and the scan goes on with the next sector.
      if (length < ISO_RECORD_MIN || pos + length > CONTAINER_SECTOR_SIZE) break;
      uint32_t id_length = sector[pos + 32];
      if (id_length + 33 > length) break;
      const char* id = (const char*)sector + pos + 33;
      // Drops the version suffix and then one trailing dot, so "README.;1" compares as "README".
      uint32_t effective = 0;
      while (effective < id_length && id[effective] != ';') effective++;
      if (effective > 0 && id[effective - 1] == '.') effective--;
      bool is_dir = (sector[pos + 25] & 0x02) != 0;
      if (effective == name_length && names_equal_nocase_n(id, name, name_length) && is_dir == want_dir) {
        *out_extent = load_u32le(sector + pos + 2);
        *out_size = load_u32le(sector + pos + 10);
        return true;
      }
      pos += length;
    }
  }
  return false;
}

// Resolves the path one component at a time, each step replacing extent and length with those of
// the record found. The outputs are written only when the whole path resolves.
static bool iso_find_path(FILE* file, uint32_t root_extent, uint32_t root_size, const char* path, uint64_t* offset,
                          uint32_t* size) {
  uint32_t extent = root_extent, length = root_size;
  const char* p = path;
  for (;;) {
    while (*p == '/' || *p == '\\') p++;
    if (!*p) break;
    const char* start = p;
    while (*p && *p != '/' && *p != '\\') p++;
    size_t component = (size_t)(p - start);
    // Looking past the separators tells whether another component follows. Only then must this one
    // be a directory; in "A/B/" the last component B is still looked up as a file.
    const char* rest = p;
    while (*rest == '/' || *rest == '\\') rest++;
    bool more = *rest != 0;
    if (!iso_find_in_dir(file, extent, length, start, component, more, &extent, &length)) return false;
  }
  *offset = (uint64_t)extent * CONTAINER_SECTOR_SIZE;
  *size = length;
  return true;
}

// "assets/" + name with backslashes turned into "/"; false when it would be 128 characters or more.
static bool zip_prefix(const char* name, char* out) {
  // "assets/" takes 7 characters, so a name of up to 120 fits with its NUL.
  int n = std::snprintf(out, CONTAINER_PREFIX_MAX, "assets/%s", name);
  if (n < 0 || n >= (int)CONTAINER_PREFIX_MAX) return false;
  for (char* c = out; *c; c++)
    if (*c == '\\') *c = '/';
  return true;
}

// The walk offers only names that start with the full wanted name, so equal length means an equal
// name.
int container_match_entry(void* user, const char*, uint32_t name_length, uint64_t data_offset, uint32_t size) {
  ContainerMatch* m = (ContainerMatch*)user;
  if (name_length != m->name_length) return 0;
  m->data_offset = data_offset;
  m->size = size;
  return 1;
}

static bool zip_find(FILE* file, const char* path, uint64_t* offset, uint32_t* size) {
  char prefix[CONTAINER_PREFIX_MAX];
  if (!zip_prefix(path, prefix)) return false;
  ContainerMatch m = {(uint32_t)std::strlen(prefix), 0, 0};
  if (!container_zip_walk(file, prefix, container_match_entry, &m)) return false;
  *offset = m.data_offset;
  *size = m.size;
  return true;
}

// An ISO image passes on its volume descriptor alone; GORVATH.VOL is looked for only in a ZIP.
bool container_probe(FILE* file) {
  uint32_t extent, size;
  if (!file) return false;
  if (iso_find_primary(file, &extent, &size)) return true;
  uint64_t offset;
  uint32_t member_size;
  return zip_find(file, "GORVATH.VOL", &offset, &member_size);
}

bool container_find_file(FILE* file, const char* path, uint64_t* offset, uint32_t* size) {
  if (!file || !path) return false;
  uint32_t root_extent, root_size;
  if (iso_find_primary(file, &root_extent, &root_size))
    return iso_find_path(file, root_extent, root_size, path, offset, size);
  return zip_find(file, path, offset, size);
}

int container_zip_walk(FILE* file, const char* prefix, ContainerEntryFn fn, void* user) {
  int64_t file_size = container_file_size(file);
  if (file_size < (int64_t)ZIP_END_SIZE) return 0;
  uint64_t n = (uint64_t)file_size;
  // The end record is 22 bytes plus a comment, so the last 1046 bytes are enough for a comment of
  // up to 1024. Smaller files are read whole.
  uint64_t window = n < ZIP_END_SIZE + CONTAINER_ZIP_COMMENT_MAX ? n : ZIP_END_SIZE + CONTAINER_ZIP_COMMENT_MAX;
  uint8_t tail[ZIP_END_SIZE + CONTAINER_ZIP_COMMENT_MAX];
  if (!container_read_at(file, n - window, tail, window)) return 0;

  // The end record is the one whose comment runs exactly to the end of the file; failing that,
  // the window's first byte.
  uint64_t end = 0;
  // Searches backwards and requires the comment length at +20 to match the bytes left. In a window
  // of 1046, a record at 1014 must state a 10-byte comment. The loop stops at 1 because an
  // unsigned pos could not go below 0; position 0 is left to the signature test after it.
  for (uint64_t pos = window - ZIP_END_SIZE; pos >= 1; pos--) {
    if (load_u32le(tail + pos) == ZIP_END_SIGNATURE && load_u16le(tail + pos + 20) == window - (pos + ZIP_END_SIZE)) {
      end = pos;
      break;
    }
  }
  if (load_u32le(tail + end) != ZIP_END_SIGNATURE) return 0;
  uint32_t dir_size = load_u32le(tail + end + 12);
  uint32_t dir_offset = load_u32le(tail + end + 16);
  // An offset of 0xFFFFFFFF is the ZIP64 marker for a value kept elsewhere. The size limit bounds
  // the allocation below.
  if (dir_offset == 0xFFFFFFFFu || dir_size > CONTAINER_ZIP_DIRECTORY_MAX) return 0;
  if ((uint64_t)dir_offset + dir_size > n) return 0;
  if (dir_size < ZIP_CENTRAL_SIZE) return 0;

  uint8_t* dir = (uint8_t*)std::malloc(dir_size);
  if (!dir) return 0;
  if (!container_read_at(file, dir_offset, dir, dir_size)) {
    std::free(dir);
    return 0;
  }
  size_t prefix_length = std::strlen(prefix);
  int result = 0;
  uint64_t pos = 0;
  while (pos + ZIP_CENTRAL_SIZE <= dir_size) {
    const uint8_t* h = dir + pos;
    if (load_u32le(h) != ZIP_CENTRAL_SIGNATURE) break;
    uint16_t method = load_u16le(h + 10);
    uint32_t packed = load_u32le(h + 20);
    uint32_t unpacked = load_u32le(h + 24);
    uint32_t name_length = load_u16le(h + 28);
    uint32_t extra_length = load_u16le(h + 30);
    uint32_t comment_length = load_u16le(h + 32);
    uint32_t local_offset = load_u32le(h + 42);
    uint64_t record = (uint64_t)ZIP_CENTRAL_SIZE + name_length + extra_length + comment_length;
    // The variable parts must lie inside the directory buffer before the name is compared; a
    // record that runs over ends the walk.
    if (!bytes_range_ok(dir_size, pos, record)) break;
    const char* name = (const char*)h + ZIP_CENTRAL_SIZE;
    // Method 0 means stored, so the member's bytes can be used straight from the file.
    if (name_length >= prefix_length && names_equal_nocase_n(name, prefix, prefix_length) && method == 0 &&
        packed == unpacked) {
      uint8_t local[ZIP_LOCAL_SIZE];
      if (container_read_at(file, local_offset, local, sizeof local) && load_u32le(local) == ZIP_LOCAL_SIGNATURE) {
        // The local header has its own name and extra lengths, which may differ from the central
        // ones, so the data start is computed from it. With the header at 1000, an 18-byte name
        // and no extra field, data starts at 1048.
        uint64_t data_offset = (uint64_t)local_offset + ZIP_LOCAL_SIZE + load_u16le(local + 26) + load_u16le(local + 28);
        if (data_offset + unpacked <= n) {
          result = fn(user, name, name_length, data_offset, unpacked);
          if (result != 0) break;
        }
      }
    }
    pos += record;
  }
  // Names passed to the callback point into this buffer, so a callback that keeps one must copy
  // it.
  std::free(dir);
  return result;
}

int container_zip_list_entry(void* user, const char* name, uint32_t name_length, uint64_t data_offset,
                             uint32_t size) {
  ContainerZipList* list = (ContainerZipList*)user;
  // Skips the entry for the folder itself, which has nothing after the prefix.
  if (name_length <= list->prefix_length) return 0;
  uint32_t rest_length = name_length - list->prefix_length;
  const char* rest = name + list->prefix_length;
  // A further "/" means the member lies in a subfolder. For the prefix "assets/wii/Game/",
  // "assets/wii/Game/A.BIN" is listed as "A.BIN" and "assets/wii/Game/X/B.BIN" is not.
  if (rest_length > CONTAINER_LIST_NAME_MAX || std::memchr(rest, '/', rest_length)) return 0;
  // The bare name lives on the stack and is valid only during the call to list->fn.
  char bare[CONTAINER_LIST_NAME_MAX + 1];
  std::memcpy(bare, rest, rest_length);
  bare[rest_length] = 0;
  list->fn(list->user, bare, data_offset, size);
  list->count++;
  return 0;
}

uint32_t container_zip_list(FILE* file, const char* folder, ContainerListFn fn, void* user) {
  char prefix[CONTAINER_PREFIX_MAX];
  if (!file || !folder || !zip_prefix(folder, prefix)) return 0;
  ContainerZipList list = {(uint32_t)std::strlen(prefix), fn, user, 0};
  // The callback returns 0 each time, so the walk's result says nothing; the total comes from
  // list.count.
  container_zip_walk(file, prefix, container_zip_list_entry, &list);
  return list.count;
}

uint8_t* container_read_file(FILE* file, const char* path, uint32_t* size) {
  uint64_t offset;
  uint32_t length;
  if (!container_find_file(file, path, &offset, &length)) return nullptr;
  if (length >= CONTAINER_READ_LIMIT) return nullptr;
  // The directory's size claim is checked against the container before anything is allocated.
  int64_t file_size = container_file_size(file);
  if (file_size < 0 || !bytes_range_ok((uint64_t)file_size, offset, length)) return nullptr;
  uint8_t* buffer = (uint8_t*)std::malloc((size_t)length + 1);
  if (!buffer) return nullptr;
  if (!container_read_at(file, offset, buffer, length)) {
    std::free(buffer);
    return nullptr;
  }
  // The extra byte lets text files be used as C strings. An empty file gives a buffer holding just
  // this NUL, not null.
  buffer[length] = 0;
  if (size) *size = length;
  return buffer;
}
