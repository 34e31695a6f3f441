// Texture packs and texture dumps; see texture_pack.h.
#include "render/texture_pack.h"

#include <GL/gl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/platform/platform.h"
#include "common/save_file.h"

// The one definition of the PNG reader and writer in the program.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wtype-limits"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
#pragma GCC diagnostic pop

#ifndef GL_TEXTURE_MAX_LEVEL
// Decoded textures are identified by a hash of their size and pixels, which lets PNG files under
// "mods/textures" replace them and lets them be written under "mods/dump". The first use scans the
// folders into hash tables held in one global state; a replacement is then looked up by key,
// decoded, adjusted for alpha and uploaded with mipmaps. Dump names use the same form that the
// scan parses, so earlier dumps are recognised and a dump can serve as a replacement. Dumping
// should be switched on before the first use, because existing dumps are scanned only then.
#define GL_TEXTURE_MAX_LEVEL 0x813D
#endif

namespace {

// These are the standard 64-bit FNV constants. The keys are part of the file names in packs, so
// changing them or the hashing order makes existing packs and dumps stop matching.
const uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
const uint64_t FNV_PRIME = 0x100000001b3ull;
const char* const DEFAULT_CATEGORY = "Common";
// The working folder is used only when its path leaves room for "/mods/..." below it.
const size_t WORKDIR_MAX = 251;

// A single instance serves the whole program. base stays set even when the "mods" folder does not
// exist, because a dump may create it later.
struct PackState {
  int started;
  int dumping;
  char base[TEXPACK_PATH_MAX];
  TexturePackTable replacements;
  // Used as a set of keys already dealt with: entries from the scan carry a path, those added by
  // texpack_dump carry null.
  TexturePackTable dumps;
  char category[TEXPACK_CATEGORY_MAX + 1];
  int dumped;
};

PackState g_pack = {0, 0, {0}, {nullptr, 0, 0}, {nullptr, 0, 0}, "Common", 0};

uint64_t fnv_bytes(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; i++) {
    // XOR before multiply is the FNV-1a order. The running hash is passed in, so header and pixels
    // can be hashed in two calls.
    h ^= p[i];
    h *= FNV_PRIME;
  }
  return h;
}

int is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Only valid after is_hex has accepted the character, as whatever is not a digit or lower-case
// letter is treated as upper case.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Formats into `out` (TEXPACK_PATH_MAX bytes); 0, or -1 when the result would pass 259 characters.
int path_join(char* out, const char* folder, const char* name) {
  // snprintf returns the length the full text would have had, so a result at or above the buffer
  // size means it was cut.
  int n = std::snprintf(out, TEXPACK_PATH_MAX, "%s/%s", folder, name);
  return n < 0 || n >= TEXPACK_PATH_MAX ? -1 : 0;
}

// A category as a single folder name: separators and control characters become "_", and so
// does a leading "." (which also turns "." and ".." into harmless names), so a label from the
// game data can never reach outside the dump folder.
void safe_folder_name(const char* category, char* out) {
  // The output needs TEXPACK_CATEGORY_MAX + 1 bytes. "a/b" becomes "a_b" and ".." becomes "_.",
  // while an empty label becomes "Common".
  size_t n = 0;
  for (; category[n] && n < TEXPACK_CATEGORY_MAX; n++) {
    unsigned char c = (unsigned char)category[n];
    out[n] = (c == '/' || c == '\\' || c < 0x20 || c == 0x7f || (n == 0 && c == '.')) ? '_' : (char)c;
  }
  out[n] = 0;
  if (n == 0) std::strcpy(out, DEFAULT_CATEGORY);
}

// The whole file in a new buffer, or null when it is empty, unreadable or too large for the
// decoder's int sizes.
uint8_t* read_whole_file(const char* path, int* size) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  uint8_t* data = nullptr;
  long n = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) n = std::ftell(f);
  // size is written only on success, and the caller frees the buffer. A short read counts as
  // failure, so the decoder never gets a partly filled buffer.
  if (n > 0 && n <= INT_MAX && std::fseek(f, 0, SEEK_SET) == 0) {
    data = (uint8_t*)std::malloc((size_t)n);
    if (data && std::fread(data, 1, (size_t)n, f) != (size_t)n) {
      std::free(data);
      data = nullptr;
    }
  }
  std::fclose(f);
  if (data) *size = (int)n;
  return data;
}

int max_texture_size() {
  GLint most = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
  return most;
}

// Mode 1 makes every texel opaque. Mode 2 makes each one fully solid or fully clear: alpha 128
// becomes 255, while 127 clears the colour as well. Other modes leave the pixels as they are.
void apply_alpha_mode(uint8_t* px, size_t texels, int alpha_mode) {
  if (alpha_mode == 1) {
    for (size_t i = 0; i < texels; i++) px[i * 4 + 3] = 255;
  } else if (alpha_mode == 2) {
    for (size_t i = 0; i < texels; i++) {
      uint8_t* t = px + i * 4;
      if (t[3] >= 128) t[3] = 255;
      else t[0] = t[1] = t[2] = t[3] = 0;
    }
  }
}

}  // namespace

uint64_t texpack_key(uint8_t letter, const uint8_t* pixels, size_t size, int width, int height) {
  // The size is hashed along with the pixels, so equal bytes in another shape get another key.
  // Shifting the bytes out lowest first gives the same key on any byte order: a width of 256 is
  // hashed as 0, 1, 0, 0.
  uint8_t head[9] = {letter};
  for (int i = 0; i < 4; i++) {
    head[1 + i] = (uint8_t)((uint32_t)width >> (8 * i));
    head[5 + i] = (uint8_t)((uint32_t)height >> (8 * i));
  }
  uint64_t h = fnv_bytes(FNV_OFFSET, head, sizeof head);
  if (pixels) h = fnv_bytes(h, pixels, size);
  // 0 marks an empty slot in the tables, so a hash of 0 becomes 1, and texpack_parse_name maps it
  // the same way.
  return h ? h : 1;
}

void texpack_set_category(const char* name) {
  if (!name || !name[0]) name = DEFAULT_CATEGORY;
  std::snprintf(g_pack.category, sizeof g_pack.category, "%s", name);
}

const char* texpack_category() { return g_pack.category; }

void texpack_set_dump(int on) { g_pack.dumping = on ? 1 : 0; }

int texpack_is_active() {
  // The scan has to run first, since the replacement count is 0 until then.
  texpack_init();
  return g_pack.dumping || g_pack.replacements.count > 0;
}

void texpack_init() {
  if (g_pack.started) return;
  // Set before the work, so a missing folder is not looked for again on each texture; only
  // texpack_reset allows another scan.
  g_pack.started = 1;
  char cwd[TEXPACK_PATH_MAX + 1];
  // When the working folder is unknown or too long, the paths become relative and start at
  // "./mods".
  if (platform_current_dir(cwd, sizeof cwd) != 0 || std::strlen(cwd) > WORKDIR_MAX) std::strcpy(cwd, ".");
  std::snprintf(g_pack.base, sizeof g_pack.base, "%s/mods", cwd);
  if (!platform_dir_exists(g_pack.base)) return;
  char folder[TEXPACK_PATH_MAX];
  if (path_join(folder, g_pack.base, "textures") == 0) {
    texpack_scan_dir(&g_pack.replacements, folder, 0);
    if (g_pack.replacements.count > 0)
      std::printf("texture pack: %u replacement textures in %s\n", g_pack.replacements.count, folder);
  }
  // Loads the keys of earlier runs' dumps, so those textures are not encoded again.
  if (g_pack.dumping && path_join(folder, g_pack.base, "dump") == 0) texpack_scan_dir(&g_pack.dumps, folder, 0);
}

// Returns to the state before the first use, so the next call scans again. Dumping is switched off
// too and has to be requested anew.
void texpack_reset() {
  texpack_table_free(&g_pack.replacements);
  texpack_table_free(&g_pack.dumps);
  g_pack.started = 0;
  g_pack.dumping = 0;
  g_pack.base[0] = 0;
  std::strcpy(g_pack.category, DEFAULT_CATEGORY);
  g_pack.dumped = 0;
}

// Returns 0 when the key is stored or was already there, and -1 when memory runs out. The first
// path stored for a key is kept.
int texpack_table_insert(TexturePackTable* table, uint64_t key, const char* path) {
  if (key == 0) return 0;  // 0 marks an empty slot and names no texture
  // At least half of the slots stay empty, so probing always meets an empty one and ends. A
  // capacity of 16 takes 8 keys; the ninth doubles it to 32.
  if (table->capacity < table->count * 2 + 2) {
    uint32_t cap = table->capacity ? table->capacity * 2 : (uint32_t)TEXPACK_TABLE_START;
    while (cap < table->count * 2 + 2) cap *= 2;
    TexturePackSlot* slots = (TexturePackSlot*)std::calloc(cap, sizeof(TexturePackSlot));
    if (!slots) return -1;
    for (uint32_t i = 0; i < table->capacity; i++) {
      TexturePackSlot s = table->slots[i];
      if (!s.key) continue;
      // The mask replaces a modulo, which requires a power-of-two capacity. Every key is placed
      // anew, because its home slot depends on the capacity.
      uint32_t k = (uint32_t)s.key & (cap - 1);
      while (slots[k].key) k = (k + 1) & (cap - 1);
      slots[k] = s;
    }
    // Only the old array is freed, as the path strings now belong to the new slots.
    std::free(table->slots);
    table->slots = slots;
    table->capacity = cap;
  }
  uint32_t k = (uint32_t)key & (table->capacity - 1);
  while (table->slots[k].key) {
    if (table->slots[k].key == key) return 0;
    k = (k + 1) & (table->capacity - 1);
  }
  char* copy = nullptr;
  // The path is copied before the slot is written, so a failed copy leaves the table unchanged.
  if (path) {
    copy = strdup(path);
    if (!copy) return -1;
  }
  table->slots[k].key = key;
  table->slots[k].path = copy;
  table->count++;
  return 0;
}

const TexturePackSlot* texpack_table_find(const TexturePackTable* table, uint64_t key) {
  // An empty table has no slots to probe, and key 0 would be mistaken for an empty one.
  if (!table->capacity || key == 0) return nullptr;
  uint32_t k = (uint32_t)key & (table->capacity - 1);
  while (table->slots[k].key) {
    if (table->slots[k].key == key) return &table->slots[k];
    k = (k + 1) & (table->capacity - 1);
  }
  return nullptr;
}

void texpack_table_free(TexturePackTable* table) {
  for (uint32_t i = 0; i < table->capacity; i++) std::free(table->slots[i].path);
  std::free(table->slots);
  table->slots = nullptr;
  table->capacity = table->count = 0;
}

int texpack_parse_name(const char* name, uint64_t* key) {
  size_t n = std::strlen(name);
  // The shortest name is 16 hex digits plus ".png", 20 characters. Anything in front must end in
  // "_", so "64x32_0123456789abcdef.png" is accepted and its prefix ignored.
  if (n < 20) return 0;
  const char* ext = name + n - 4;
  // Setting bit 0x20 turns upper-case letters into lower case, so ".PNG" is accepted too.
  if (ext[0] != '.' || (ext[1] | 0x20) != 'p' || (ext[2] | 0x20) != 'n' || (ext[3] | 0x20) != 'g') return 0;
  if (n != 20 && name[n - 21] != '_') return 0;
  const char* hex = name + n - 20;
  uint64_t k = 0;
  for (int i = 0; i < 16; i++) {
    if (!is_hex(hex[i])) return 0;
    k = (k << 4) | (uint64_t)hex_value(hex[i]);
  }
  *key = k ? k : 1;
  return 1;
}

void texpack_scan_dir(TexturePackTable* table, const char* folder, int depth) {
  // A folder path without room for "/" and one more character cannot give a usable entry.
  if (std::strlen(folder) + 2 > TEXPACK_PATH_MAX - 1) return;
  // Sorted by name, so that of two files with one key the same one wins on every run.
  std::vector<std::string> names;
  if (platform_list_dir(folder, &names) != 0) return;
  for (const std::string& name : names) {
    if (name[0] == '.') continue;  // hidden entries
    char path[TEXPACK_PATH_MAX];
    if (path_join(path, folder, name.c_str()) != 0) continue;
    struct stat st;
    if (stat(path, &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // stat follows symbolic links, so a link back to a parent folder would recurse without end
      // if depth were not limited.
      if (depth <= TEXPACK_SCAN_MAX_DEPTH) texpack_scan_dir(table, path, depth + 1);
      continue;
    }
    uint64_t key = 0;
    // Only regular files: a pipe or device under a replacement name is never opened.
    if (S_ISREG(st.st_mode) && texpack_parse_name(name.c_str(), &key)) texpack_table_insert(table, key, path);
  }
}

// Returns null when there is no replacement or it cannot be used, and leaves the output sizes
// unset then. Otherwise the caller owns the RGBA pixels. The file is read again on each call, as
// the table holds only its path.
uint8_t* texpack_load_replacement(uint64_t key, int alpha_mode, int* out_width, int* out_height) {
  texpack_init();
  const TexturePackSlot* slot = texpack_table_find(&g_pack.replacements, key);
  if (!slot || !slot->path) return nullptr;
  int size = 0;
  uint8_t* file = read_whole_file(slot->path, &size);
  if (!file) return nullptr;
  int most = max_texture_size();
  // The header is read first, so an image the card cannot take is refused before its pixels
  // are allocated.
  int w = 0, h = 0, comp = 0;
  uint8_t* px = nullptr;
  if (stbi_info_from_memory(file, size, &w, &h, &comp)) {
    if (w > most || h > most) {
      std::printf("texture pack: cannot use %s (%s)\n", slot->path, "too big for this card");
      std::free(file);
      return nullptr;
    }
    // The final 4 forces RGBA output whatever channels the PNG has, which the alpha step and the
    // upload depend on.
    px = stbi_load_from_memory(file, size, &w, &h, &comp, 4);
  }
  std::free(file);
  if (!px || w <= 0 || h <= 0) {
    const char* reason = stbi_failure_reason();
    std::printf("texture pack: cannot use %s (%s)\n", slot->path, reason ? reason : "cannot decode");
    stbi_image_free(px);
    return nullptr;
  }
  apply_alpha_mode(px, (size_t)w * (size_t)h, alpha_mode);
  *out_width = w;
  *out_height = h;
  return px;
}

// Fills the bound texture and destroys the contents of pixels, since each level is written over
// the one before. A caller that still needs the image must keep a copy.
void texpack_upload_mipmapped(uint8_t* pixels, int width, int height, int alpha_mode) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  int w = width, h = height, level = 0;
  while (w >= 2 || h >= 2) {
    int nw = (w < 2 ? 2 : w) / 2, nh = (h < 2 ? 2 : h) / 2;
    // Output texels land in front of the source texels still to be read, so the level can
    // be written over the start of the buffer in order.
    for (int j = 0; j < nh; j++)
      for (int i = 0; i < nw; i++) {
        int xs[2] = {std::min(2 * i, w - 1), std::min(2 * i + 1, w - 1)};
        int ys[2] = {std::min(2 * j, h - 1), std::min(2 * j + 1, h - 1)};
        const uint8_t* src[4];
        for (int k = 0; k < 4; k++) src[k] = pixels + ((size_t)ys[k / 2] * w + xs[k % 2]) * 4;
        uint8_t out[4];
        // All four channels get a plain rounded average, which mode 2 replaces below.
        for (int c = 0; c < 4; c++) out[c] = (uint8_t)((src[0][c] + src[1][c] + src[2][c] + src[3][c] + 2) / 4);
        // For cut-out textures only the solid texels give the colour, and at least two of four
        // must be solid. Reds of 200 and 100 beside two clear texels give 150 with alpha 255,
        // where the plain average would be 75. A single solid texel becomes clear.
        if (alpha_mode == 2) {
          int n = 0;
          unsigned sum[3] = {0, 0, 0};
          for (int k = 0; k < 4; k++)
            if (src[k][3] >= 128) {
              n++;
              for (int c = 0; c < 3; c++) sum[c] += src[k][c];
            }
          if (n > 0)
            for (int c = 0; c < 3; c++) out[c] = (uint8_t)((4 * sum[c] / (unsigned)n + 2) / 4);
          if (n < 2) out[0] = out[1] = out[2] = out[3] = 0;
          else out[3] = 255;
        }
        std::memcpy(pixels + ((size_t)j * nw + i) * 4, out, 4);
      }
    level++;
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    int last = w <= 3 && h <= 3;
    w = nw;
    h = nh;
    if (last) break;
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Names the last level uploaded, so GL does not expect any beyond it.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// Returns 1 when the bound texture was filled, or 0 with nothing uploaded, so the caller can use
// its own pixels.
int texpack_apply(uint64_t key, int alpha_mode) {
  int w = 0, h = 0;
  uint8_t* px = texpack_load_replacement(key, alpha_mode, &w, &h);
  if (!px) return 0;
  texpack_upload_mipmapped(px, w, h, alpha_mode);
  stbi_image_free(px);
  return 1;
}

void texpack_dump(uint64_t key, const uint8_t* pixels, int width, int height) {
  if (!g_pack.dumping) return;
  texpack_init();
  if (texpack_table_find(&g_pack.dumps, key)) return;
  // Recorded before the file is written, so a texture that cannot be saved is not tried again on
  // every request. The null path is enough, as only the key is looked up.
  texpack_table_insert(&g_pack.dumps, key, nullptr);
  // The row length of width * 4 is passed as an int and must not overflow.
  if (!pixels || width <= 0 || height <= 0 || width > INT_MAX / 4) return;

  char safe[TEXPACK_CATEGORY_MAX + 1];
  safe_folder_name(g_pack.category, safe);
  char dump_dir[TEXPACK_PATH_MAX], folder[TEXPACK_PATH_MAX], name[64], path[TEXPACK_PATH_MAX];
  // The key is padded to 16 digits, the exact length texpack_parse_name requires.
  std::snprintf(name, sizeof name, "%dx%d_%016llx.png", width, height, (unsigned long long)key);
  if (path_join(dump_dir, g_pack.base, "dump") != 0 || path_join(folder, dump_dir, safe) != 0 ||
      path_join(path, folder, name) != 0)
    return;
  // Catches files the table does not know, such as when dumping was switched on after the scan.
  if (platform_path_exists(path)) return;

  // Parents are made before children. The results are not checked here, since a missing folder
  // shows up when save_open fails.
  platform_make_dir(g_pack.base);
  platform_make_dir(dump_dir);
  platform_make_dir(folder);
  // Saved whole: a dump cut short is never left under its name, where the next run would take
  // it as already dumped.
  SaveFile save;
  if (save_open(&save, path, ".XXXXXX", 0) != 0) return;
  int len = 0;
  unsigned char* png = stbi_write_png_to_mem(pixels, width * 4, width, height, 4, &len);
  int ok = png && len > 0 && std::fwrite(png, 1, (size_t)len, save.file) == (size_t)len;
  STBIW_FREE(png);
  if (!ok) {
    save_discard(&save);
    return;
  }
  if (save_finish(&save) != 0) return;
  g_pack.dumped++;
  // Reports the 1st, 101st, 201st file and so on, and counts only files that were saved.
  if (g_pack.dumped % 100 == 1) std::printf("texture dump: %d files so far (%s)\n", g_pack.dumped, folder);
}
