// Profile save files and sidecars written from the documented layout, field by field.
#pragma once
#include "tests/forge/forge_io.h"

#include <cstdint>
#include <string>
#include <vector>

// Every field of the 80-byte header and the 296-byte payload; the defaults give a valid file.
struct ForgeProfileFile {
  // header
  uint32_t payload_size = 296;
  uint32_t header_size = 80;
  uint32_t magic = 0x0BADFEE5u;
  int crc_mode = 1;       // 1: the payload's CRC-32, 0: zero (not tested), 2: `crc` as given
  uint32_t crc = 0;
  std::string header_name;
  // payload
  uint32_t format_word = 8;
  uint32_t size_word = 296;
  std::string name;
  uint64_t save_time = 0;
  uint32_t seed_a = 0xA0A0A0A0u;
  uint32_t seed_b = 0x1111;
  uint8_t night = 0;
  int32_t city_slot = 0;
  int32_t start_block = 0;
  int32_t monster_slots[4] = {0, 1, 2, 3};
  int32_t player_values[4] = {0, 0, 0, 0};
  uint32_t monster_flags[30] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
  uint32_t level_word = 0;
  int32_t level_value = 0;
  uint8_t changed = 0;
  uint32_t city_flags[7] = {0x80};
  int32_t city_resume[7] = {0};
  uint8_t dirty = 0;
  uint8_t save_requested = 0;
  float sfx_volume = 0.5f;
  float music_volume = 0.25f;
  uint8_t rumble = 1;
};

ForgeBytes forge_profile_file(const ForgeProfileFile& f);
// The CRC-32 (zlib's) of bytes, computed bit by bit.
uint32_t forge_crc32(const uint8_t* data, size_t length);
// The CRC field of a forged main file (offset 12).
uint32_t forge_profile_file_crc(const ForgeBytes& file);

struct ForgeSidecarRecord {
  std::string name;
  uint32_t kind;
  uint32_t a = 0, b = 0, c = 0;  // the fields at +20, +24 and +28
};

struct ForgeSidecar {
  char magic[4] = {'G', 'V', 'W', 'I'};
  uint32_t version = 1;
  uint32_t crc = 0;
  int count = -1;  // -1: the number of records
  std::vector<ForgeSidecarRecord> records;
};

ForgeBytes forge_profile_sidecar(const ForgeSidecar& s);
