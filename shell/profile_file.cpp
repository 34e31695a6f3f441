/*
 * Saves the profile's saved block to a binary file and loads it back. The main file is indexed by
 * the fixed monster and city tables, so a save maps the current lists onto those tables and a load
 * maps them back. What the tables cannot express goes into a second file, the sidecar, tied to the
 * main one by its CRC. A save writes its files out completely before it commits them, the sidecar
 * first. A load that fails leaves a reset profile, and either way the working copies are filled
 * from the stored progress.
 */
#include "shell/profile_file.h"

#include "data/byte_reader.h"
#include "common/crc32.h"
#include "common/save_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// While this is not 0, write_save fails with it as the error before it touches the disk.
static int g_fail_writes = 0;

void profile_test_fail_writes(int error_number) { g_fail_writes = error_number; }

static void store_i32(uint8_t* p, int32_t v) { store_u32le(p, (uint32_t)v); }
static void store_f32(uint8_t* p, float v) {
  uint32_t bits;
  // memcpy moves the bits because reading a float through an integer pointer breaks the aliasing
  // rules.
  std::memcpy(&bits, &v, 4);
  store_u32le(p, bits);
}
static float load_f32(const uint8_t* p) {
  uint32_t bits = load_u32le(p);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// The offsets are the file format and are independent of the struct's layout in memory. There is
// room for 30 monsters and 7 cities only: the monster flags fill bytes 92 to 211 and level_word
// follows at 212.
void profile_pack(const ProfileSavedBlock* s, uint8_t* out) {
  // Gives the gaps, such as bytes 49 to 51 after night, a fixed value. The CRC covers them, so
  // equal blocks must yield equal bytes.
  std::memset(out, 0, PROFILE_PAYLOAD_SIZE);
  const ProfileProgress* g = &s->stored;
  store_u32le(out + 0, s->format_word);
  store_u32le(out + 4, s->size_word);
  std::memcpy(out + 8, s->name, 24);
  // The name takes bytes 8 to 31, so this ends it with a zero whatever the block held.
  out[31] = 0;
  store_u32le(out + 32, (uint32_t)s->save_time);
  store_u32le(out + 36, (uint32_t)(s->save_time >> 32));
  store_u32le(out + 40, g->seed_a);
  store_u32le(out + 44, g->seed_b);
  out[48] = g->night;
  store_i32(out + 52, g->city_slot);
  store_i32(out + 56, g->start_block);
  for (int i = 0; i < 4; i++) store_i32(out + 60 + 4 * i, g->monster_slots[i]);
  for (int i = 0; i < 4; i++) store_i32(out + 76 + 4 * i, g->player_values[i]);
  for (int i = 0; i < MONSTER_ROSTER_COUNT; i++) store_u32le(out + 92 + 4 * i, g->monster_flags[i]);
  store_u32le(out + 212, g->level_word);
  store_i32(out + 216, g->level_value);
  out[220] = g->changed;
  for (int i = 0; i < PROFILE_FIXED_CITY_COUNT; i++) store_u32le(out + 224 + 4 * i, s->city_flags[i]);
  for (int i = 0; i < PROFILE_FIXED_CITY_COUNT; i++) store_i32(out + 252 + 4 * i, s->city_resume_blocks[i]);
  out[280] = s->dirty;
  out[281] = s->save_requested;
  store_f32(out + 284, s->sfx_volume);
  store_f32(out + 288, s->music_volume);
  out[292] = s->rumble;
}

// The mirror of profile_pack: an offset changed in one has to change in the other. It checks
// nothing itself, so the caller must supply a whole payload.
void profile_unpack(ProfileSavedBlock* s, const uint8_t* in) {
  ProfileProgress* g = &s->stored;
  // Monster entries from 30 on and city 7 have no bytes in the file; they stay zero from here.
  std::memset(s, 0, sizeof *s);
  s->format_word = load_u32le(in + 0);
  s->size_word = load_u32le(in + 4);
  std::memcpy(s->name, in + 8, 24);
  s->name[23] = 0;
  s->save_time = (uint64_t)load_u32le(in + 32) | ((uint64_t)load_u32le(in + 36) << 32);
  g->seed_a = load_u32le(in + 40);
  g->seed_b = load_u32le(in + 44);
  g->night = in[48];
  g->city_slot = (int32_t)load_u32le(in + 52);
  g->start_block = (int32_t)load_u32le(in + 56);
  for (int i = 0; i < 4; i++) g->monster_slots[i] = (int32_t)load_u32le(in + 60 + 4 * i);
  for (int i = 0; i < 4; i++) g->player_values[i] = (int32_t)load_u32le(in + 76 + 4 * i);
  for (int i = 0; i < MONSTER_ROSTER_COUNT; i++) g->monster_flags[i] = load_u32le(in + 92 + 4 * i);
  g->level_word = load_u32le(in + 212);
  g->level_value = (int32_t)load_u32le(in + 216);
  g->changed = in[220];
  for (int i = 0; i < PROFILE_FIXED_CITY_COUNT; i++) s->city_flags[i] = load_u32le(in + 224 + 4 * i);
  for (int i = 0; i < PROFILE_FIXED_CITY_COUNT; i++) s->city_resume_blocks[i] = (int32_t)load_u32le(in + 252 + 4 * i);
  s->dirty = in[280];
  s->save_requested = in[281];
  s->sfx_volume = load_f32(in + 284);
  s->music_volume = load_f32(in + 288);
  s->rumble = in[292];
}

static void build_file(const ProfileSavedBlock* s, uint8_t* out) {
  std::memset(out, 0, PROFILE_HEADER_SIZE);
  // The payload has to be in place before the CRC below, which is taken over the payload and not
  // over the header.
  profile_pack(s, out + PROFILE_HEADER_SIZE);
  store_u32le(out + 0, PROFILE_PAYLOAD_SIZE);
  store_u32le(out + 4, PROFILE_HEADER_SIZE);
  store_u32le(out + 8, PROFILE_MAGIC);
  store_u32le(out + 12, crc32_update(0, out + PROFILE_HEADER_SIZE, PROFILE_PAYLOAD_SIZE));
  // Twelve bytes include the text's closing zero.
  std::memcpy(out + 16, "Gorvath: GU", 12);
  size_t n = strnlen(s->name, sizeof s->name);
  if (n > 31) n = 31;
  std::memcpy(out + 48, s->name, n);
}

// Writes list indices as they stand; the mapping to the fixed tables is done in profile_save only.
// The buffer must hold header and payload.
void profile_build_file(const PlayerProfile* p, uint8_t* buffer) { build_file(&p->saved, buffer); }

// The reader's header checks; on success *payload points at the 296 payload bytes.
static int check_file(const uint8_t* data, size_t length, const uint8_t** payload, uint32_t* crc_out) {
  uint32_t payload_size, header_size, magic, crc;
  if (length < (size_t)PROFILE_HEADER_SIZE) return 0;
  if (bytes_u32le(data, length, 0, &payload_size) != 0 || payload_size != (uint32_t)PROFILE_PAYLOAD_SIZE) return 0;
  if (bytes_u32le(data, length, 4, &header_size) != 0) return 0;
  // The payload's position comes from the file's own header, so the range has to be proved before
  // data + header_size is read.
  if (!bytes_range_ok(length, header_size, payload_size)) return 0;
  if (bytes_u32le(data, length, 8, &magic) != 0 || magic != PROFILE_MAGIC) return 0;
  if (bytes_u32le(data, length, 12, &crc) != 0) return 0;
  // With a CRC field of 0 the comparison is left out; any other value must match the payload.
  if (crc != 0 && crc != crc32_update(0, data + header_size, PROFILE_PAYLOAD_SIZE)) return 0;
  *payload = data + header_size;
  *crc_out = crc;
  return 1;
}

// On 0 the profile is unchanged. On 1 the saved block still holds the file's indices, and the
// working copies are not refreshed; profile_load does both steps.
int profile_parse_file(PlayerProfile* p, const uint8_t* buffer, size_t length) {
  const uint8_t* payload;
  uint32_t crc;
  if (!buffer || !check_file(buffer, length, &payload, &crc)) return 0;
  profile_unpack(&p->saved, payload);
  return 1;
}

// Twelve fixed characters, eight hex digits and the closing zero take 21 of the buffer's 24 bytes.
// A null text ends in 00000000.
void profile_card_name(const char* text, char* buffer) {
  uint32_t crc = text ? crc32_update(0, text, std::strlen(text)) : 0;
  std::snprintf(buffer, 24, "%s%08X", "BEGVEU-10000", crc);
}

// "a/p.bin" becomes "a/p.wii.bin" and "a/p.sav" becomes "a/p.sav.wii". A result that does not fit
// is reported as -1, so a cut-off path is not used.
int profile_sidecar_path(const char* path, char* buffer, size_t size) {
  if (!path || !buffer || size == 0) return -1;
  size_t n = std::strlen(path);
  int written;
  if (n >= 4 && strcasecmp(path + n - 4, ".bin") == 0)
    written = std::snprintf(buffer, size, "%.*s.wii.bin", (int)(n - 4), path);
  else
    written = std::snprintf(buffer, size, "%s.wii", path);
  return (written >= 0 && (size_t)written < size) ? 0 : -1;
}

static std::string sidecar_path_of(const char* path) {
  // Either form adds four characters and a closing zero, so 16 spare bytes are enough.
  std::vector<char> buf(std::strlen(path) + 16);
  if (profile_sidecar_path(path, buf.data(), buf.size()) != 0) return std::string();
  return std::string(buf.data());
}

// One monster or city outside the fixed tables is enough to require the sidecar.
int profile_needs_sidecar(const PlayerProfile* p) {
  for (int i = 0; i < p->monster_count && i < PROFILE_MAX_MONSTERS; i++)
    if (profile_roster_index(p->monster_names[i]) < 0) return 1;
  for (int i = 0; i < p->city_count && i < PROFILE_MAX_CITIES; i++)
    if (profile_fixed_city_index(p->city_names[i]) < 0) return 1;
  return 0;
}

static int valid_monster(const PlayerProfile* p, int i) { return i >= 0 && i < p->monster_count && i < PROFILE_MAX_MONSTERS; }
static int valid_city(const PlayerProfile* p, int i) { return i >= 0 && i < p->city_count && i < PROFILE_MAX_CITIES; }

// A copy of the saved block with monsters and cities moved to the fixed tables' indices.
static void remap_for_file(const PlayerProfile* p, ProfileSavedBlock* out) {
  const ProfileSavedBlock* s = &p->saved;
  *out = *s;
  ProfileProgress* g = &out->stored;
  for (int i = 0; i < PROFILE_MAX_MONSTERS; i++) g->monster_flags[i] = 0;
  for (int i = 0; i < MONSTER_ROSTER_COUNT; i++) {
    int m = profile_find_monster(p, MONSTER_ROSTER[i]);
    // Bit 0x10 is kept out of the main file; a sidecar carries it in a record of its own. Flags
    // 0x9F go out as 0x8F here and 0x10 there, and apply_sidecar joins them again.
    if (m >= 0) g->monster_flags[i] = s->stored.monster_flags[m] & ~0x10u;
  }
  for (int pl = 0; pl < PROFILE_MAX_PLAYERS; pl++) {
    int slot = s->stored.monster_slots[pl];
    if (!valid_monster(p, slot)) continue;
    int r = -1;
    const char* name = p->monster_names[slot];
    for (int i = MONSTER_ROSTER_COUNT - 1; i >= 0 && name; i--)
      if (profile_names_equal(name, MONSTER_ROSTER[i])) {
        r = i;
        break;
      }
    // A monster the roster lacks is replaced by the roster entry with the player's own number, so
    // player 2 gets index 2, "Togwin". The real choice goes into a SIDECAR_MONSTER_SLOT record.
    g->monster_slots[pl] = r >= 0 ? r : pl;
  }
  for (int j = 0; j < PROFILE_MAX_CITIES; j++) {
    out->city_flags[j] = 0;
    out->city_resume_blocks[j] = 0;
  }
  for (int j = 0; j < PROFILE_FIXED_CITY_COUNT; j++) {
    int c = profile_find_city(p, PROFILE_FIXED_CITIES[j]);
    if (c >= 0) {
      out->city_flags[j] = s->city_flags[c];
      out->city_resume_blocks[j] = s->city_resume_blocks[c];
    }
  }
  int cs = s->stored.city_slot;
  if (valid_city(p, cs)) {
    int j = profile_fixed_city_index(p->city_names[cs]);
    if (j >= 0) {
      g->city_slot = j;
    } else {
      // The current city is unknown to the fixed table, so the main file points at the first fixed
      // city that is not both unlocked and completed. With flags 0x81, 0x81, 0x80 that is index 2;
      // if all seven are done it is 0. This reads the flags already mapped above, so it has to
      // follow that loop.
      int first = 0;
      for (int k = 0; k < PROFILE_FIXED_CITY_COUNT; k++) {
        if ((out->city_flags[k] & (CITY_UNLOCKED | CITY_COMPLETED)) != (CITY_UNLOCKED | CITY_COMPLETED)) {
          first = k;
          break;
        }
      }
      g->city_slot = first;
      g->start_block = out->city_resume_blocks[first];
      g->level_word = out->city_flags[first];
      g->level_value = 0;
    }
  }
}

static void put_record(std::vector<uint8_t>* recs, const char* name, uint32_t kind, uint32_t a, uint32_t b, uint32_t c) {
  // The record starts zeroed, so a name of up to 15 characters is closed by a zero before the kind
  // at byte 16. The load compares whole names, so only names within that length are found again.
  uint8_t r[PROFILE_SIDECAR_RECORD_SIZE] = {};
  if (name) {
    size_t n = std::strlen(name);
    if (n > 15) n = 15;
    std::memcpy(r, name, n);
  }
  store_u32le(r + 16, kind);
  store_u32le(r + 20, a);
  store_u32le(r + 24, b);
  store_u32le(r + 28, c);
  recs->insert(recs->end(), r, r + sizeof r);
}

// Collects the records first, because the header in front of them needs their count. The crc is
// that of the main file from the same save; apply_sidecar uses it to see whether the two belong
// together.
static std::vector<uint8_t> build_sidecar(const PlayerProfile* p, uint32_t crc) {
  const ProfileSavedBlock* s = &p->saved;
  std::vector<uint8_t> recs;
  int count = 0;
  for (int i = 0; i < p->monster_count && i < PROFILE_MAX_MONSTERS && count < PROFILE_SIDECAR_MAX_RECORDS; i++) {
    const char* name = p->monster_names[i];
    uint32_t flags = s->stored.monster_flags[i];
    // An extra monster stores all its flags, a roster monster just the bit the main file leaves
    // out. A value of 0 needs no record, since the load starts from zero.
    uint32_t value = profile_roster_index(name) < 0 ? flags : (flags & 0x10u);
    if (value == 0) continue;
    put_record(&recs, name, SIDECAR_MONSTER_FLAGS, value, 0, 0);
    count++;
  }
  for (int pl = 0; pl < PROFILE_MAX_PLAYERS && count < PROFILE_SIDECAR_MAX_RECORDS; pl++) {
    int slot = s->stored.monster_slots[pl];
    if (!valid_monster(p, slot) || profile_roster_index(p->monster_names[slot]) >= 0) continue;
    put_record(&recs, p->monster_names[slot], SIDECAR_MONSTER_SLOT, (uint32_t)pl, 0, 0);
    count++;
  }
  for (int c = 0; c < p->city_count && c < PROFILE_MAX_CITIES && count < PROFILE_SIDECAR_MAX_RECORDS; c++) {
    const char* name = p->city_names[c];
    if (profile_fixed_city_index(name) >= 0) continue;
    // Decided before the city's record is added: the current-city record follows only if both fit
    // under the limit.
    int room_for_current = count + 2 <= PROFILE_SIDECAR_MAX_RECORDS;
    put_record(&recs, name, SIDECAR_CITY, s->city_flags[c], (uint32_t)s->city_resume_blocks[c], 0);
    count++;
    if (c == s->stored.city_slot && room_for_current) {
      put_record(&recs, name, SIDECAR_CURRENT_CITY, (uint32_t)s->stored.start_block, s->stored.level_word,
                 (uint32_t)s->stored.level_value);
      count++;
    }
  }
  std::vector<uint8_t> out(PROFILE_SIDECAR_HEADER_SIZE);
  std::memcpy(out.data(), "GVWI", 4);
  store_u32le(out.data() + 4, 1);
  store_u32le(out.data() + 8, crc);
  store_u32le(out.data() + 12, (uint32_t)count);
  out.insert(out.end(), recs.begin(), recs.end());
  return out;
}

// A save's temporary files are named "<file>.save-<process id>-XXXXXX" beside the file they
// replace, so a later save can tell its own profile's leftovers (of a process that is gone)
// from a save that another running program is making.
static const char k_temp_infix[] = ".save-";

// Removes the temporary files that earlier saves of `path` left behind: those of this process
// (none is in progress while a save begins) and those of processes that no longer run.
static void remove_stale_temps(const std::string& path) {
  if (path.empty()) return;
  const size_t slash = path.find_last_of('/');
  // "saves/p.bin" is searched in "saves", "/p.bin" in "/" and a bare "p.bin" in ".".
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + k_temp_infix;
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
    const char* p = name + prefix.size();
    long pid = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9' && pid < 1000000000L) pid = pid * 10 + (*p++ - '0');
    // Only names with a number, a dash and exactly six letters or digits go on, so other files
    // that share the prefix are left alone.
    if (p == digits || *p != '-' || std::strlen(p + 1) != 6) continue;
    int suffix_ok = 1;
    for (const char* c = p + 1; *c; c++) suffix_ok &= (*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
    if (!suffix_ok) continue;
    // Signal 0 only asks whether the process exists. ESRCH means it is gone; another error, such
    // as EPERM for another user's process, means its file must stay.
    const int gone = pid == (long)getpid() || (kill((pid_t)pid, 0) != 0 && errno == ESRCH);
    if (gone) unlink((dir + "/" + name).c_str());
  }
  closedir(d);
}

// Before a save replaces a profile file that does not read as one (or cannot be opened), that
// file (`target`, the save's path with its links followed) is kept as "<target>.bad" (an older one
// replaced) and a line says so. The file stays under its own name as well until the save's rename
// replaces it. 0, or -1 with *error when it could not be kept (the save must then leave the file
// alone).
static int keep_unreadable(const char* path, const char* target, int* error) {
  struct stat st;
  if (stat(target, &st) != 0 || !S_ISREG(st.st_mode)) return 0;  // nothing there to lose
  // Reads up to the same limit as profile_load, so both judge the file by the same bytes.
  uint8_t buf[PROFILE_READ_LIMIT];
  size_t n = 0;
  FILE* f = std::fopen(target, "rb");
  if (f) {
    n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    const uint8_t* payload;
    uint32_t crc;
    if (check_file(buf, n, &payload, &crc)) return 0;
  }
  const std::string bad = std::string(target) + ".bad";
  // link fails if the new name exists, so an older copy has to go first.
  unlink(bad.c_str());
  if (link(target, bad.c_str()) != 0) {
    // A file system without hard links: the file moves (the save's rename follows at once).
    if (std::rename(target, bad.c_str()) != 0) {
      *error = errno ? errno : EIO;
      return -1;
    }
  }
  std::printf("the profile %s: could not be read, kept as %s\n", path, bad.c_str());
  return 0;
}

// Writes the bytes as a save of `path` (common/save_file.h), closed but not yet in place.
// 0, or -1 with *error set to the failing errno (nothing is left behind).
static int write_save(SaveFile* save, const char* path, const std::vector<uint8_t>& bytes, int* error) {
  // Stands before any file access, so a forced failure leaves the disk as it was.
  if (g_fail_writes) {
    *error = g_fail_writes;
    return -1;
  }
  char target[SAVE_PATH_SIZE];
  int in_place = 0;
  // The temporary files lie beside the file that links lead to, so the search uses target and not
  // path.
  if (save_target(path, target, sizeof target, &in_place) == 0 && !in_place) remove_stale_temps(target);
  const std::string tail = std::string(k_temp_infix) + std::to_string((long)getpid()) + "-XXXXXX";
  // Cleared so that a failure that sets no errno is reported as EIO and not as some earlier error.
  errno = 0;
  if (save_open(save, path, tail.c_str(), 1) != 0) {
    *error = errno ? errno : EIO;
    return -1;
  }
  // Buffered bytes can fail as late as the close, so its result counts as part of the write.
  if (std::fwrite(bytes.data(), 1, bytes.size(), save->file) != bytes.size() || save_close(save) != 0) {
    *error = errno ? errno : EIO;
    save_discard(save);
    return -1;
  }
  return 0;
}

// Returns 1 when saved, 0 when there was nothing to do, -2 when the disk is full and -1 for other
// failures. Without force it saves only if there are changes and the profile is bound to its file.
int profile_save(PlayerProfile* p, const char* path, int force, uint64_t time_ms) {
  if (!force && (!profile_needs_save(p) || !p->autoload)) return 0;
  if (!path || !*path) return -1;
  ProfileSavedBlock copy;
  // The mapping and the new time go into a copy, so the profile in memory keeps its list indices
  // and, on failure, its old time.
  remap_for_file(p, &copy);
  if (time_ms != 0) copy.save_time = time_ms;
  std::vector<uint8_t> file(PROFILE_FILE_SIZE);
  build_file(&copy, file.data());
  // Read back from the finished header, so the sidecar names exactly the main file it is written
  // with.
  uint32_t crc = load_u32le(file.data() + 12);

  int error = 0;
  const std::string side_path = sidecar_path_of(path);
  SaveFile main_save{}, side_save{};
  // Both files are written in full before either is put in place, so a disk that fills up during
  // the sidecar leaves the old pair intact.
  int ok = write_save(&main_save, path, file, &error) == 0;
  int sidecar = profile_needs_sidecar(p);
  if (ok && sidecar) {
    if (side_path.empty()) {
      error = ENAMETOOLONG;
      ok = 0;
    } else {
      ok = write_save(&side_save, side_path.c_str(), build_sidecar(p, crc), &error) == 0;
    }
  }
  // A main file that does not read is kept before anything replaces it.
  if (ok) ok = keep_unreadable(path, main_save.target, &error) == 0;
  // The sidecar goes first: when it cannot be put in place the player's main file is untouched.
  if (ok && sidecar && save_commit(&side_save) != 0) {
    error = errno;
    ok = 0;
  }
  // If this commit fails, the new sidecar lies beside the old main file. When their CRCs differ,
  // apply_sidecar skips the slots and the current city and still adds the unlocks.
  if (ok && save_commit(&main_save) != 0) {
    error = errno;
    ok = 0;
  }
  // Reached after success as well, and with a side_save that may not have been opened, so
  // save_discard has to accept both cases.
  save_discard(&main_save);
  save_discard(&side_save);
  if (!ok) {
    errno = error;  // the reason, for the caller's line
    return error == ENOSPC ? -2 : -1;
  }

  // The save time is taken only once the file is written: a failed save leaves the profile untouched.
  if (time_ms != 0) p->saved.save_time = time_ms;
  // The bytes in the file may still carry these flags set, as they were packed earlier;
  // profile_load clears them.
  p->saved.dirty = 0;
  p->saved.stored.changed = 0;
  p->on_file = 1;
  return 1;
}

// opened tells a file that could not be opened from an empty one, since both return 0 bytes.
static size_t read_prefix(const char* path, uint8_t* buffer, size_t limit, int* opened) {
  FILE* f = std::fopen(path, "rb");
  *opened = f != nullptr;
  if (!f) return 0;
  size_t n = std::fread(buffer, 1, limit, f);
  std::fclose(f);
  return n;
}

// Monsters of the first eight list entries that the roster does not know are always unlocked.
static void unlock_extra_monsters(PlayerProfile* p) {
  for (int i = 0; i < 8 && i < p->monster_count; i++)
    if (profile_roster_index(p->monster_names[i]) < 0) p->saved.stored.monster_flags[i] |= MONSTER_UNLOCKED;
}

// Has to run once the stored progress is final, as it copies it. The running game's player_values
// are then forced to 3, and changed is raised in that copy alone, so profile_needs_save does not
// see it.
static void finish_load(PlayerProfile* p) {
  p->working_a = p->saved.stored;
  p->working_b = p->saved.stored;
  for (int i = 0; i < PROFILE_MAX_PLAYERS; i++) {
    if (p->working_b.player_values[i] != 3) {
      p->working_b.player_values[i] = 3;
      p->working_b.changed = 1;
    }
  }
}

// Adds the records to a block already mapped to list indices. Flags and city progress are taken
// from any readable sidecar, but the monster slots and the current city only if its CRC matches
// the main file, since they describe one particular save.
static void apply_sidecar(PlayerProfile* p, const char* path, uint32_t main_crc) {
  std::string side = sidecar_path_of(path);
  if (side.empty()) return;
  const size_t limit = PROFILE_SIDECAR_HEADER_SIZE + PROFILE_SIDECAR_MAX_RECORDS * PROFILE_SIDECAR_RECORD_SIZE;
  std::vector<uint8_t> buf(limit);
  int opened;
  size_t n = read_prefix(side.c_str(), buf.data(), limit, &opened);
  uint32_t version, crc, count;
  // A sidecar that is absent or too short ends here, and the load goes on with the main file
  // alone.
  if (n < (size_t)PROFILE_SIDECAR_HEADER_SIZE || std::memcmp(buf.data(), "GVWI", 4) != 0) return;
  if (bytes_u32le(buf.data(), n, 4, &version) != 0 || version != 1) return;
  if (bytes_u32le(buf.data(), n, 8, &crc) != 0 || bytes_u32le(buf.data(), n, 12, &count) != 0) return;
  ProfileSavedBlock* s = &p->saved;
  for (uint32_t i = 0; i < count; i++) {
    // Computed in 64 bits so that a huge count in the file cannot wrap the offset; the range check
    // then stops at the last whole record.
    uint64_t at = PROFILE_SIDECAR_HEADER_SIZE + (uint64_t)i * PROFILE_SIDECAR_RECORD_SIZE;
    if (!bytes_range_ok(n, at, PROFILE_SIDECAR_RECORD_SIZE)) break;
    uint8_t* r = buf.data() + at;
    // Closes the name inside its 16 bytes before it is used as a string.
    r[15] = 0;
    const char* name = (const char*)r;
    uint32_t kind = load_u32le(r + 16), a = load_u32le(r + 20), b = load_u32le(r + 24), c = load_u32le(r + 28);
    int city = profile_find_city(p, name);
    if (city >= 0 && profile_fixed_city_index(name) < 0) {
      if (kind == SIDECAR_CITY) {
        s->city_flags[city] |= a;
        s->city_resume_blocks[city] = (int32_t)b;
      } else if (kind == SIDECAR_CURRENT_CITY && crc == main_crc) {
        s->stored.city_slot = city;
        s->stored.start_block = (int32_t)a;
        s->stored.level_word = b;
        s->stored.level_value = (int32_t)c;
      }
      continue;
    }
    int m = profile_find_monster(p, name);
    if (m < 0) continue;
    if (kind == SIDECAR_MONSTER_FLAGS) {
      // For a roster monster only bit 0x10 is accepted, as its other flags belong to the main
      // file. The OR keeps what was loaded from there.
      s->stored.monster_flags[m] |= a & (profile_roster_index(name) >= 0 ? 0x10u : 0xFFu);
    } else if (kind == SIDECAR_MONSTER_SLOT && crc == main_crc && a < (uint32_t)PROFILE_MAX_PLAYERS) {
      s->stored.monster_slots[a] = m;
    }
  }
}

// Returns 1 when loaded, 0 when the file opened but failed the checks and -1 when it could not be
// opened or path is null. In the last two cases the profile is reset to defaults.
int profile_load(PlayerProfile* p, const char* path) {
  int result = -1;
  uint8_t buf[PROFILE_READ_LIMIT];
  const uint8_t* payload = nullptr;
  uint32_t crc = 0;
  if (path) {
    int opened;
    size_t n = read_prefix(path, buf, sizeof buf, &opened);
    if (opened) result = check_file(buf, n, &payload, &crc) ? 1 : 0;
  }
  if (result != 1) {
    // profile_reset preserves dirty, so it is cleared here; defaults after a failed load do not
    // count as unsaved changes.
    p->saved.dirty = 0;
    profile_reset(p, nullptr);
    p->saved.dirty = 0;
    unlock_extra_monsters(p);
    finish_load(p);
    return result;
  }

  ProfileSavedBlock* s = &p->saved;
  profile_unpack(s, payload);
  // Map the fixed tables back onto the current lists.
  uint32_t file_flags[MONSTER_ROSTER_COUNT];
  // Copied aside because list order may differ from roster order: writing in place could overwrite
  // an entry before it was read.
  std::memcpy(file_flags, s->stored.monster_flags, sizeof file_flags);
  for (int i = 0; i < PROFILE_MAX_MONSTERS; i++) s->stored.monster_flags[i] = 0;
  for (int i = 0; i < MONSTER_ROSTER_COUNT; i++) {
    int m = profile_find_monster(p, MONSTER_ROSTER[i]);
    if (m >= 0) s->stored.monster_flags[m] = file_flags[i];
  }
  for (int pl = 0; pl < PROFILE_MAX_PLAYERS; pl++) {
    int slot = s->stored.monster_slots[pl];
    if (slot < 0 || slot >= MONSTER_ROSTER_COUNT) continue;
    int m = profile_find_monster(p, MONSTER_ROSTER[slot]);
    // A roster monster missing from the current list gives way to the list entry with the player's
    // own number.
    s->stored.monster_slots[pl] = m >= 0 ? m : pl;
  }
  uint32_t file_city_flags[PROFILE_FIXED_CITY_COUNT];
  int32_t file_resume[PROFILE_FIXED_CITY_COUNT];
  std::memcpy(file_city_flags, s->city_flags, sizeof file_city_flags);
  std::memcpy(file_resume, s->city_resume_blocks, sizeof file_resume);
  for (int c = 0; c < PROFILE_MAX_CITIES; c++) {
    s->city_flags[c] = 0;
    s->city_resume_blocks[c] = 0;
    // Cities outside the fixed table stay at zero here and get their values from the sidecar.
    int j = c < p->city_count ? profile_fixed_city_index(p->city_names[c]) : -1;
    if (j >= 0) {
      s->city_flags[c] = file_city_flags[j];
      s->city_resume_blocks[c] = file_resume[j];
    }
  }
  int cs = s->stored.city_slot;
  if (cs >= 0 && cs < PROFILE_FIXED_CITY_COUNT) {
    int c = profile_find_city(p, PROFILE_FIXED_CITIES[cs]);
    if (c >= 0) s->stored.city_slot = c;
  }

  // Comes after the mapping, since it writes by list index, and before the unlocking below, which
  // has to see the flags of extra cities.
  if (profile_needs_sidecar(p)) apply_sidecar(p, path, crc);

  // Opens an extra city once the cities listed before it are unlocked and completed. With flags
  // 0x81, 0x81, 0 and an extra city third, that city becomes 0x80. If the first unfinished city is
  // a fixed one, nothing changes, and the search ends there in both cases.
  if (p->city_count >= 1 && (s->city_flags[0] & (CITY_UNLOCKED | CITY_COMPLETED)) == (CITY_UNLOCKED | CITY_COMPLETED)) {
    for (int c = 1; c < p->city_count; c++) {
      if ((s->city_flags[c] & (CITY_UNLOCKED | CITY_COMPLETED)) != (CITY_UNLOCKED | CITY_COMPLETED)) {
        if (c < PROFILE_MAX_CITIES && profile_fixed_city_index(p->city_names[c]) < 0) s->city_flags[c] |= CITY_UNLOCKED;
        break;
      }
    }
  }
  unlock_extra_monsters(p);
  finish_load(p);
  // What was just read matches the file, so neither flag may leave the profile asking for a save.
  s->stored.changed = 0;
  s->dirty = 0;
  p->on_file = 1;
  return 1;
}
