// A block played (input: fuzz_play.h's header and edits): the sample city written by the forge
// with the input's edits of its property files (the flags, counts, names and numbers of its
// placed objects, street objects, units, AI rules and the rest, and keys and sets the sample
// lacks), set up as the running game sets up a block with every module (fuzz_play_run.h), then
// the frames the input asks for (300 by default) as the main loop's game frame runs them: the
// in-game menus' keys, the block change, the world step of one to four monsters, the camera
// view, the sound listener and update, the animation and the blows; every few frames the
// frame's draw lists and, in a run whose input asks for it, now and then the frame drawn into
// the offscreen GL target the tests use (so the renderer fills its caches from the block). A
// frame that finds the game ended (a time limit run out and its results answered, or the pause
// menu's quit) ends the run, as it ends a game without the front-end; the game's own teardown
// follows. The monsters, each player's chosen by the input, are computer monsters that walk,
// climb and punch (every player through the profile's self-running cheat, else the players
// after the first few), and the first few players, as many as the input says, play by the
// input's presses: they walk, jump, punch, grab, throw, eat and roar. With PLAY_OUT set a run
// ends with lines of its outcome. (step_fuzz.cpp plays the same inputs shorter with the world
// alone, many times as many a second.)
#include "app/frame_lists.h"
#include "fuzz/fuzz_play_run.h"
#include "render/overlay.h"

#include <cstdlib>

namespace {

// How often the draw lists are built (the monsters' skinning is a third of a run) and how
// often a frame is drawn: the first frame, and then every so many (a drawn frame costs as much
// as some sixty steps, and the renderer's caches are filled by the first).
const int PLAY_LISTS_EVERY = 4;
const int PLAY_DRAW_EVERY = 50;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  play_initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const PlayInput in = play_decode(data, size);
  PlayRun run;
  play_start(&run, in, in.draw);
  GameRecord* g = run.g;
  World* world = run.world;
  int step = 0, drawn = 0, lists_step = -1;
  for (; step < run.frames && world->exists; step++) {
    if (play_menus(&run, step)) break;
    const int stepped = play_world(&run, step);

    // The listener follows the camera; the voices advance, fall out of range or end.
    render_set_overlay_time(g->renderer, run.model_time);
    float right[3], forward[3], up[3];
    frame_view_basis(&g->free_camera, right, forward, up);
    const float listener[3] = {g->free_camera.x, g->free_camera.y, g->free_camera.z};
    const float basis[9] = {right[0], right[1], right[2], forward[0], forward[1], forward[2], up[0], up[1], up[2]};
    snd_set_listener(listener, basis);
    snd_update(run.dt);

    play_animate(&run, stepped);

    // The frame's draw lists every few frames (as the autoplay harness builds them only for
    // the frames it draws), the shadows fading by the frames since the last; now and then the
    // frame drawn.
    const int draw = g->renderer && step % PLAY_DRAW_EVERY == 0;
    if (draw || step % PLAY_LISTS_EVERY == 0) {
      FrameListsInput lists;
      lists.fade_step = run.dt * (float)(step - lists_step);
      lists.trace = 0;
      lists.view = &g->free_camera;
      lists.width = PLAY_WIDTH;
      lists.height = PLAY_HEIGHT;
      frame_lists_build(g, &lists);
      lists_step = step;
    }
    if (draw) {
      const int frame_size[2] = {PLAY_WIDTH, PLAY_HEIGHT};
      render_draw_frame(g->renderer, frame_size, &g->free_camera, run.model_time, g->fog_flag);
      drawn++;
    }
  }
  if (std::getenv("PLAY_OUT")) play_print_outcome(&run, step, drawn);
  play_finish(&run);
  return 0;
}
