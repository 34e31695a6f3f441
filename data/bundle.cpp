#include "data/bundle.h"

#include "data/names.h"

#include "data/byte_reader.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>

namespace {

// Loads numbers of the file header and directory in the bundle's byte order; the callers
// have checked the span.
struct OrderedLoads {
  uint16_t (*u16)(const uint8_t*);
  uint32_t (*u32)(const uint8_t*);
};
const OrderedLoads LOADS_LITTLE = {load_u16le, load_u32le};
const OrderedLoads LOADS_BIG = {load_u16be, load_u32be};

// ---- Big-endian header conversion -------------------------------------------------------
// A width map holds one byte per header byte: 2 or 4 where a number of that width starts,
// 0 elsewhere. It is built from the header's numbers read big-endian (still unconverted),
// then applied in increasing position order.
struct WidthMap {
  uint8_t* header;
  uint64_t size;
  uint8_t* width;
};

// The 32-bit big-endian number at x, or 0 when it is not inside the header.
uint32_t map_value(const WidthMap* m, uint64_t x) {
  uint32_t v = 0;
  if (bytes_u32be(m->header, m->size, x, &v) != 0) return 0;
  return v;
}

uint32_t map_u16(const WidthMap* m, uint64_t x) {
  uint16_t v = 0;
  if (bytes_u16be(m->header, m->size, x, &v) != 0) return 0;
  return v;
}

uint32_t map_byte(const WidthMap* m, uint64_t x) { return x < m->size ? m->header[x] : 0; }

// Marks [a, b) with width w (0 for bytes); later marks overwrite earlier ones.
void map_mark(WidthMap* m, uint64_t a, uint64_t b, int w) {
  if (b > m->size) b = m->size;
  for (uint64_t i = a; i < b; i++) {
    m->width[i] = (w != 0 && (i - a) % (uint64_t)w == 0 && i + (uint64_t)w <= b) ? (uint8_t)w : 0;
  }
}

void map_at(WidthMap* m, uint64_t x, int w) { map_mark(m, x, x + (uint64_t)w, w); }

void swap_in_place(uint8_t* p, int w) {
  if (w == 2) {
    uint8_t t = p[0]; p[0] = p[1]; p[1] = t;
  } else if (w == 4) {
    uint8_t t = p[0]; p[0] = p[3]; p[3] = t;
    t = p[1]; p[1] = p[2]; p[2] = t;
  }
}

void map_apply(WidthMap* m) {
  for (uint64_t i = 0; i < m->size; i++) {
    int w = m->width[i];
    if ((w == 2 || w == 4) && i + (uint64_t)w <= m->size) swap_in_place(m->header + i, w);
  }
}

void mark_texture(WidthMap* m) {
  map_at(m, 0, 4);
  map_at(m, 4, 4);
  for (uint64_t x = 8; x <= 14; x += 2) map_at(m, x, 2);
}

void mark_material(WidthMap* m) {
  if (m->size < 56) return;
  map_at(m, 0, 2);
  map_mark(m, 4, 56, 4);
  static const uint8_t short_counts[9] = {0, 0, 1, 2, 2, 2, 3, 2, 2};
  static const uint8_t uv_starts[9] = {0, 0, 58, 60, 60, 60, 62, 60, 62};
  uint32_t kind = map_byte(m, 2);
  if (kind >= 9) kind = 0;
  map_mark(m, 56, 56 + 2 * (uint64_t)short_counts[kind], 2);
  if (kind >= 2 && (map_byte(m, 6) & 1)) map_mark(m, uv_starts[kind], uv_starts[kind] + 16u, 4);
}

void mark_skeleton(WidthMap* m) {
  map_mark(m, 28, m->size, 4);
  uint32_t bones = map_value(m, 32);
  uint64_t p = map_value(m, 56);
  if (map_value(m, 28) >= 60 && p != 0 && bones <= 65535) {
    uint64_t r = ((uint64_t)bones * 2 + 3) & ~(uint64_t)3;
    map_mark(m, p, p + r, 2);
  }
}

void mark_clip(WidthMap* m) {
  map_mark(m, 28, 40, 4);
  map_mark(m, 40, 44, 2);
  uint32_t encoding = map_value(m, 32);
  if (encoding == 1) {
    map_mark(m, 44, m->size, 4);
  } else if (encoding == 2) {
    map_mark(m, 44, 68, 4);
    map_mark(m, map_value(m, 52), map_value(m, 56), 4);
    uint64_t tracks = map_value(m, 44);
    uint64_t r = map_value(m, 56);
    for (uint64_t t = 0; t < tracks && r + 16 <= m->size; t++) {
      uint64_t keys = map_byte(m, r + 13);
      map_mark(m, r, r + 12, 4);
      map_mark(m, r + 12, r + 16, 0);
      map_mark(m, r + 16, r + 16 + 8 * keys, 2);
      r += 16 + 8 * keys;
    }
    r = map_value(m, 60);
    for (uint64_t t = 0; t < tracks && r + 2 <= m->size; t++) {
      uint64_t keys = map_byte(m, r + 1);
      map_mark(m, r, r + 2, 0);
      map_mark(m, r + 2, r + 2 + 8 * keys, 2);
      r += 2 + 8 * keys;
    }
  }
}

// Every set reachable from the set table is marked once. A set is flagged visited when it is
// put on the worklist, so the worklist never holds more than one entry per 4-byte position.
// Sets laid out one after another hold at most size / 12 properties in all: a walk that meets
// more has met overlapping sets and stops there, which keeps the work linear in the header.
void mark_property_data(WidthMap* m) {
  uint64_t count = map_value(m, 28);
  if (count > 65536) return;
  map_mark(m, 28, 40, 4);
  uint64_t table = map_value(m, 36);
  map_mark(m, table, table + 4 * count, 4);

  uint64_t capacity = count + 64, used = 0;
  uint32_t* work = (uint32_t*)std::malloc(capacity * sizeof(uint32_t));
  uint8_t* visited = (uint8_t*)std::calloc(m->size / 4 + 1, 1);
  if (!work || !visited) {
    std::free(work);
    std::free(visited);
    return;
  }
  // Puts a set on the worklist unless it was put there before; false when the list cannot grow.
  auto push = [&](uint64_t s) {
    if (s % 4 != 0 || s + 20 > m->size || visited[s / 4]) return true;
    if (used == capacity) {
      uint32_t* grown = (uint32_t*)std::realloc(work, capacity * 2 * sizeof(uint32_t));
      if (!grown) return false;
      work = grown;
      capacity *= 2;
    }
    visited[s / 4] = 1;
    work[used++] = (uint32_t)s;
    return true;
  };
  for (uint64_t i = 0; i < count; i++) push(map_value(m, table + 4 * i));
  uint64_t budget = m->size / 12;
  while (used > 0) {
    uint64_t s = work[--used];
    uint64_t n = map_value(m, s + 8);
    if (n > 65536 || s + 20 + 12 * n > m->size) continue;
    if (n > budget) break;
    budget -= n;
    map_mark(m, s, s + 20, 4);
    for (uint64_t k = 0; k < n; k++) {
      uint64_t p = s + 20 + 12 * k;
      map_mark(m, p, p + 2, 0);
      map_at(m, p + 2, 2);
      map_at(m, p + 4, 4);
      map_at(m, p + 8, 4);
      // References are relative to the holding set; offsets wrap in 32 bits.
      if (map_byte(m, p) == 3 && !push((uint32_t)(s + map_value(m, p + 8)))) {
        used = 0;
        break;
      }
    }
  }
  std::free(work);
  std::free(visited);
}

void mark_string_table(WidthMap* m) {
  map_mark(m, 28, 84, 4);
  uint64_t n = map_value(m, 36);
  if (n > 65535) return;
  for (uint64_t k = 0; k <= 10; k++) {
    uint64_t offset = map_value(m, 40 + 4 * k);
    if (offset != 0 && offset < m->size) map_mark(m, offset, offset + 4 * n, 4);
  }
}

// Each 72-byte big-endian weight entry becomes a 64-byte entry (bytes 24..31 dropped),
// converted at once; the range is marked as bytes so the final pass leaves it alone.
void convert_skin_weights(WidthMap* m, uint64_t base, uint64_t n) {
  map_mark(m, base, base + 72 * n, 0);
  uint8_t old_entry[72];
  for (uint64_t j = 0; j < n; j++) {
    std::memcpy(old_entry, m->header + base + 72 * j, 72);
    uint8_t* e = m->header + base + 64 * j;
    std::memcpy(e, old_entry, 24);
    std::memcpy(e + 24, old_entry + 32, 40);
    for (int x = 0; x <= 40; x += 4) swap_in_place(e + x, 4);
    for (int x = 44; x <= 50; x += 2) swap_in_place(e + x, 2);
    swap_in_place(e + 54, 2);
    swap_in_place(e + 56, 4);
    swap_in_place(e + 60, 4);
  }
}

// Weight ranges of different bones lie apart, so together they hold at most the header;
// records that claim more share their weights, and the walk stops before converting again.
void mark_skin(WidthMap* m) {
  map_mark(m, 28, m->size, 4);
  uint64_t count = map_value(m, 52);
  if (count > 4096) count = 4096;
  uint64_t r = map_value(m, 56);
  uint64_t budget = m->size;
  for (uint64_t i = 0; i < count && r + 140 <= m->size; i++, r += 140) {
    map_mark(m, r + 80, r + 88, 0);
    uint64_t n = map_value(m, r + 132);
    uint64_t base = map_value(m, r + 136);
    if (n <= 65536 && base + 72 * n <= m->size) {
      if (72 * n > budget) break;
      budget -= 72 * n;
      convert_skin_weights(m, base, n);
    }
  }
}

uint64_t capped(uint64_t count) { return count > 4096 ? 4096 : count; }

void mark_monster_data(WidthMap* m) {
  if (m->size < 2728 || map_value(m, 0) != 11) return;
  uint64_t node_table = map_value(m, 2644);
  uint64_t first_node = map_value(m, node_table + 48);
  // 1. The fixed part before the nodes.
  if (first_node != 0) map_mark(m, 0, first_node, 4);
  // 2. Events through their 16-bit offset table.
  uint64_t events = map_value(m, 2656), base = map_value(m, 2660), table = map_value(m, 2664);
  for (uint64_t j = 0; j < events && table + 2 * j + 2 <= m->size; j++) {
    uint64_t ev = base + map_u16(m, table + 2 * j);
    uint32_t type = map_value(m, ev);
    if (type == 0) map_mark(m, ev + 8, ev + 20, 2);
    else if (type == 12) map_mark(m, ev + 8, ev + 16, 2);
  }
  map_mark(m, table, table + 2 * events, 2);
  // 3. 132-byte records. Records and groups beyond the header mark nothing, so their walks
  // end there.
  uint64_t count = capped(map_value(m, 2636)), r = map_value(m, 2640);
  for (uint64_t i = 0; i < count && r < m->size; i++, r += 132) {
    map_mark(m, r + 40, r + 44, 2);
    map_mark(m, r + 96, r + 98, 0);
    map_mark(m, r + 98, r + 104, 2);
  }
  // 4. 56-byte records.
  count = capped(map_value(m, 2692));
  r = map_value(m, 2696);
  for (uint64_t i = 0; i < count && r < m->size; i++, r += 56) map_mark(m, r + 52, r + 56, 2);
  // 5. 24-byte records.
  count = capped(map_value(m, 2628));
  r = map_value(m, 2632);
  for (uint64_t i = 0; i < count && r < m->size; i++, r += 24) map_mark(m, r + 20, r + 24, 2);
  // 6. 16-bit lists. Lists lying apart hold at most the header together; lists that claim
  // more share their numbers, and the pass stops before marking them again.
  count = capped(map_value(m, 2668));
  table = map_value(m, 2676);
  uint64_t budget = m->size;
  for (uint64_t i = 0; i < count; i++) {
    uint64_t list = map_value(m, table + 4 * i);
    uint64_t length = map_u16(m, list + 12);
    if (list + 12 < m->size) {
      uint64_t end = list + 14 + 2 * length < m->size ? list + 14 + 2 * length : m->size;
      if (end - (list + 12) > budget) break;
      budget -= end - (list + 12);
    }
    map_mark(m, list + 12, list + 14 + 2 * length, 2);
  }
  // 7. Record groups of 52-byte records; like the lists, groups apart hold at most the header.
  count = capped(map_value(m, 2680));
  table = map_value(m, 2688);
  budget = m->size;
  for (uint64_t i = 0; i < count; i++) {
    uint64_t group = map_value(m, table + 4 * i);
    uint64_t n = capped(map_value(m, group));
    uint64_t rec = map_value(m, group + 4);
    if (rec < m->size) {
      uint64_t inside = (m->size - rec + 51) / 52;  // records that start inside the header
      if (n < inside) inside = n;
      if (52 * inside > budget) break;
      budget -= 52 * inside;
    }
    for (uint64_t k = 0; k < n && rec < m->size; k++, rec += 52) map_mark(m, rec + 48, rec + 52, 2);
  }
  // 8. Nodes and their links.
  count = capped(map_value(m, node_table + 44));
  uint64_t v = first_node;
  for (uint64_t i = 0; i < count && v + 44 <= m->size; i++) {
    uint64_t links = map_u16(m, v + 14);
    map_mark(m, v, v + 12, 4);
    map_mark(m, v + 12, v + 16, 2);
    map_mark(m, v + 16, v + 24, 4);
    map_mark(m, v + 24, v + 40, 0);
    map_mark(m, v + 40, v + 44, 4);
    uint64_t q = v + 44;
    for (uint64_t l = 0; l < links && q < m->size; l++, q += 116) {
      map_mark(m, q, q + 28, 4);
      map_mark(m, q + 28, q + 32, 2);
      map_mark(m, q + 32, q + 116, 4);
    }
    v += 44 + 116 * links;
  }
}

int is_monster_data_name(const char* name) {
  static const char suffix[] = "MONSTER_DATA";
  size_t n = std::strlen(name), s = sizeof suffix - 1;
  return n >= s && std::memcmp(name + n - s, suffix, s) == 0;
}

// File ranges of the headers converted so far, by start; they never overlap.
typedef std::map<uint64_t, uint64_t> ConvertedRanges;

// True when [start, end) shares a byte with a range converted before; otherwise records it.
bool overlaps_converted(ConvertedRanges* done, uint64_t start, uint64_t end) {
  auto next = done->lower_bound(end);
  if (next != done->begin() && std::prev(next)->second > start) return true;
  (*done)[start] = end;
  return false;
}

// Converts one item's header. A header that shares bytes with one converted before (rows may
// name the same part) stays as it is: converting those bytes again would undo them, and
// repeating the work for every such row would make it grow with rows times header size.
void convert_item_header(const Bundle* b, const BundleItem* item, ConvertedRanges* done) {
  void (*mark)(WidthMap*) = nullptr;
  switch (item->type) {
    case BUNDLE_SKELETON: mark = mark_skeleton; break;
    case BUNDLE_CLIP: mark = mark_clip; break;
    case BUNDLE_MATERIAL: mark = mark_material; break;
    case BUNDLE_TEXTURE: mark = mark_texture; break;
    case BUNDLE_PROPERTY_DATA: mark = mark_property_data; break;
    case BUNDLE_STRING_TABLE: mark = mark_string_table; break;
    case BUNDLE_SKIN_DATA: mark = mark_skin; break;
    case BUNDLE_RAW:
      if (is_monster_data_name(bundle_string(b, item->name))) mark = mark_monster_data;
      break;
    default: break;
  }
  if (!mark || !item->header_data) return;
  uint64_t start = (uint64_t)(item->header_data - b->file_buffer);
  if (overlaps_converted(done, start, start + item->header_length)) return;
  WidthMap m;
  // The header lies inside the bundle's own (writable) buffer.
  m.header = b->file_buffer + (item->header_data - b->file_buffer);
  m.size = item->header_length;
  m.width = (uint8_t*)std::calloc(m.size, 1);
  if (!m.width) return;  // a header whose map cannot be allocated stays unconverted
  mark(&m);
  map_apply(&m);
  std::free(m.width);
}

}  // namespace

int bundle_open(Bundle* b, uint8_t* buffer, uint32_t size) {
  std::memset(b, 0, sizeof *b);
  if (!buffer || size < BUNDLE_MIN_SIZE) return -1;
  if (std::memcmp(buffer, BUNDLE_MAGIC, BUNDLE_MAGIC_LENGTH) != 0) return -1;
  uint8_t digit = buffer[BUNDLE_AT_ORDER_DIGIT];
  if (digit != '3' && digit != '4') return -1;  // also refuses a buffer converted before
  int big = digit == '4';
  const OrderedLoads& ld = big ? LOADS_BIG : LOADS_LITTLE;
  if (ld.u32(buffer + BUNDLE_AT_FORMAT) != (big ? BUNDLE_FORMAT_BIG : BUNDLE_FORMAT_LITTLE)) return -1;

  // String table: little-endian in both byte orders; offsets count from the table.
  uint64_t table = bundle_file_position(ld.u32(buffer + BUNDLE_AT_STRING_TABLE));
  uint32_t string_count = 0;
  if (bytes_u32le(buffer, size, table, &string_count) != 0) return -1;
  if (!bytes_array_ok(size, table + 4, string_count, 4)) return -1;

  // Directory and its tables.
  uint64_t dir = bundle_file_position(ld.u32(buffer + BUNDLE_AT_DIRECTORY));
  if (!bytes_range_ok(size, dir, BUNDLE_DIR_AT_ROWS)) return -1;
  uint32_t item_count = ld.u16(buffer + dir + BUNDLE_DIR_AT_COUNT);
  uint64_t types = bundle_file_position(ld.u32(buffer + dir + BUNDLE_DIR_AT_TYPE_TABLE));
  uint64_t area_a = bundle_file_position(ld.u32(buffer + dir + BUNDLE_DIR_AT_AREA_A));
  uint64_t area_b = bundle_file_position(ld.u32(buffer + dir + BUNDLE_DIR_AT_AREA_B));
  uint64_t rows = dir + BUNDLE_DIR_AT_ROWS;
  if (!bytes_array_ok(size, rows, item_count, BUNDLE_ITEM_ROW_SIZE)) return -1;
  if (!bytes_array_ok(size, types, item_count, BUNDLE_TYPE_ROW_SIZE)) return -1;

  uint64_t map_slots = string_count ? string_count : 1;
  b->strings = (const char**)std::calloc(map_slots, sizeof(const char*));
  b->items = (BundleItem*)std::calloc(item_count ? item_count : 1, sizeof(BundleItem));
  b->name_map = (int32_t*)std::malloc(map_slots * sizeof(int32_t));
  b->material_map = (int32_t*)std::malloc(map_slots * sizeof(int32_t));
  b->texture_map = (int32_t*)std::malloc(map_slots * sizeof(int32_t));
  if (!b->strings || !b->items || !b->name_map || !b->material_map || !b->texture_map) goto fail;
  for (uint64_t i = 0; i < map_slots; i++) b->name_map[i] = b->material_map[i] = b->texture_map[i] = -1;

  {
    // A string is read up to its NUL, so it is whole when some NUL lies at or after its start,
    // that is when it starts no later than the buffer's last NUL. Finding that NUL once keeps
    // the check from rescanning a long run for every string that points into it.
    const uint8_t* last_nul = nullptr;
    for (uint64_t k = size; k > 0 && !last_nul; k--)
      if (buffer[k - 1] == 0) last_nul = buffer + k - 1;
    for (uint32_t i = 0; i < string_count; i++) {
      uint64_t at = table + load_u32le(buffer + table + 4 + 4 * (uint64_t)i);
      if (!last_nul || at > (uint64_t)(last_nul - buffer)) goto fail;
      const char* text = (const char*)buffer + at;
      if ((uint8_t)text[0] == 0x13) text++;
      b->strings[i] = text;
    }
  }
  b->string_count = string_count;

  for (uint32_t i = 0; i < item_count; i++) {
    const uint8_t* row = buffer + rows + (uint64_t)i * BUNDLE_ITEM_ROW_SIZE;
    const uint8_t* type_row = buffer + types + (uint64_t)i * BUNDLE_TYPE_ROW_SIZE;
    BundleItem* it = &b->items[i];
    it->number = (uint16_t)i;
    it->type = type_row[2];
    it->sub_type = type_row[3];
    it->name = ld.u32(type_row + 4);
    it->big_endian = (uint8_t)big;
    uint32_t header_offset = ld.u32(row + 2), header_length = ld.u32(row + 6);
    uint32_t bulk_offset = ld.u32(row + 10), bulk_length = ld.u32(row + 14);
    if (header_length) {
      if (!bytes_range_ok(size, area_a + header_offset, header_length)) goto fail;
      it->header_data = buffer + area_a + header_offset;
    }
    if (bulk_length) {
      if (!bytes_range_ok(size, area_b + bulk_offset, bulk_length)) goto fail;
      it->bulk_data = buffer + area_b + bulk_offset;
    }
    it->header_length = header_length;
    it->bulk_length = bulk_length;
    if (it->name < string_count) {
      b->name_map[it->name] = (int32_t)i;
      if (it->type == BUNDLE_MATERIAL) b->material_map[it->name] = (int32_t)i;
      if (it->type == BUNDLE_TEXTURE) b->texture_map[it->name] = (int32_t)i;
    }
  }
  b->item_count = item_count;
  b->file_buffer = buffer;
  b->file_size = size;
  b->big_endian = (uint32_t)big;

  if (big) {
    ConvertedRanges done;
    for (uint32_t i = 0; i < item_count; i++) convert_item_header(b, &b->items[i], &done);
    buffer[BUNDLE_AT_ORDER_DIGIT] = BUNDLE_ORDER_CONVERTED;
  }
  return 0;

fail:
  b->file_buffer = nullptr;  // a failed open leaves the buffer with the caller
  bundle_close(b);
  return -1;
}

void bundle_close(Bundle* b) {
  if (!b) return;
  std::free(b->file_buffer);
  std::free(b->strings);
  std::free(b->items);
  std::free(b->name_map);
  std::free(b->material_map);
  std::free(b->texture_map);
  std::memset(b, 0, sizeof *b);
}

const char* bundle_string(const Bundle* b, uint32_t index) {
  if (!b || index >= b->string_count) return "";
  return b->strings[index];
}

const BundleItem* bundle_item_by_name(const Bundle* b, uint32_t name_index) {
  if (!b || name_index >= b->string_count) return nullptr;
  int32_t i = b->name_map[name_index];
  return i >= 0 ? &b->items[i] : nullptr;
}

const BundleItem* bundle_find_item(const Bundle* b, uint32_t name_index, uint32_t type) {
  if (!b || name_index >= b->string_count) return nullptr;
  if (type == BUNDLE_MATERIAL || type == BUNDLE_TEXTURE) {
    int32_t i = (type == BUNDLE_MATERIAL ? b->material_map : b->texture_map)[name_index];
    return i >= 0 ? &b->items[i] : nullptr;
  }
  for (uint32_t i = 0; i < b->item_count; i++) {
    if (b->items[i].name == name_index && b->items[i].type == type) return &b->items[i];
  }
  return nullptr;
}

int32_t bundle_find_name(const Bundle* b, const char* text) {
  if (!b || !text) return -1;
  for (uint32_t i = 0; i < b->string_count; i++) {
    if (names_equal_nocase(b->strings[i], text)) return (int32_t)i;
  }
  return -1;
}
