// Fixture writers for the sound data: ".uber"/".samp" banks in either byte order with sound
// rows, programs, samples and names; small PS ADPCM and DSP ADPCM encoders; ".mic" music
// streams; and reference containers (VAG, GENH) that ffmpeg reads.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "audio/sound_bank.h"
#include "tests/forge/forge_io.h"

// --- ADPCM encoders -------------------------------------------------------------------

// PS ADPCM: 16-byte frames of 28 samples (the input is padded with zeros to whole frames).
// The last frame gets the end flag when end_flag is set; loop_frame (or -1) gets the
// loop-start flag.
ForgeBytes forge_ps_adpcm_encode(const std::vector<int16_t>& pcm, int end_flag = 1, int loop_frame = -1);
// The samples a PS ADPCM frame sequence stands for, reconstructed by the encoder's own model.
std::vector<int16_t> forge_ps_adpcm_model(const ForgeBytes& frames);

// DSP ADPCM: 8-byte frames of a header byte and 14 samples, with eight coefficient pairs.
extern const int16_t FORGE_DSP_COEFS[16];
ForgeBytes forge_dsp_adpcm_encode(const std::vector<int16_t>& pcm, const int16_t* coefs = FORGE_DSP_COEFS);

// Test signals.
std::vector<int16_t> forge_tone(size_t count, double period_samples, double amplitude, unsigned seed = 0);

// --- Sound banks ------------------------------------------------------------------------

struct ForgeSoundRow {
  std::string name;
  float range_scale;
  uint32_t flags;  // bit 0 positional, bit 1 velocity tracking
  uint16_t program;
  uint8_t volume_group;
  uint8_t voice_limit;
};

struct ForgeSample {
  ForgeBytes adpcm;   // PS frames (little-endian bank) or DSP frames (big-endian bank)
  uint32_t rate;
  int loop;           // loop flag of the row
  int none;           // row marks no data (offset 0xFFFFFFFF)
  int64_t length_override;  // PS: byte length written instead of the data size (-1 = none)
  int64_t count_override;   // DSP: nibble count written instead of the real one (-1 = none)
};

struct ForgeSoundBank {
  int big_endian;
  std::vector<ForgeSoundRow> sounds;
  std::vector<ForgeBytes> programs;   // each a run of 8-byte instructions; empty = negative offset
  std::vector<ForgeSample> samples;   // sample index i + 1 (row 0 is written unused)
  int16_t coefs[16];                  // DSP coefficients of every big-endian row
  int32_t name_count_delta;           // added to the stored name count (malformed banks)
};

ForgeSoundBank forge_sound_bank_new(int big_endian);
ForgeSample forge_sample_ps(const std::vector<int16_t>& pcm, uint32_t rate, int loop = 0, int loop_frame = -1);
ForgeSample forge_sample_dsp(const std::vector<int16_t>& pcm, uint32_t rate, int loop = 0);
// Writes the ".uber" table file and the ".samp" sample file.
void forge_sound_bank_write(const ForgeSoundBank& bank, ForgeBytes* uber, ForgeBytes* samp);
// The sample data's sound bank "Gorvath.uber" / "Gorvath.samp": one positional roar
// ("SampleRoar") and one beep ("SampleBeep"), the bosses' voices on the roar, and a positional
// hum that loops until it is stopped (FORGE_SAMPLE_HUM).
#define FORGE_SAMPLE_HUM "SampleHum"
void forge_sample_sound_bank(ForgeBytes* uber, ForgeBytes* samp);

// Byte offsets of the tables in a written ".uber" (for tests that damage them).
struct ForgeUberLayout {
  uint32_t sounds, programs, samples, names;
};
ForgeUberLayout forge_uber_layout(const ForgeBytes& uber, int big_endian);

// Program instructions: opcode, 8-bit A and the 16-bit X, Y, Z (written big-endian).
void forge_op(ForgeBytes* program, uint8_t op, uint8_t a = 0, uint16_t x = 0, uint16_t y = 0, uint16_t z = 0);
void forge_op_play(ForgeBytes* program, uint16_t sample_index);
// Wait: on release, on the sample's end, and/or a time in ms (0xFFFF = none).
void forge_op_wait(ForgeBytes* program, int on_release, int on_sample_end, int timed, uint16_t ms);
void forge_op_round_robin(ForgeBytes* program, const int8_t targets[6], uint8_t cursor);

// --- Music streams ----------------------------------------------------------------------

// A ".mic" stream: per channel PCM (equal lengths), split into blocks of `interleave` bytes
// per channel (the last block padded with silent frames).
ForgeBytes forge_mic_stream(const std::vector<std::vector<int16_t>>& channels, uint32_t rate,
                            uint32_t interleave, uint32_t header_size = 64);

// --- Reference containers for ffmpeg ----------------------------------------------------

ForgeBytes forge_vag_file(const ForgeBytes& ps_frames, uint32_t rate);
ForgeBytes forge_genh_dsp_file(const ForgeBytes& dsp_frames, uint32_t rate, uint32_t samples,
                               const int16_t* coefs = FORGE_DSP_COEFS);

// --- An in-memory file source -----------------------------------------------------------

struct ForgeSoundFiles {
  std::map<std::string, ForgeBytes> main;   // archive files by name
  std::map<std::string, ForgeBytes> loose;  // extra loose files by name
  int reads = 0;
};
// A SoundFileSource over the map (names matched case-insensitively; buffers are copies).
SoundFileSource forge_sound_source(ForgeSoundFiles* files);
// Adds "<base>.uber" and "<base>.samp" of a bank.
void forge_sound_add_bank(ForgeSoundFiles* files, const char* base, const ForgeSoundBank& bank, int loose);
