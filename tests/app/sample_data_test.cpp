// The sample data set that the run command plays opens with every reader that exists.
#include "audio/sound_bank.h"
#include "data/archive.h"
#include "data/bundle.h"
#include "render/fx/effect_library.h"
#include "tests/app/dev_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(SampleData, OpensWithItsEffectsAndSounds) {
  const std::string vol = k_sample;
  Archive archive{};
  ASSERT_EQ(archive_open(&archive, vol.c_str()), 0);

  uint32_t size = 0;
  uint8_t* buffer = archive_read(&archive, "fx.bdp", &size);
  ASSERT_NE(buffer, nullptr);
  Bundle fx{};
  ASSERT_EQ(bundle_open(&fx, buffer, size), 0);
  const Bundle* banks[1] = {&fx};
  EffectLibrary* lib = fxlib_load(vol.c_str(), banks, 1);
  ASSERT_NE(lib, nullptr);
  EXPECT_GE(fxlib_def_count(lib), 3);
  fxlib_free(lib);
  bundle_close(&fx);

  EXPECT_GT(snd_banks_load(&archive), 0);
  // Sound off again, with no pointer left to the archive that closes below.
  snd_banks_load(nullptr);
  archive_close(&archive);
}
