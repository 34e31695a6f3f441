#include "app/replay.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/game_record.h"
#include "app/move_log_reader.h"
#include "app/scripted_input.h"
#include "common/rng.h"
#include "monster/move_log.h"
#include "render/fx/effect_manager.h"

#define REPLAY_FIRST_CHANNEL 4
#define REPLAY_LAST_CHANNEL 21

void replay_take_frame(MonsterSlot* slots, int players, MonsterSlot* selected, const ReplayFrame* frame,
                       uint32_t previous_btn) {
  for (int i = 0; i < players; i++)
    if (slots[i].control_kind != CONTROL_COMPUTER) std::memset(&slots[i].input, 0, sizeof slots[i].input);
  PlayerInput* in = &selected->input;
  for (int k = REPLAY_FIRST_CHANNEL; k <= REPLAY_LAST_CHANNEL; k++) {
    const uint8_t now = (frame->btn >> k) & 1u, before = (previous_btn >> k) & 1u;
    in->held[k] = now;
    in->pressed[k] = now && !before;
  }
  in->left_x = frame->lx;
  in->left_y = frame->ly;
  if (frame->dt > 0.0f) sim_set_step_time(frame->dt);
}

void replay_play(GameRecord* g, MonsterSlot* selected, const char* path, float aspect) {
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    // The line adds the system's reason. The script goes on, but the run fails: it did not
    // replay what it was asked to.
    std::fprintf(stderr, "replay: cannot read %s: %s\n", path, std::strerror(errno));
    g->script_failed = 1;
    return;
  }
  MoveLogState* log = move_log();
  char line[REPLAY_LINE_SIZE];
  uint32_t previous = 0;
  int too_long = 0;
  bool players_told = false, bad_told = false;
  int steps = 0;
  char last_kind = 0;  // the first character of the last line that held any
  while (!g->end_of_game && mlog_read_line(f, line, sizeof line, &too_long)) {
    if (line[0]) last_kind = line[0];
    ReplayFrame frame;
    const int kind = replay_parse_frame(line, &frame);
    if (kind == REPLAY_LINE_BAD && !bad_told) {
      std::fprintf(stderr, "replay: %s has frames with a step or values out of bounds; they are skipped\n", path);
      bad_told = true;
    }
    if (kind != REPLAY_LINE_FRAME) continue;

    int players = g->play.world.player_count < 0 ? 0 : g->play.world.player_count;
    if (players > GAME_MAX_PLAYERS) players = GAME_MAX_PLAYERS;
    replay_take_frame(g->play.slots, players, selected, &frame, previous);
    if (frame.has_frm) {
      const float recorded[6] = {frame.frm[0], frame.frm[1], 0.0f, frame.frm[2], frame.frm[3], 0.0f};
      std::memcpy(log->recorded_frame, recorded, sizeof recorded);
      log->replay = 1;
    }
    if (frame.has_np && frame.np != g->play.world.player_count && !players_told) {
      std::fprintf(stderr, "replay: the game had %d players, here %d (--players)\n", frame.np, g->play.world.player_count);
      players_told = true;
    }
    script_world_step(g, frame.dt, aspect);
    previous = frame.btn;
    steps++;
  }
  log->replay = 0;
  if (std::ferror(f)) {
    std::fprintf(stderr, "replay: cannot read %s: %s\n", path, std::strerror(errno ? errno : EIO));
    g->script_failed = 1;
  } else {
    replay_tell_outcome(f, path, steps, last_kind, g->end_of_game != 0);
  }
  // A log without a step replayed nothing: the run did not do what it was asked.
  if (steps == 0) g->script_failed = 1;
  std::fclose(f);
}

namespace {

void set_step_time(GameRecord* g, float step) {
  sim_set_step_time(step);
  if (g->play.world.effect_manager) fx_set_timestep(g->play.world.effect_manager, step);
}

}  // namespace

void replay_tell_outcome(FILE* f, const char* path, int steps, char last_kind, bool game_ended) {
  if (steps == 0) {
    std::printf("replay: %s holds no step (no F line of a move log): nothing replayed\n", path);
    return;
  }
  if (game_ended) {
    const bool more = std::fgetc(f) != EOF;
    std::printf("replay: %s: %d steps replayed%s\n", path, steps, more ? "; the game ended before the log did" : "");
    return;
  }
  // A log that was cut off ends inside a line, or with a step's R line but not its F line.
  bool cut = last_kind == 'R';
  if (std::fseek(f, -1, SEEK_END) == 0) cut = cut || std::fgetc(f) != '\n';
  std::printf("replay: %s: %d steps replayed%s\n", path, steps,
              cut ? "; the log ended early (its last step is cut off)" : "");
}

void replay_prescan(GameRecord* g, const char* script, bool plays_script) {
  char name[REPLAY_NAME_SIZE];
  if (!replay_prescan_name(script, name, sizeof name)) {
    // A script that is no replay steps the world by scripted steps: their step time holds from
    // the block set-up on, as it does in a replay of the run (people take it at their spawn).
    if (script && plays_script) set_step_time(g, SCRIPT_STEP);
    return;
  }
  FILE* f = std::fopen(name, "rb");
  if (!f) return;
  ReplayPrescan scan;
  replay_prescan_file(f, &scan);
  std::fclose(f);
  if (scan.has_seeds) {
    g->play.world.game_seeds[0] = scan.seeds[0];
    g->play.world.game_seeds[1] = scan.seeds[1];
  }
  if (scan.has_step) set_step_time(g, scan.step);
}
