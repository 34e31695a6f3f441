/*
 * Finds named data and reads it into memory from two sources: an archive with its own directory,
 * which may itself lie inside a container file, and a list of loose entries that point into
 * folders or a zip. archive_open clears the Archive and fills the directory, so loose entries are
 * added after it. archive_find searches both sources, and archive_read follows the entry found to
 * the open archive file or to the file its path names. Names point into blocks the Archive owns
 * and last until archive_close.
 */
#include "data/archive.h"

#include "data/names.h"

#include "app/platform/platform.h"
#include "data/byte_reader.h"
#include "data/container.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

// The first folder decides whether a zip or a directory counts as this kind of data.
static const char* const WII_FOLDERS[3] = {"Game", "Shell", "Audio"};
static const char* const WII_ROOTS[3] = {"", "/DATA/files", "/files"};

// A loose entry's name lies in the same block as its path, and a directory entry's name in
// name_block, so neither is freed by itself. The final clearing lets the same Archive be closed
// twice.
void archive_close(Archive* archive) {
  if (!archive) return;
  if (archive->data_file) std::fclose(archive->data_file);
  std::free(archive->entries);
  std::free(archive->name_block);
  for (uint32_t i = 0; i < archive->loose_count; i++) std::free(archive->loose_entries[i].path);
  std::free(archive->loose_entries);
  std::memset(archive, 0, sizeof *archive);
}

static int open_fail(Archive* archive, int result) {
  archive_close(archive);
  return result;
}

// Returns 0, -2 when a container was recognised but gave no usable archive header, and -1 for
// other failures. A failed open leaves the Archive closed and zeroed. The Archive is cleared
// without freeing, so one already open must be closed first.
int archive_open(Archive* archive, const char* path) {
  std::memset(archive, 0, sizeof *archive);
  FILE* f = container_open_file(path);
  if (!f) return -1;
  archive->data_file = f;
  int64_t file_size = container_file_size(f);
  if (file_size < 0) return open_fail(archive, -1);
  archive->data_size = (uint64_t)file_size;

  uint8_t header[ARCHIVE_HEADER_SIZE];
  if (!container_read_at(f, 0, header, sizeof header)) return open_fail(archive, -1);
  // Without the mark at the start, the file is tried as a container and the archive is looked up
  // inside it. base_offset stays 0 for a plain archive and otherwise shifts the reads that follow.
  if (std::memcmp(header, "QVOL", 4) != 0) {
    if (!container_probe(f)) return open_fail(archive, -1);
    uint64_t offset;
    uint32_t size;
    if (!container_find_file(f, "GORVATH.VOL", &offset, &size) || size < ARCHIVE_HEADER_SIZE)
      return open_fail(archive, -2);
    archive->base_offset = offset;
    if (!container_read_at(f, offset, header, sizeof header)) return open_fail(archive, -2);
    if (std::memcmp(header, "QVOL", 4) != 0) return open_fail(archive, -2);
  }

  uint32_t count = load_u32le(header + 8);
  uint32_t names_size = load_u32le(header + 12);
  // The directory and the name block must lie inside the file, and the block must hold its
  // unused word and one offset per entry.
  uint64_t directory_start = archive->base_offset + ARCHIVE_HEADER_SIZE;
  // Widened before multiplying, so that a huge count cannot wrap to a small size that passes the
  // range check.
  uint64_t directory_bytes = (uint64_t)count * ARCHIVE_ROW_SIZE;
  if (!bytes_range_ok(archive->data_size, directory_start, directory_bytes + names_size))
    return open_fail(archive, -1);
  // Three entries, for example, need at least 4 + 4 * 3 = 16 bytes. The loop below relies on this
  // when it reads an offset for each entry.
  if ((uint64_t)names_size < 4 + 4 * (uint64_t)count) return open_fail(archive, -1);

  // One byte is asked for when there are no rows, because malloc(0) may return null and an empty
  // archive would then look like a failed allocation.
  uint8_t* rows = (uint8_t*)std::malloc(directory_bytes ? directory_bytes : 1);
  archive->name_block = (char*)std::malloc((size_t)names_size + 1);
  archive->entries = (ArchiveEntry*)std::calloc(count ? count : 1, sizeof(ArchiveEntry));
  if (!rows || !archive->name_block || !archive->entries) {
    std::free(rows);
    return open_fail(archive, -1);
  }
  if (!container_read_at(f, directory_start, rows, directory_bytes) ||
      !container_read_at(f, directory_start + directory_bytes, archive->name_block, names_size)) {
    std::free(rows);
    return open_fail(archive, -1);
  }
  // The extra byte ends the block, so a last name without its own zero still stops inside it.
  archive->name_block[names_size] = 0;
  const uint8_t* block = (const uint8_t*)archive->name_block;
  for (uint32_t i = 0; i < count; i++) {
    ArchiveEntry* e = &archive->entries[i];
    e->offset = load_u32le(rows + (uint64_t)i * ARCHIVE_ROW_SIZE);
    e->size = load_u32le(rows + (uint64_t)i * ARCHIVE_ROW_SIZE + 4);
    // Name offsets count from the start of the block, its unused word included; one at or beyond
    // names_size is not followed.
    uint32_t name_offset = load_u32le(block + 4 + 4 * (uint64_t)i);
    e->name = name_offset < names_size ? archive->name_block + name_offset : "";
    e->path = nullptr;
  }
  archive->entry_count = count;
  std::free(rows);
  return 0;
}

static const ArchiveEntry* find_loose(const Archive* archive, const char* name) {
  for (uint32_t i = 0; i < archive->loose_count; i++)
    if (names_equal_nocase(archive->loose_entries[i].name, name)) return &archive->loose_entries[i];
  return nullptr;
}

// Looks in the directory, then in the loose list, ignoring case, and the first match wins in each.
// Only when both fail is a loose entry tried whose last letter is g: "x.bdp" becomes "x.bdg" and
// "x.cmp" becomes "x.cmg". The pointer returned goes stale when the loose list grows, since
// realloc may move it.
const ArchiveEntry* archive_find(const Archive* archive, const char* name) {
  if (!archive || !name) return nullptr;
  for (uint32_t i = 0; i < archive->entry_count; i++)
    if (names_equal_nocase(archive->entries[i].name, name)) return &archive->entries[i];
  const ArchiveEntry* loose = find_loose(archive, name);
  if (loose) return loose;
  size_t n = std::strlen(name);
  // Shorter names have no room for the extension, and longer ones would not fit the copy with its
  // ending zero.
  if (n < 4 || n > ARCHIVE_FALLBACK_NAME_MAX) return nullptr;
  const char* ext = name + n - 4;
  if (!names_equal_nocase(ext, ".bdp") && !names_equal_nocase(ext, ".cmp")) return nullptr;
  char other[ARCHIVE_FALLBACK_NAME_MAX + 1];
  std::memcpy(other, name, n + 1);
  other[n - 1] = 'g';
  return find_loose(archive, other);
}

// Reads `size` bytes at `position` of `file` (of `file_size` bytes) into a new buffer of at least
// one byte. The span is checked against the file before anything is allocated.
static uint8_t* read_span(FILE* file, uint64_t file_size, uint64_t position, uint32_t size) {
  if (!bytes_range_ok(file_size, position, size)) return nullptr;
  uint8_t* buffer = (uint8_t*)std::malloc(size ? size : 1);
  if (!buffer) return nullptr;
  if (!container_read_at(file, position, buffer, size)) {
    std::free(buffer);
    return nullptr;
  }
  return buffer;
}

// Opens the holding file for this one read, so loose entries keep no file open. The entry's offset
// counts from the start of that file.
static uint8_t* read_loose_entry(const ArchiveEntry* entry, uint32_t* size) {
  FILE* f = container_open_file(entry->path);
  if (!f) return nullptr;
  int64_t file_size = container_file_size(f);
  uint8_t* buffer = file_size < 0 ? nullptr : read_span(f, (uint64_t)file_size, entry->offset, entry->size);
  std::fclose(f);
  if (buffer && size) *size = entry->size;
  return buffer;
}

// The caller owns the returned buffer and releases it with free. Null means not found or not
// readable, and *size is then left as it was; an entry of size 0 still gives a buffer.
uint8_t* archive_read(Archive* archive, const char* name, uint32_t* size) {
  const ArchiveEntry* entry = archive_find(archive, name);
  if (!entry) return nullptr;
  if (entry->path) return read_loose_entry(entry, size);
  if (!archive->data_file) return nullptr;
  // Directory offsets count from the archive's own start, so base_offset is added to reach the
  // place in the file.
  uint8_t* buffer = read_span(archive->data_file, archive->data_size, archive->base_offset + entry->offset, entry->size);
  if (buffer && size) *size = entry->size;
  return buffer;
}

// Skips the directory and the g spelling, so it reaches a loose entry that archive_read would pass
// over for a directory entry of the same name.
uint8_t* archive_read_loose(Archive* archive, const char* name, uint32_t* size) {
  if (!archive || !name) return nullptr;
  const ArchiveEntry* entry = find_loose(archive, name);
  return entry ? read_loose_entry(entry, size) : nullptr;
}

// Appends one loose entry, or leaves the list as it was when the offset is too large or memory
// runs out; the caller is not told which. *capacity is the caller's record of the room in the list
// and changes only after a successful realloc.
void archive_add_container_member(Archive* archive, uint32_t* capacity, const char* holder_path, const char* name,
                                  uint32_t size, uint64_t data_offset, char separator) {
  if (data_offset > UINT32_MAX) return;  // the entry's offset field cannot hold it
  if (archive->loose_count >= *capacity) {
    uint64_t grown = *capacity ? (uint64_t)*capacity * 2 : ARCHIVE_LOOSE_FIRST_CAPACITY;
    while (grown <= archive->loose_count) grown *= 2;  // a capacity record that lags the list
    if (grown > UINT32_MAX) return;
    // Kept in a separate pointer, because a failed realloc leaves the old list valid and still
    // owned by the Archive.
    ArchiveEntry* list = (ArchiveEntry*)std::realloc(archive->loose_entries, grown * sizeof(ArchiveEntry));
    if (!list) return;
    archive->loose_entries = list;
    *capacity = (uint32_t)grown;
  }
  size_t path_length = std::strlen(holder_path);
  size_t name_length = std::strlen(name);
  char* block = (char*)std::malloc(path_length + 1 + name_length + 1);
  if (!block) return;
  std::memcpy(block, holder_path, path_length);
  // A separator of 0 ends the path at the holder, so reads open the zip itself; '/' joins both
  // parts into the full path of a plain file. Either way the name starts just after it.
  block[path_length] = separator;
  std::memcpy(block + path_length + 1, name, name_length + 1);
  ArchiveEntry* e = &archive->loose_entries[archive->loose_count++];
  e->path = block;
  e->name = block + path_length + 1;
  e->offset = (uint32_t)data_offset;
  e->size = size;
}

void archive_add_zip_member(void* user, const char* name, uint64_t data_offset, uint32_t size) {
  ArchiveZipAdd* add = (ArchiveZipAdd*)user;
  archive_add_container_member(add->archive, &add->capacity, add->zip_path, name, size, data_offset, 0);
}

// Adds the plain files directly in `folder`, in byte order of their names so that lookups do not
// depend on the order the system lists them in.
static void add_folder_files(Archive* archive, uint32_t* capacity, const std::string& folder) {
  if (folder.size() > ARCHIVE_SCAN_PATH_MAX) return;
  std::vector<std::string> names;
  if (platform_list_dir(folder.c_str(), &names) != 0) return;
  for (const std::string& name : names) {
    std::string full = folder + "/" + name;
    struct stat st;
    // Entries that cannot be examined are skipped along with folders, and the rest are still
    // added.
    if (stat(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    archive_add_container_member(archive, capacity, folder.c_str(), name.c_str(), (uint32_t)st.st_size, 0, '/');
  }
}

// Tries the path as a zip first and then as a directory. Returns the length of the whole loose
// list, entries added earlier included, or 0 when nothing was found.
uint32_t archive_add_wii_data(Archive* archive, const char* path) {
  if (!archive || !path || !*path) return 0;
  FILE* f = container_open_file(path);
  if (f) {
    // The real room in the list is not recorded, so it is taken as full at its present count and
    // the first add grows it.
    ArchiveZipAdd add = {archive, archive->loose_count, path};
    char folder[32];
    std::snprintf(folder, sizeof folder, "wii/%s/", WII_FOLDERS[0]);
    // The other two folders are listed only when the first one yields members.
    if (container_zip_list(f, folder, archive_add_zip_member, &add) > 0) {
      for (int i = 1; i < 3; i++) {
        std::snprintf(folder, sizeof folder, "wii/%s/", WII_FOLDERS[i]);
        container_zip_list(f, folder, archive_add_zip_member, &add);
      }
    }
    std::fclose(f);
    if (archive->loose_count) return archive->loose_count;
  }
  std::string root;
  bool found = false;
  for (const char* suffix : WII_ROOTS) {
    // For "/disc" this tests "/disc/Game", "/disc/DATA/files/Game" and "/disc/files/Game", and the
    // first that exists sets the root.
    root = std::string(path) + suffix;
    struct stat st;
    if (root.size() <= ARCHIVE_SCAN_PATH_MAX && stat((root + "/Game").c_str(), &st) == 0) {
      found = true;
      break;
    }
  }
  if (!found) return 0;
  uint32_t capacity = archive->loose_count;
  // find_loose returns the earliest match, so a name present in several folders is taken from Game
  // before Shell and Audio.
  for (const char* sub : WII_FOLDERS) add_folder_files(archive, &capacity, root + "/" + sub);
  return archive->loose_count;
}
