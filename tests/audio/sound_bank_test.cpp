/*
 * Builds small sound banks in memory, damages some of them, loads them through the fixture and
 * checks which banks, names and decoded samples come out. A bank is a ".uber" part with tables and
 * a ".samp" part with sample data; it goes into `files`, either as an archive entry (last argument
 * 0) or as a loose file (1), and has to be there before load() runs. Load results count sounds,
 * not banks, and are -1 when no bank is left. Little-endian banks with PS ADPCM belong in the
 * archive, big-endian ones with DSP ADPCM among the loose files.
 */
#include <cstring>
#include <vector>

#include "audio/adpcm.h"
#include "data/byte_reader.h"
#include "tests/audio/audio_test_util.h"

namespace {

// Two sounds share one program and one sample of 168 tone samples, so a bank that loads adds
// exactly 2 to the sound count. The byte order also picks the codec.
ForgeSoundBank small_bank(int big_endian, const char* first_name = "Roar") {
  ForgeSoundBank b = forge_sound_bank_new(big_endian);
  std::vector<int16_t> pcm = forge_tone(28 * 6, 40, 9000, 3);
  b.samples.push_back(big_endian ? forge_sample_dsp(pcm, 22050) : forge_sample_ps(pcm, 22050));
  b.programs.push_back(program_play_once(1));
  b.sounds.push_back(sound_row(first_name, 0));
  // 70 is the volume group, deliberately above the highest group, 63, to exercise the fallback to
  // group 0.
  b.sounds.push_back(sound_row("Crash", 0, 0, 70));
  return b;
}

}  // namespace

TEST_F(AudioTest, BanksLoadInSlotOrderWithTheirByteOrders) {
  forge_sound_add_bank(&files, "Gorvath", small_bank(0), 0);
  forge_sound_add_bank(&files, "GShell", small_bank(0, "Click"), 0);
  forge_sound_add_bank(&files, "Gorvath", small_bank(1, "WiiOnly"), 1);
  forge_sound_add_bank(&files, "GShell", small_bank(1, "Roar"), 1);
  // Four banks of two sounds. Archive banks come first, so the global sound indices run 0-1
  // Gorvath, 2-3 GShell, 4-5 loose Gorvath, 6-7 loose GShell, and 8 is the first index past the
  // end.
  EXPECT_EQ(load(), 8);
  ASSERT_EQ(st()->bank_count, 4);
  EXPECT_EQ(st()->banks[2].big_endian, 1);
  EXPECT_STREQ(snd_sound_name(0), "Roar");
  EXPECT_STREQ(snd_sound_name(2), "Click");
  EXPECT_STREQ(snd_sound_name(4), "WiiOnly");
  EXPECT_EQ(snd_sound_name(8), nullptr);
  EXPECT_EQ(snd_sound_name(-1), nullptr);
  // The first bank with the name wins; names compare case-insensitively.
  int bank = -1;
  SoundEntry row;
  // "Roar" is in banks 0 and 3, which makes this lookup prove the search order as well as the case
  // folding.
  ASSERT_EQ(snd_find_sound("rOAR", &bank, &row), 0);
  EXPECT_EQ(bank, 0);
  ASSERT_EQ(snd_find_sound("wiionly", &bank, &row), 0);
  EXPECT_EQ(bank, 2);
  // A volume group of 64 or more plays in group 0.
  ASSERT_EQ(snd_find_sound("Crash", &bank, &row), 0);
  EXPECT_EQ(row.volume_group, 0);
  EXPECT_EQ(row.range_scale, 1.0f);
  EXPECT_TRUE(st()->sound_on);
}

TEST_F(AudioTest, BanksOfTheWrongByteOrderAreDroppedAndTheNextMovesUp) {
  forge_sound_add_bank(&files, "Gorvath", small_bank(1), 0);          // big-endian in the archive
  forge_sound_add_bank(&files, "GShell", small_bank(0, "Click"), 0);  // fine: becomes bank 0
  forge_sound_add_bank(&files, "Gorvath", small_bank(0), 1);          // little-endian among loose files
  EXPECT_EQ(load(), 2);
  ASSERT_EQ(st()->bank_count, 1);
  EXPECT_STREQ(snd_sound_name(0), "Click");
  // A play of a name from a dropped bank gives handle 0, the value for "nothing started".
  EXPECT_EQ(snd_play("Roar", nullptr, 1.0f), 0);
  EXPECT_NE(snd_play("Click", nullptr, 1.0f), 0);
}

// Unloading frees the decoded samples: a mix afterwards reads none of them and is silent.
TEST_F(AudioTest, UnloadStopsTheVoicesOfTheFreedBanks) {
  forge_sound_add_bank(&files, "Gorvath", standard_bank(), 0);
  ASSERT_GT(load(), 0);
  SoundHandle h = snd_play("Drone", nullptr, 1.0f);
  // The voice reaches the mixer in an update, so without this one there would be no active mixer
  // voice for the unload to stop.
  snd_update(0.01f);
  // The index is taken while the voice still runs: the unload sets the voice's id to -1, and the
  // checks after it need the slot that was used.
  int v = voice_index_of(h);
  ASSERT_GE(v, 0);
  ASSERT_EQ(st()->mixer[v].active, 1);
  snd_banks_unload();
  EXPECT_EQ(st()->mixer[v].active, 0);
  EXPECT_EQ(st()->voices[v].id, -1);
  // Filled with 1, not 0, so that the zeros checked below must have been written by the render.
  std::vector<int16_t> out(2 * 800, 1);
  snd_render_capture(out.data(), 800);
  for (int16_t x : out) ASSERT_EQ(x, 0);
  EXPECT_EQ(snd_is_playing(h), 0);
}

TEST_F(AudioTest, NoBankMeansNoSound) {
  EXPECT_EQ(load(), -1);
  EXPECT_FALSE(st()->sound_on);
  EXPECT_EQ(snd_sound_count(), 0);
  EXPECT_EQ(snd_play("Roar", nullptr, 1.0f), 0);
  EXPECT_EQ(snd_track_start("Roar", 0), -1);
  // Loose files are only read when the source has some.
  EXPECT_EQ(files.reads, 4);
}

// Damaged banks, each in both byte orders: every one is dropped, none is read out of bounds.
TEST_F(AudioTest, MalformedBanksAreDropped) {
  struct Damage {
    const char* what;
    // Edits the finished ".uber" bytes in place. `be` is the byte order to write values in, and
    // the captureless lambdas below convert to this plain function pointer.
    void (*apply)(ForgeBytes* uber, int be);
  };
  // Each row breaks one thing. The cut to 31 bytes goes through the last header word, at offset
  // 28. For the sound count, 12 x 0x15555556 is 2^32 + 8, so a 32-bit size would come out as 24
  // and seem to fit; the size check has to be made without that wrap.
  static const Damage cases[] = {
      {"short file", [](ForgeBytes* u, int) { u->resize(31); }},
      {"wrong magic", [](ForgeBytes* u, int) { (*u)[0] ^= 0xFF; }},
      {"sound table beyond the end",
       [](ForgeBytes* u, int be) { forge_set_u32(u, 8, (uint32_t)u->size() - 8, be); }},
      {"name table offset wraps",
       [](ForgeBytes* u, int be) { forge_set_u32(u, 28, 0xFFFFFFF8u, be); }},
      // 16 + 12 x N wraps to a small number in 32 bits.
      {"sound count wraps",
       [](ForgeBytes* u, int be) { forge_set_u32(u, forge_uber_layout(*u, be).sounds + 8, 0x15555556u, be); }},
      {"program count wraps",
       [](ForgeBytes* u, int be) { forge_set_u32(u, forge_uber_layout(*u, be).programs + 8, 0x40000000u, be); }},
      {"sample count wraps",
       [](ForgeBytes* u, int be) { forge_set_u32(u, forge_uber_layout(*u, be).samples + 12, 0x10000000u, be); }},
      {"name count differs",
       [](ForgeBytes* u, int be) {
         // The count's low byte is second in big-endian order and first in little-endian, so this
         // adds one to the name count while the sound count stays as it was.
         uint32_t a = forge_uber_layout(*u, be).names;
         if (be) (*u)[a + 1] += 1; else (*u)[a] += 1;
       }},
  };
  for (int be = 0; be <= 1; be++) {
    for (const Damage& d : cases) {
      SCOPED_TRACE(std::string(d.what) + (be ? " (big-endian)" : ""));
      // Start from an empty source, or the bank of the previous case or byte order would still be
      // there to load.
      files = ForgeSoundFiles();
      // `be` is passed twice to put the bank where its byte order is accepted; otherwise it would
      // be dropped for its order and the damage would go untested.
      forge_sound_add_bank(&files, "Gorvath", small_bank(be), be);
      d.apply(be ? &files.loose["Gorvath.uber"] : &files.main["Gorvath.uber"], be);
      EXPECT_EQ(load(), -1);
      EXPECT_EQ(st()->bank_count, 0);
    }
  }
}

TEST_F(AudioTest, NameOffsetsAtTheEndOrUnterminatedGiveEmptyNames) {
  ForgeSoundBank b = small_bank(0);
  ForgeBytes uber, samp;
  forge_sound_bank_write(b, &uber, &samp);
  // The name table starts with its count, and the offsets follow from byte 4, four bytes each,
  // counted from the start of the file.
  const uint32_t a = forge_uber_layout(uber, 0).names;
  forge_set_u32(&uber, a + 4, (uint32_t)uber.size(), 0);  // at the end of the file
  // The second name runs to the very end without its terminator.
  forge_set_u32(&uber, a + 8, (uint32_t)uber.size() - 2, 0);
  uber[uber.size() - 1] = 'x';
  uber[uber.size() - 2] = 'y';
  files.main["Gorvath.uber"] = uber;
  files.main["Gorvath.samp"] = samp;
  // Bad name offsets cost the names, not the bank: both sounds still count.
  ASSERT_EQ(load(), 2);
  EXPECT_STREQ(snd_sound_name(0), "");
  EXPECT_STREQ(snd_sound_name(1), "");
}

TEST_F(AudioTest, PsSamplesDecodeToTheEncodedSignal) {
  ForgeSoundBank b = forge_sound_bank_new(0);
  // 280 samples make 10 frames of 28 samples, 16 bytes each. Sample numbers start at 1, so the
  // numbers at the line ends are the ones passed to snd_sample_info.
  std::vector<int16_t> pcm = forge_tone(28 * 10, 33, 12000, 7);
  b.samples.push_back(forge_sample_ps(pcm, 32000));                    // 1: plain
  ForgeSample early = forge_sample_ps(pcm, 32000);
  // Byte 1 of a frame holds its flags. The flagged frame itself is still decoded, which gives 3 x
  // 28 = 84 samples below.
  early.adpcm[2 * 16 + 1] |= 1;                                         // 2: end flag in frame 3
  b.samples.push_back(early);
  ForgeSample tiny = forge_sample_ps(pcm, 32000);
  tiny.length_override = 15;                                            // 3: under one frame
  b.samples.push_back(tiny);
  b.samples.push_back(forge_sample_ps(pcm, 32000, 1, 4));               // 4: loops from frame 4
  b.samples.push_back(forge_sample_ps(pcm, 32000, 1, -1));              // 5: loops from 0
  ForgeSample none = forge_sample_ps(pcm, 32000);
  none.none = 1;                                                        // 6: no data
  b.samples.push_back(none);
  ForgeSample over = forge_sample_ps(pcm, 32000);
  over.length_override = 0x7FFFFFF0;                                    // 7: longer than ".samp"
  b.samples.push_back(over);
  b.programs.push_back(program_play_once(1));
  b.sounds.push_back(sound_row("A", 0));
  forge_sound_add_bank(&files, "Gorvath", b, 0);
  ASSERT_EQ(load(), 1);

  const int16_t* data = nullptr;
  int length = 0, rate = 0, loop = 0;
  ASSERT_EQ(snd_sample_info(0, 1, &data, &length, &rate, &loop), 0);
  // The model decodes the same frames separately, so the comparison below is exact; the tone
  // itself can only be matched loosely, because the encoding loses detail.
  std::vector<int16_t> model = forge_ps_adpcm_model(b.samples[0].adpcm);
  ASSERT_EQ(length, 280);
  EXPECT_EQ(rate, 32000);
  EXPECT_EQ(loop, -1);
  EXPECT_EQ(std::vector<int16_t>(data, data + length), model);
  double err = 0;
  for (int i = 0; i < length; i++) err += std::abs(data[i] - pcm[i]);
  EXPECT_LT(err / length, 400);  // the encoder is faithful enough to hear the tone

  ASSERT_EQ(snd_sample_info(0, 2, &data, &length, &rate, &loop), 0);
  EXPECT_EQ(length, 84);
  // 15 bytes hold no whole 16-byte frame. That is a valid sample of length 0, unlike samples 6 and
  // 7, which fail.
  ASSERT_EQ(snd_sample_info(0, 3, &data, &length, &rate, &loop), 0);
  EXPECT_EQ(length, 0);
  ASSERT_EQ(snd_sample_info(0, 4, &data, &length, &rate, &loop), 0);
  EXPECT_EQ(loop, 4 * 28);
  ASSERT_EQ(snd_sample_info(0, 5, &data, &length, &rate, &loop), 0);
  EXPECT_EQ(loop, 0);
  EXPECT_EQ(snd_sample_info(0, 6, &data, &length, &rate, &loop), -1);
  EXPECT_EQ(snd_sample_info(0, 7, &data, &length, &rate, &loop), -1);
  // A failed sample is remembered and not retried.
  EXPECT_TRUE(st()->banks[0].cache[7].attempted);
  // Sample 0 is below the first number, 8 is above the last, and bank 1 is not loaded.
  EXPECT_EQ(snd_sample_info(0, 0, &data, &length, &rate, &loop), -1);
  EXPECT_EQ(snd_sample_info(0, 8, &data, &length, &rate, &loop), -1);
  EXPECT_EQ(snd_sample_info(1, 1, &data, &length, &rate, &loop), -1);
}

TEST(Adpcm, PsHeaderOutOfRangeUsesFilterZeroAndShiftNine) {
  // The header's high half is the filter and its low half the shift. In byte 2 the low nibble
  // comes first: 1 << 12 is 4096, then 2 << 12 is 8192. The non-zero histories would show up in
  // the output if filter 5 were not replaced by 0.
  uint8_t frame[16] = {0x5D, 0, 0x21};  // filter 5 -> 0, shift 13 -> 9; nibbles 1, 2
  int16_t out[28];
  int32_t h1 = 1000, h2 = 1000;
  adpcm_ps_decode_frame(frame, out, &h1, &h2);
  EXPECT_EQ(out[0], 4096 >> 9);
  EXPECT_EQ(out[1], 8192 >> 9);
  // Filter 4 with shift 0 and a large history clamps.
  uint8_t loud[16] = {0x40, 0, 0x77};
  // Set again because the decode above wrote its own history back. Filter 4 weighs the two by
  // 122/64 and -60/64, so the opposite signs add up: 28672 + 57187 + 28125 is far above 32767.
  h1 = 30000;
  h2 = -30000;
  adpcm_ps_decode_frame(loud, out, &h1, &h2);
  EXPECT_EQ(out[0], 32767);
}

TEST_F(AudioTest, DspSamplesDecodeAndHugeCountsAreRefused) {
  ForgeSoundBank b = forge_sound_bank_new(1);
  std::vector<int16_t> pcm = forge_tone(14 * 20, 50, 10000, 5);
  b.samples.push_back(forge_sample_dsp(pcm, 32000, 1));  // 1
  ForgeSample huge = forge_sample_dsp(pcm, 32000);
  // DSP counts are in nibbles, 16 to an 8-byte frame of 14 samples. The 20 frames here are 320
  // nibbles, and the third sample asks for 336.
  huge.count_override = 0xFFFFFFF0u;                       // 2: start + count wraps in 32 bits
  b.samples.push_back(huge);
  ForgeSample over = forge_sample_dsp(pcm, 32000);
  over.count_override = 20 * 16 + 16;                      // 3: one frame past ".samp"
  b.samples.push_back(over);
  b.programs.push_back(program_play_once(1));
  b.sounds.push_back(sound_row("A", 0));
  // Added as a loose file, since a big-endian bank in the archive would be dropped.
  forge_sound_add_bank(&files, "Gorvath", b, 1);
  ASSERT_EQ(load(), 1);
  const int16_t* data = nullptr;
  int length = 0, rate = 0, loop = 0;
  ASSERT_EQ(snd_sample_info(0, 1, &data, &length, &rate, &loop), 0);
  EXPECT_EQ(length, 280);
  EXPECT_EQ(rate, 32000);
  EXPECT_EQ(loop, 0);
  double err = 0;
  for (int i = 0; i < length; i++) err += std::abs(data[i] - pcm[i]);
  // The mean error allowed is 4 % of the tone's 10000 amplitude.
  EXPECT_LT(err / length, 400);
  EXPECT_EQ(snd_sample_info(0, 2, &data, &length, &rate, &loop), -1);
  EXPECT_EQ(snd_sample_info(0, 3, &data, &length, &rate, &loop), -1);
}
