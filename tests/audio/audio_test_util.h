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
