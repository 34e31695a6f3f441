// Sound banks: the ".uber" table file (sounds, programs, samples, names) and the ".samp"
// sample data, loaded from the game data in either byte order, with decoded samples cached.
#pragma once
#include <cstdint>

#include "data/name_index.h"

struct Archive;

#define SND_MAX_BANKS 4
#define SND_SOUND_ROW_BYTES 12
#define SND_SAMPLE_ROW_LE 16
#define SND_SAMPLE_ROW_BE 64
#define SND_UBER_MAGIC 0x52454255u

// Sound row flags.
#define SND_FLAG_POSITIONAL 1u
#define SND_FLAG_VELOCITY 2u

struct DecodedSample {
  int16_t* data;       // mono 16-bit samples (owned), or null
  int32_t length;      // samples
  int32_t loop_start;  // sample index, -1 = no loop
  int32_t rate;        // Hz
  int32_t attempted;   // decoding has been tried (never retried)
};

// One row of the sound table, in the machine's order.
struct SoundEntry {
  float range_scale;
  uint32_t flags;
  uint16_t program_index;
  uint8_t volume_group;
  uint8_t voice_limit;
};

struct SoundBank {
  uint8_t* uber_data;      // owned; big-endian banks are converted in place at load
  uint8_t* samp_data;      // owned
  uint32_t uber_size;
  uint32_t samp_size;
  uint8_t* sound_table;    // at S
  uint8_t* program_table;  // at P
  uint8_t* sample_table;   // at T
  int32_t sound_count;
  int32_t program_count;
  int32_t sample_count;
  const char** names;      // sound_count names
  DecodedSample* cache;    // sample_count records
  int32_t big_endian;
  NameIndex name_index;    // the sounds by name ignoring case, the first row of each name
};

// Where the bank and music files come from: the game-data archive, or a test's files.
// read: a fresh buffer with the whole file (freed with release), or null when missing;
// loose selects the extra loose files. loose_count: number of extra loose files.
struct SoundFileSource {
  uint8_t* (*read)(void* ctx, int loose, const char* name, uint32_t* size);
  void (*release)(void* ctx, uint8_t* data);
  uint32_t (*loose_count)(void* ctx);
  void* ctx;
};

// Loads the banks from the archive (also the extra loose files when it has any). Returns the
// total number of sounds, or -1 when no bank loaded.
int snd_banks_load(Archive* archive);
// The same over any file source (the record is copied and kept for the music streams).
int snd_banks_load_from(const SoundFileSource* source);
void snd_banks_unload();

DecodedSample* snd_sample_decode(SoundBank* bank, int sample_index);
// snd_sample_info and snd_sound_name are the banks' query interface: nothing in the running
// program asks for a sample or a sound by position (sounds are played by name), so they have no
// caller here; they are kept for the tools that read banks (the fuzz target, the tests).
int snd_sample_info(int bank_index, int sample_index, const int16_t** data, int* length, int* rate,
                    int* loop_start);
int snd_sound_count();
const char* snd_sound_name(int i);

// Name lookup over the loaded banks in load order (case-insensitive). 0 with the bank index
// and row, -1 when no bank has the name.
int snd_find_sound(const char* name, int* bank_index, SoundEntry* row);
// Program p of a bank: its byte offset in the uber data, or -1 for none.
int64_t snd_bank_program(const SoundBank* bank, int program_index);
// ASCII case-insensitive comparison (only a to z folded).
int snd_name_equal(const char* a, const char* b);
