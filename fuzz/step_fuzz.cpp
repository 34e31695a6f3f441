// A block stepped (input: fuzz_play.h's header and edits, as the playing target's): the sample
// city with the input's edits set up as the running game sets up a block (fuzz_play_run.h),
// then a fifth of the frames the input asks the playing target for, with the world alone: the
// in-game menus' keys, the block change, the world step of one to four monsters, the animation
// and the blows. No sound is mixed, no draw list built and no frame drawn, so that it plays
// many times as many inputs a second as the playing target: the numbers of the data reach the
// world's own code the more often. The game's own teardown follows. With PLAY_OUT set a run
// ends with lines of its outcome.
#include "fuzz/fuzz_play_run.h"

#include <cstdlib>

namespace {

// A run plays this share of the frames the input asks the playing target for (60 by default,
// at most 240): the numbers of the data meet the world's code in a block's first seconds, and
// a short run leaves the time for many more inputs.
const int STEP_SHARE = 5;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  play_initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const PlayInput in = play_decode(data, size);
  PlayRun run;
  play_start(&run, in, 0);
  run.frames /= STEP_SHARE;
  int step = 0;
  for (; step < run.frames && run.world->exists; step++) {
    if (play_menus(&run, step)) break;
    play_animate(&run, play_world(&run, step));
  }
  if (std::getenv("PLAY_OUT")) play_print_outcome(&run, step, 0);
  play_finish(&run);
  return 0;
}
