// The banks and music streams read from a game-data archive with extra loose files.
#include "data/archive.h"
#include "tests/audio/audio_test_util.h"
#include "tests/forge/forge_archive.h"

// Writes one bank and a music stream into an archive and a second, big-endian bank beside it as
// loose files, then loads, plays and mixes from both. The loose files share the archive bank's
// base name, yet must add a bank, not replace the first.
TEST_F(AudioTest, BanksAndMusicLoadFromTheArchive) {
  const std::string dir = forge_temp_dir("audio_archive");
  ForgeSoundBank game = standard_bank();
  ForgeSoundBank wii = forge_sound_bank_new(1);
  wii.samples.push_back(forge_sample_dsp(forge_tone(140, 20, 8000), 32000));
  wii.programs.push_back(program_play_once(1));
  wii.sounds.push_back(sound_row("WiiRoar", 0));
  ForgeBytes uber, samp, wii_uber, wii_samp;
  forge_sound_bank_write(game, &uber, &samp);
  forge_sound_bank_write(wii, &wii_uber, &wii_samp);
  ForgeBytes archive_bytes = forge_archive({{"Gorvath.uber", uber},
                                            {"Gorvath.samp", samp},
                                            {"Ferrin.mic", forge_mic_stream({forge_tone(280, 30, 9000)}, 48000, 64)}});
  ASSERT_EQ(forge_write_file(dir + "/GORVATH.VOL", archive_bytes.data(), archive_bytes.size()), 0);
  ASSERT_EQ(forge_write_file(dir + "/GORVATH.UBER", wii_uber.data(), wii_uber.size()), 0);
  ASSERT_EQ(forge_write_file(dir + "/GORVATH.SAMP", wii_samp.data(), wii_samp.size()), 0);

  Archive archive{};
  ASSERT_EQ(archive_open(&archive, (dir + "/GORVATH.VOL").c_str()), 0);
  // Without extra files only the archive's bank loads.
  EXPECT_EQ(snd_banks_load(&archive), (int)game.sounds.size());
  uint32_t capacity = 0;
  archive_add_container_member(&archive, &capacity, dir.c_str(), "GORVATH.UBER", (uint32_t)wii_uber.size(), 0, '/');
  archive_add_container_member(&archive, &capacity, dir.c_str(), "GORVATH.SAMP", (uint32_t)wii_samp.size(), 0, '/');
  ASSERT_EQ(archive.loose_count, 2u);
  // Loading again gives the total over both banks; the loose one adds its single sound.
  EXPECT_EQ(snd_banks_load(&archive), (int)game.sounds.size() + 1);
  ASSERT_EQ(st()->bank_count, 2);
  EXPECT_TRUE(st()->banks[1].big_endian);

  // This name exists only in the second bank, so the lookup has to go past the first.
  ASSERT_NE(snd_play("WiiRoar", nullptr, 1.0f), 0);
  ASSERT_EQ(mus_play("Ferrin", 0, 0), 0);
  snd_update(0.01f);
  int16_t out[2 * 256];
  snd_render_capture(out, 256);
  int loud = 0;
  // Counts non-zero values among 512, which is 256 frames of two channels.
  for (int16_t s : out) loud += s != 0;
  EXPECT_GT(loud, 200);
  snd_banks_unload();
  archive_close(&archive);
  // A null archive is refused with -1, unlike a load that returns a sound count.
  EXPECT_EQ(snd_banks_load(nullptr), -1);
  forge_remove_tree(dir);
}
