// The sample data set that the run command plays opens with every reader that exists, and is
// the same bytes on every machine.
#include "audio/sound_bank.h"
#include "data/archive.h"
#include "data/bundle.h"
#include "render/fx/effect_library.h"
#include "tests/app/dev_run.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Written on one processor and on all this machine gives the test (the movie encoder's threads
// follow the processors a program may run on), the sample's GORVATH.VOL is the same bytes.
TEST(SampleData, IsTheSameBytesWhateverTheNumberOfProcessors) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "a single processor";
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; c++)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  ForgeTempDir dir("sampletwice");
  const std::string tool = std::string(WRECKHOLD_BUILD_DIR) + "/tools/make_sample";
  auto make = [&](const cpu_set_t& cpus, const std::string& out) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      if (sched_setaffinity(0, sizeof cpus, &cpus) != 0) _exit(126);
      execl(tool.c_str(), tool.c_str(), out.c_str(), (char*)nullptr);
      _exit(127);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return status;
  };
  ASSERT_EQ(make(one, dir / "one"), 0);
  ASSERT_EQ(make(all, dir / "all"), 0);
  ForgeBytes on_one, on_all;
  ASSERT_EQ(forge_read_file(dir / "one/GORVATH.VOL", &on_one), 0);
  ASSERT_EQ(forge_read_file(dir / "all/GORVATH.VOL", &on_all), 0);
  EXPECT_EQ(on_one.size(), on_all.size());
  EXPECT_TRUE(on_one == on_all);
}
