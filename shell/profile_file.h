// The profile save file (a fixed 376-byte layout over the fixed monster and city tables)
// and its sidecar for monsters and cities outside those tables.
#pragma once
#include "shell/profile.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t PROFILE_MAGIC = 0x0BADFEE5u;
constexpr int PROFILE_HEADER_SIZE = 80;
constexpr int PROFILE_PAYLOAD_SIZE = 296;
constexpr int PROFILE_FILE_SIZE = PROFILE_HEADER_SIZE + PROFILE_PAYLOAD_SIZE;
constexpr int PROFILE_READ_LIMIT = 392;  // bytes the reader takes from a save file
constexpr int PROFILE_SIDECAR_HEADER_SIZE = 16;
constexpr int PROFILE_SIDECAR_RECORD_SIZE = 32;
constexpr int PROFILE_SIDECAR_MAX_RECORDS = 128;
constexpr const char* PROFILE_DEFAULT_PATH = "gorvath_profile.bin";

// Sidecar record kinds.
constexpr uint32_t SIDECAR_MONSTER_FLAGS = 1;
constexpr uint32_t SIDECAR_MONSTER_SLOT = 2;
constexpr uint32_t SIDECAR_CITY = 3;
constexpr uint32_t SIDECAR_CURRENT_CITY = 4;

// 1 written, 0 nothing to do, -1 failure, -2 disk full (errno then says why). The file and its
// sidecar are saved whole (common/save_file.h): written under temporary names and renamed into
// place, so a failed save keeps the old files; a link's file is the one replaced, and a device
// or FIFO is written in place.
int profile_save(PlayerProfile* p, const char* path, int force, uint64_t time_ms);
// 1 loaded, 0 malformed, -1 no path or no file; on failure the profile holds the defaults.
int profile_load(PlayerProfile* p, const char* path);

// The byte mapping of the payload, without any remapping of monsters or cities.
void profile_pack(const ProfileSavedBlock* s, uint8_t payload[PROFILE_PAYLOAD_SIZE]);
void profile_unpack(ProfileSavedBlock* s, const uint8_t payload[PROFILE_PAYLOAD_SIZE]);

// The sidecar's path: "x.bin" (any case) gives "x.wii.bin", anything else gets ".wii" appended.
// 0, or -1 when there is no path or the buffer is too small.
int profile_sidecar_path(const char* path, char* buffer, size_t size);
int profile_needs_sidecar(const PlayerProfile* p);

// Header and packed payload as the writer forms them, without the remapping.
void profile_build_file(const PlayerProfile* p, uint8_t buffer[PROFILE_FILE_SIZE]);
// 1 when the buffer passes the reader's header checks and is unpacked into the saved block, else 0.
int profile_parse_file(PlayerProfile* p, const uint8_t* buffer, size_t length);
// "BEGVEU-10000" followed by the CRC-32 of the text in eight upper-case hex digits.
void profile_card_name(const char* text, char buffer[24]);

// Test seam: while non-zero, every save fails as if writing had set errno to this value.
void profile_test_fail_writes(int error_number);
