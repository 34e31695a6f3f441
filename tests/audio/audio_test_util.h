// Shared set-up of the audio tests: banks written by the forge, loaded through an
// in-memory file source, and the fake waveform sink.
#pragma once
#include <gtest/gtest.h>

#include "app/platform/platform_audio_fake.h"
#include "audio/mixer.h"
#include "audio/music.h"
#include "audio/sound_program.h"
#include "audio/sound_state.h"
#include "audio/voices.h"
#include "tests/forge/forge_sound.h"

inline ForgeSoundRow sound_row(const char* name, uint16_t program, uint32_t flags = 0, uint8_t group = 1,
                               uint8_t limit = 8, float range_scale = 1.0f) {
  return ForgeSoundRow{name, range_scale, flags, program, group, limit};
}

// A program that plays one sample and ends when it stops.
inline ForgeBytes program_play_once(uint16_t sample) {
  ForgeBytes p;
  forge_op_play(&p, sample);
  forge_op_wait(&p, 0, 1, 0, 0xFFFF);
  forge_op(&p, SND_OP_END);
  return p;
}

// A program that loops one sample until released.
inline ForgeBytes program_play_loop(uint16_t sample) {
  ForgeBytes p;
  forge_op_play(&p, sample);
  forge_op(&p, SND_OP_LOOP, 1, 0, 0, 0xFFFF);
  forge_op(&p, SND_OP_END);
  return p;
}

// Each test starts from unloaded sound and the fake sink; banks are loaded by the test.
class AudioTest : public ::testing::Test {
 protected:
  ForgeSoundFiles files;
  FakeAudio* sink = nullptr;
  void SetUp() override {
    sink = platform_audio_fake_install();
    snd_banks_unload();
  }
  void TearDown() override {
    snd_banks_unload();
    platform_audio_fake_uninstall();
  }
  int load() {
    SoundFileSource src = forge_sound_source(&files);
    return snd_banks_load_from(&src);
  }
  SoundState* st() { return snd_state(); }
};

// Sounds of the standard test bank (program index in brackets):
// "Hum" [0] positional loop until released, "Beep" [1] one-shot, "Drone" [0] non-positional
// loop, "Solo" [2] one-shot with voice limit 0, "Zoom" [0] positional with velocity tracking,
// "Wait" [3] plays a loop, waits for release, then ends; it starts a child "Hum" program.
// Sample 1 loops (112 samples at 48 kHz), sample 2 is a one-shot of 56 samples.
inline ForgeSoundBank standard_bank() {
  ForgeSoundBank b = forge_sound_bank_new(0);
  b.samples.push_back(forge_sample_ps(forge_tone(112, 28, 8000), 48000, 1, -1));
  b.samples.push_back(forge_sample_ps(forge_tone(56, 14, 8000), 48000));
  b.programs.push_back(program_play_loop(1));
  b.programs.push_back(program_play_once(2));
  ForgeBytes solo = program_play_once(2);
  b.programs.push_back(solo);
  ForgeBytes wait;
  forge_op(&wait, SND_OP_CHILD, 0, 0, 0);
  forge_op_play(&wait, 1);
  forge_op_wait(&wait, 1, 0, 0, 0xFFFF);
  forge_op(&wait, SND_OP_STOP_SAMPLE);
  forge_op_wait(&wait, 0, 0, 1, 0xFFFF);  // never: Z unset
  b.programs.push_back(wait);
  b.sounds.push_back(sound_row("Hum", 0, SND_FLAG_POSITIONAL, 1, 255));
  b.sounds.push_back(sound_row("Beep", 1, 0, 1, 255));
  b.sounds.push_back(sound_row("Drone", 0, 0, 2, 255));
  b.sounds.push_back(sound_row("Solo", 2, 0, 1, 0));
  b.sounds.push_back(sound_row("Zoom", 0, SND_FLAG_POSITIONAL | SND_FLAG_VELOCITY, 1, 255));
  b.sounds.push_back(sound_row("Wait", 3, 0, 1, 255));
  return b;
}

inline int running_voices() {
  int n = 0;
  for (int v = 0; v < SND_MAX_VOICES; v++) n += snd_state()->voices[v].id != -1;
  return n;
}

inline int voice_index_of(SoundHandle h) {
  for (int i = 0; i < SND_MAX_INSTANCES; i++)
    if (snd_state()->instances[i].handle == h) return snd_voice_find(snd_state()->instances[i].voice_id);
  return -1;
}
