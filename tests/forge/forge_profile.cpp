/*
 * Writes profile saves and their sidecars as bytes, field by field in a fixed order and
 * little-endian. A save's payload is built first because the header ahead of it may carry the
 * payload's CRC. Sizes, magic and counts come from the description rather than being measured, so
 * a file can be made to disagree with itself.
 */
#include "tests/forge/forge_profile.h"

#include <cstring>

// The mask is all ones when the low bit is set and zero otherwise, which applies the polynomial
// without a branch. Empty input gives 0.
uint32_t forge_crc32(const uint8_t* data, size_t length) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; i++) {
    c ^= data[i];
    for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// Pads with zeros and cuts longer text; a text that fills the width gets no closing zero.
static void put_text(ForgeBytes* b, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; i++) forge_put_u8(b, i < text.size() ? (uint8_t)text[i] : 0);
}

ForgeBytes forge_profile_file(const ForgeProfileFile& f) {
  ForgeBytes payload;
  forge_put_u32(&payload, f.format_word, 0);
  forge_put_u32(&payload, f.size_word, 0);
  put_text(&payload, f.name, 24);
  // The 64-bit time goes out as its low word, then its high word.
  forge_put_u32(&payload, (uint32_t)f.save_time, 0);
  forge_put_u32(&payload, (uint32_t)(f.save_time >> 32), 0);
  forge_put_u32(&payload, f.seed_a, 0);
  forge_put_u32(&payload, f.seed_b, 0);
  forge_put_u8(&payload, f.night);
  // Zeros after single bytes bring the next word back to a multiple of 4: `night` is at 48,
  // `city_slot` at 52.
  forge_put_zeros(&payload, 3);
  forge_put_u32(&payload, (uint32_t)f.city_slot, 0);
  forge_put_u32(&payload, (uint32_t)f.start_block, 0);
  for (int v : f.monster_slots) forge_put_u32(&payload, (uint32_t)v, 0);
  for (int v : f.player_values) forge_put_u32(&payload, (uint32_t)v, 0);
  for (uint32_t v : f.monster_flags) forge_put_u32(&payload, v, 0);
  forge_put_u32(&payload, f.level_word, 0);
  forge_put_u32(&payload, (uint32_t)f.level_value, 0);
  forge_put_u8(&payload, f.changed);
  forge_put_zeros(&payload, 3);
  for (uint32_t v : f.city_flags) forge_put_u32(&payload, v, 0);
  for (int v : f.city_resume) forge_put_u32(&payload, (uint32_t)v, 0);
  forge_put_u8(&payload, f.dirty);
  forge_put_u8(&payload, f.save_requested);
  forge_put_zeros(&payload, 2);
  forge_put_f32(&payload, f.sfx_volume, 0);
  forge_put_f32(&payload, f.music_volume, 0);
  forge_put_u8(&payload, f.rumble);
  forge_put_zeros(&payload, 3);

  // Taken once the payload is complete; modes other than 1 and 2 give 0.
  uint32_t crc = f.crc_mode == 1 ? forge_crc32(payload.data(), payload.size()) : f.crc_mode == 2 ? f.crc : 0;
  ForgeBytes out;
  // Four words, then texts and zeros of 12, 20 and 32 bytes, make up the 80-byte header.
  forge_put_u32(&out, f.payload_size, 0);
  forge_put_u32(&out, f.header_size, 0);
  forge_put_u32(&out, f.magic, 0);
  forge_put_u32(&out, crc, 0);
  put_text(&out, "Gorvath: GU", 12);
  forge_put_zeros(&out, 20);
  put_text(&out, f.header_name.empty() ? f.name : f.header_name, 32);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

uint32_t forge_profile_file_crc(const ForgeBytes& file) {
  // A file too short to hold the field gives 0, just like a stored CRC of 0.
  if (file.size() < 16) return 0;
  return (uint32_t)file[12] | ((uint32_t)file[13] << 8) | ((uint32_t)file[14] << 16) | ((uint32_t)file[15] << 24);
}

ForgeBytes forge_profile_sidecar(const ForgeSidecar& s) {
  ForgeBytes out;
  forge_put_bytes(&out, s.magic, 4);
  forge_put_u32(&out, s.version, 0);
  forge_put_u32(&out, s.crc, 0);
  // A count of 0 or more is written as given, even when it differs from the records that follow.
  forge_put_u32(&out, s.count < 0 ? (uint32_t)s.records.size() : (uint32_t)s.count, 0);
  for (const ForgeSidecarRecord& r : s.records) {
    put_text(&out, r.name, 16);
    forge_put_u32(&out, r.kind, 0);
    forge_put_u32(&out, r.a, 0);
    forge_put_u32(&out, r.b, 0);
    forge_put_u32(&out, r.c, 0);
  }
  return out;
}
