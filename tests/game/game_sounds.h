// The standard test sound bank loaded for a game test on the fake audio platform (so that sounds
// played on objects are real instances), and the instance that a handle names.
#pragma once
#include "tests/audio/audio_test_util.h"

#include <gtest/gtest.h>

struct GameSoundBanks {
  ForgeSoundFiles files;
  void load() {
    platform_audio_fake_install();
    snd_banks_unload();
    forge_sound_add_bank(&files, "Gorvath", standard_bank(), 0);
    SoundFileSource src = forge_sound_source(&files);
    ASSERT_GT(snd_banks_load_from(&src), 0);
  }
  void unload() {
    snd_banks_unload();
    snd_banks_load_from(nullptr);  // forget this test's file source: later tests play music
    platform_audio_fake_uninstall();
  }
  static const SoundInstance* instance(SoundHandle h) {
    for (int i = 0; i < SND_MAX_INSTANCES; i++)
      if (snd_state()->instances[i].handle == h) return &snd_state()->instances[i];
    return nullptr;
  }
};
