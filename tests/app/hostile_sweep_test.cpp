// The sweep of hostile data: for each kind of the game's data and each hostile value
// (tests/forge/forge_hostile.h: no number, both infinities, both ends of every range the
// readers hold numbers in, +-1e30, 1e-30, a large distance inside its range, INT32_MAX and
// INT32_MIN), the sample city written with every number of that kind set to that value is
// played by four computer monsters for a short budget, as the main loop's game frames play it
// under the autoplay harness; one second into play, the first monster is brought down by a blow
// of its whole health, so that every case goes through a respawn. The cases of a kind run one after
// another in a child process, as the playing fuzz target runs its inputs (each case sets up and
// tears down the whole game), so that a sanitizer's report, which stops the process, fails the
// case it came from alone: the next child goes on with the next case. A case passes when the
// run plays its budget out with no sanitizer report, every monster's place, health and heading
// finite and on the street (the harness's "nan_position" and "outside_street"), and every
// monster brought down in play with lives left back within the time a respawn takes while play
// goes on (for copies of the move data that leave the moves no way back, within the time after
// which the game respawns such a monster itself).
// scripts/sweep.sh plays the same copies, written by make_sample --hostile, for an hour of game
// time each.
#include "app/autoplay.h"
#include "app/effect_callbacks.h"
#include "app/frame_lists.h"
#include "app/game_input.h"
#include "app/game_record.h"
#include "app/main_loop.h"
#include "app/pads.h"
#include "app/frontend_input.h"
#include "app/window.h"
#include "app/session.h"
#include "audio/sound_bank.h"
#include "audio/voices.h"
#include "common/data_field.h"
#include "common/rng.h"
#include "data/bundle.h"
#include "game/block_setup.h"
#include "game/game_animate.h"
#include "game/game_huds.h"
#include "game/monster_blows.h"
#include "game/world_step.h"
#include "hud/ingame_menu.h"
#include "monster/monster_step.h"
#include "monster/health.h"
#include "monster/move_log.h"
#include "monster/node_clip.h"
#include "render/fx/effect_library.h"
#include "render/fx/effect_manager.h"
#include "render/shadow.h"
#include "shell/game_start.h"
#include "shell/profile.h"
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_bosses.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_character.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_hostile.h"
#include "tests/forge/forge_hud.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_sound.h"
#include "world/characters.h"
#include "world/flow_director.h"
#include "world/world_cameras.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The game time a case plays, its step, and how often the frame's draw lists are built (they
// pose and skin the monsters).
constexpr double SWEEP_SECONDS = 8.0;
constexpr float SWEEP_STEP = 1.0f / 60.0f;
constexpr int SWEEP_LISTS_EVERY = 4;
// When the first monster is brought down, and the longest a monster of the sample stays down
// before it is back in play (its fall, the wait face up until the level lets it on, the fall
// back in: 3.5 s), with room to spare.
constexpr double DOWN_AT = 1.0;
constexpr double RESPAWN_SECONDS = 6.0;
// Copies of the move data's nodes or events can leave the moves no way back from a death (no
// node ends, none can be left, or the event that turns the monster human never fires): such a
// monster respawns once it has been down MONSTER_RESPAWN_OVERDUE seconds, and these kinds play
// until past that.
constexpr double OVERDUE_RESPAWN_SECONDS = MONSTER_RESPAWN_OVERDUE + 2.0;
bool moves_may_not_respawn(int kind) { return kind == FORGE_HOSTILE_MOVE_NODES || kind == FORGE_HOSTILE_MOVE_EVENTS; }
double respawn_seconds(int kind) { return moves_may_not_respawn(kind) ? OVERDUE_RESPAWN_SECONDS : RESPAWN_SECONDS; }
double case_seconds(int kind) {
  const double past_respawn = DOWN_AT + respawn_seconds(kind) + 0.5;
  return past_respawn > SWEEP_SECONDS ? past_respawn : SWEEP_SECONDS;
}
const int WIDTH = 320, HEIGHT = 240;
// A case still running after this is stopped (its child with it): a case that hangs fails.
constexpr unsigned CASE_SECONDS = 60;

// The sample's files in three groups, as written with no hostile copy asked for: the city's
// (with every model, material and text the city bundles hold), the monsters' and the in-game
// GUI's. A case writes again only the groups its kind's numbers are in.
enum { GROUP_CITY = 1, GROUP_MONSTERS = 2, GROUP_GUI = 4 };
int groups_of(int kind) {
  switch (kind) {
    case FORGE_HOSTILE_MONSTER:
    case FORGE_HOSTILE_MOVE_NODES:
    case FORGE_HOSTILE_MOVE_EVENTS:
    case FORGE_HOSTILE_MOVE_HELPERS:
    case FORGE_HOSTILE_MOVE_SPHERES: return GROUP_MONSTERS;
    case FORGE_HOSTILE_SKELETON:
    case FORGE_HOSTILE_CLIPS:
    case FORGE_HOSTILE_CLOTH: return GROUP_CITY | GROUP_MONSTERS;
    case FORGE_HOSTILE_LAYOUTS:
    case FORGE_HOSTILE_FONTS: return GROUP_GUI;
    default: return GROUP_CITY;
  }
}

struct Files {
  std::vector<ForgeArchiveFile> city, monsters;
  ForgeBytes world_gui, common_gui;
};

void write_groups(int groups, Files* f) {
  if (groups & GROUP_CITY) {
    f->city.clear();
    forge_sample_city(&f->city);
  }
  if (groups & GROUP_MONSTERS) {
    f->monsters.clear();
    forge_character_files(forge_sample_character("Bruntle"), 0, &f->monsters);
    forge_character_files(forge_sample_character(FORGE_SAMPLE_HIDDEN_MONSTER), 0, &f->monsters);
  }
  if (groups & GROUP_GUI) {
    f->world_gui = forge_hud_world_gui_bundle();
    f->common_gui = forge_hud_common_gui_bundle();
  }
}

// What every case shares: the unedited files, the effect bank and library and the sound bank,
// which no hostile copy changes. Made once in the parent, before the children are made.
struct Shared {
  Files files;
  ForgeBytes fx_bank, uber, samp;
  Bundle fx_library_bundle = {};
  EffectLibrary* effects = nullptr;
};

const Shared& shared() {
  static const Shared* s = [] {
    Shared* s = new Shared;
    write_groups(GROUP_CITY | GROUP_MONSTERS | GROUP_GUI, &s->files);
    s->fx_bank = forge_sample_fx_bank();
    forge_sample_sound_bank(&s->uber, &s->samp);
    s->effects = forge_sample_fx_library(s->fx_bank, &s->fx_library_bundle);
    if (!s->effects) std::abort();
    return s;
  }();
  return *s;
}

int open_bundle(Bundle* b, const ForgeBytes& bytes, const char* label) {
  uint8_t* buffer = forge_bundle_malloc(bytes);
  const int ok = bundle_open(b, buffer, (uint32_t)bytes.size()) == 0;
  if (!ok) std::free(buffer);
  b->dump_label = label;
  return ok;
}

// The harness's problem lines that fail a case.
std::string failing_problems(const std::string& log) {
  std::string out;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    for (const char* kind : {"kind=nan_position ", "kind=outside_street ", "kind=never_respawns "})
      if (line.rfind("PROBLEM ", 0) == 0 && line.find(kind) != std::string::npos) out += (out.empty() ? "" : "; ") + line;
    at = end + 1;
  }
  return out;
}

// One case: the copy written (none without a value: the sample as it is) and its block played
// for the case's length (`seconds`, when given; with `may_end`, the level may end before it,
// its blocks chained as they end). "" when it passed, else what failed.
std::string play_case(int kind, const ForgeHostileValue* value, const std::string& dir, int block = 0,
                      double seconds = 0.0, bool may_end = false) {
  const Shared& s = shared();
  Files f = s.files;
  if (value) {
    ForgeHostileScope copy(kind, *value);
    write_groups(groups_of(kind), &f);
  }
  const double length = seconds > 0.0 ? seconds : case_seconds(kind);
  std::vector<ForgeArchiveFile> files = f.city;
  files.insert(files.end(), f.monsters.begin(), f.monsters.end());
  files.push_back({"Gorvath.uber", s.uber});
  files.push_back({"Gorvath.samp", s.samp});
  const ForgeBytes vol = forge_archive(files);
  const std::string path = dir + "/GORVATH.VOL";
  if (forge_write_file(path, vol.data(), vol.size()) != 0) return "cannot write " + path;

  // Start-up as the program makes it, and the game start of four computer monsters.
  GameRecord* g = &g_game;
  std::memset(g, 0, sizeof *g);
  pad_directions_reset();
  if (archive_open(&g->play.archive, path.c_str()) != 0) return "the archive does not open";
  g->fx_bundle_ok = open_bundle(&g->fx_bundle, s.fx_bank, "fx");
  g->gui_ok = open_bundle(&g->world_gui_bundle, f.world_gui, "GUI") && open_bundle(&g->common_gui_bundle, f.common_gui, "GUI");
  sim_set_step_time(SWEEP_STEP);
  EffectManager* fx = g->play.world.effect_manager = fx_runtime_new(s.effects);
  fx_set_timestep(fx, sim_get_step_time());
  fx_set_shake_callback(fx, fx_cb_camera_shake, g);
  fx_set_sound_callback(fx, fx_cb_sound, g);
  session_reset_profile_roster(g);
  profile_cheat_set(&g->profile, CHEAT_SELF_RUNNING);
  snd_banks_load(&g->play.archive);
  char* names[GAME_MAX_CHARACTERS];
  const int characters = characters_list(&g->play.archive, names, GAME_MAX_CHARACTERS);
  for (int i = 0; i < characters; i++) g->play.character_names[i] = names[i];
  g->play.character_count = (uint32_t)characters;
  g->play.game_type = GAME_TYPE_CAMPAIGN;
  g->play.world.game_seeds[0] = 0x5EED;
  g->play.world.game_seeds[1] = 1;
  g->play.world.left_block = -1;
  g->play.world.block_change_request = -1;
  g->play.debug_clip = -1;
  int monsters[4] = {0, 0, 0, 0};
  session_setup_players(g, 4, 4, monsters);
  g->play.game_camera_flag = 1;
  std::string failed;
  AutoplayHarness* harness = nullptr;
  const std::string log_path = dir + "/sweep.log";
  if (session_load_city(g, 0, 0, block) != 0) failed = "the city does not load";
  AutoplayLimits limits = {};
  limits.minutes = length / 60.0;
  if (failed.empty() && !(harness = autoplay_create(log_path.c_str(), nullptr, &limits, "sweep")))
    failed = "the harness's log cannot be written";

  // The main loop's game frames, as an automated run makes them, without drawing.
  World* world = &g->play.world;
  double model_time = 0.0, down_since[4] = {-1.0, -1.0, -1.0, -1.0};
  const int frames = (int)(length / SWEEP_STEP + 0.5);
  int frame = 0, brought_down = 0;
  for (; harness && frame < frames && world->exists && failed.empty(); frame++) {
    const double now = (frame + 1) * (double)SWEEP_STEP;
    if (!hud_menu_blocks_game(world->main_hud)) model_time += SWEEP_STEP;
    WindowState keys = {};
    keys.width = WIDTH;
    keys.height = HEIGHT;
    keys.focus = 1;
    game_input_menus(g, &keys, SWEEP_STEP);
    if (g->end_of_game) break;
    main_loop_chain_block(g);
    const int players = world->player_count < 0 ? 0 : world->player_count > 4 ? 4 : world->player_count;
    // Play (the flow's state 6) is where monsters are brought down and come back.
    const int in_play = flow_state(world->flow) == 6;
    MonsterSlot* first = &g->play.slots[0];
    if (!brought_down && now >= DOWN_AT && in_play && players > 0 && first->health > 0.0f) {
      brought_down = 1;
      const float blow[3] = {0.0f, 1.0f, 0.0f}, from[3] = {first->x, first->y - 5.0f, first->z};
      monster_take_hit(first, world, "sweep", std::isfinite(first->health) ? first->health : 1e6f, 0, blow, from);
    }
    world_step(&g->play, SWEEP_STEP, (float)HEIGHT / (float)WIDTH);
    monsters_sync_clip_time(g->play.slots, players, world, model_time);
    world_camera_view(world, &g->free_camera);
    float right[3], forward[3], up[3];
    frame_view_basis(&g->free_camera, right, forward, up);
    const float listener[3] = {g->free_camera.x, g->free_camera.y, g->free_camera.z};
    const float basis[9] = {right[0], right[1], right[2], forward[0], forward[1], forward[2], up[0], up[1], up[2]};
    snd_set_listener(listener, basis);
    snd_update(SWEEP_STEP);
    if (world->exists) {
      instances_animate(&g->play, model_time);
      monsters_apply_attacks(g->play.slots, players, world, 0);
    }
    if (frame % SWEEP_LISTS_EVERY == 0) {
      FrameListsInput lists;
      lists.fade_step = SWEEP_STEP * SWEEP_LISTS_EVERY;
      lists.trace = 0;
      lists.view = &g->free_camera;
      lists.width = WIDTH;
      lists.height = HEIGHT;
      frame_lists_build(g, &lists);
    }
    autoplay_observe(harness, g, now);
    // The headings, and the monsters brought down with lives left.
    for (int k = 0; k < players && failed.empty(); k++) {
      const MonsterSlot* m = &g->play.slots[k];
      char line[160];
      if (!std::isfinite(m->heading)) {
        std::snprintf(line, sizeof line, "monster %d's heading is %g at t=%.2f", k + 1, (double)m->heading, now);
        failed = line;
      }
      const int down = m->dead || !(m->health > 0.0f);
      if (!down || !in_play || flow_continues_left(world->flow, k) <= 0) {
        down_since[k] = -1.0;
        continue;
      }
      if (down_since[k] < 0.0) down_since[k] = now;
      if (now - down_since[k] > respawn_seconds(kind)) {
        std::snprintf(line, sizeof line, "monster %d is down from t=%.2f with lives left and not back at t=%.2f", k + 1,
                      down_since[k], now);
        failed = line;
      }
    }
  }
  if (failed.empty() && frame < frames && !may_end)
    failed = "the run ended at frame " + std::to_string(frame) + " of " + std::to_string(frames);
  if (harness) autoplay_finish(harness, nullptr);
  if (failed.empty()) failed = failing_problems(forge_read_text(log_path));

  session_close_overlay(g);
  game_huds_destroy(&g->play);
  for (int k = 0; k < GAME_MAX_PLAYERS; k++) monster_release(&g->play.slots[k]);
  game_free_world(&g->play);
  shadow_buffer_free(&g->shadow_buffer);
  snd_banks_unload();
  fx_free(fx);
  bundle_close(&g->fx_bundle);
  bundle_close(&g->world_gui_bundle);
  bundle_close(&g->common_gui_bundle);
  archive_close(&g->play.archive);
  for (int i = 0; i < characters; i++) std::free(names[i]);
  std::memset(g, 0, sizeof *g);
  return failed;
}

// The first line of a sanitizer's report in a child's error output, else its last line.
std::string report_line(const std::string& err) {
  for (const char* mark : {"runtime error:", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "AddressSanitizer:"}) {
    const size_t at = err.find(mark);
    if (at == std::string::npos) continue;
    const size_t from = err.rfind('\n', at);
    const size_t to = err.find('\n', at);
    return err.substr(from == std::string::npos ? 0 : from + 1, to == std::string::npos ? std::string::npos : to - from - 1);
  }
  std::string tail = err;
  while (!tail.empty() && tail.back() == '\n') tail.pop_back();
  const size_t from = tail.rfind('\n');
  return from == std::string::npos ? tail : tail.substr(from + 1);
}

// Every value of the kind. A child plays the cases from `first` on, noting in the progress file
// each case it begins ("B index") and each it finished ("E index" and what failed); a child that
// stops in a case leaves that case begun and not finished, and the next child goes on after it.
void sweep_kind(int kind) {
  const std::vector<ForgeHostileValue>& values = forge_hostile_values();
  shared();
  const std::string dir = forge_temp_dir("sweep");
  const std::string progress_path = dir + "/progress.txt";
  size_t first = 0;
  while (first < values.size()) {
    const std::string err_path = dir + "/err.txt";
    forge_write_text(progress_path, "");
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child's output goes to its files; it leaves without the leak check (the parent's
      // tests make it) and without the parent's exit handlers.
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int null = open("/dev/null", O_WRONLY);
      if (err >= 0) dup2(err, 2);
      if (null >= 0) dup2(null, 1);
      FILE* progress = std::fopen(progress_path.c_str(), "w");
      if (!progress) _exit(2);
      for (size_t i = first; i < values.size(); i++) {
        std::fprintf(progress, "B %zu\n", i);
        std::fflush(progress);
        alarm(CASE_SECONDS);
        std::string failed = play_case(kind, &values[i], dir);
        for (char& c : failed)
          if (c == '\n') c = ' ';
        std::fprintf(progress, "E %zu %s\n", i, failed.c_str());
        std::fflush(progress);
      }
      std::fclose(progress);
      std::fflush(nullptr);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // What the child noted: each finished case's outcome, and the case it stopped in.
    const std::string progress = forge_read_text(progress_path);
    size_t next = values.size(), at = 0;
    long begun = -1;
    while (at < progress.size()) {
      size_t end = progress.find('\n', at);
      if (end == std::string::npos) end = progress.size();
      const std::string line = progress.substr(at, end - at);
      at = end + 1;
      char* rest = nullptr;
      if (line.size() < 3) continue;
      const long i = std::strtol(line.c_str() + 2, &rest, 10);
      if (i < 0 || (size_t)i >= values.size()) continue;
      const std::string what = std::string(forge_hostile_kind_name(kind)) + " " + values[(size_t)i].name;
      if (line[0] == 'B') begun = i;
      if (line[0] == 'E') {
        begun = -1;
        if (*rest == ' ' && rest[1]) ADD_FAILURE() << what << ": " << rest + 1;
      }
    }
    if (begun >= 0) {
      std::string why = report_line(forge_read_text(err_path));
      if (WIFSIGNALED(status)) why += " (stopped by signal " + std::to_string(WTERMSIG(status)) + ")";
      ADD_FAILURE() << forge_hostile_kind_name(kind) << " " << values[(size_t)begun].name << ": " << why;
      next = (size_t)begun + 1;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ADD_FAILURE() << forge_hostile_kind_name(kind) << ": the child stopped outside a case: "
                    << report_line(forge_read_text(err_path));
    }
    first = next;
  }
  forge_remove_tree(dir);
}

// The hostile writer itself: every kind changes the files of its groups (so that no kind's
// sweep plays the unedited sample) and nothing outside them, and a text's numbers are found
// and written as the value, names and colours left alone.
TEST(HostileCopies, EachKindChangesItsOwnFilesOnly) {
  const Shared& s = shared();
  const ForgeHostileValue* nan = nullptr;
  const ForgeHostileValue* word = nullptr;
  for (const ForgeHostileValue& v : forge_hostile_values()) {
    if (v.name == "nan") nan = &v;
    if (v.name == "int32_min") word = &v;
  }
  ASSERT_TRUE(nan && word);
  auto same = [](const std::vector<ForgeArchiveFile>& a, const std::vector<ForgeArchiveFile>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
      if (a[i].name != b[i].name || a[i].data != b[i].data) return false;
    return true;
  };
  for (int kind = FORGE_HOSTILE_NONE + 1; kind < FORGE_HOSTILE_KINDS; kind++) {
    SCOPED_TRACE(forge_hostile_kind_name(kind));
    EXPECT_EQ(forge_hostile_kind_of(forge_hostile_kind_name(kind)), kind);
    for (const ForgeHostileValue* v : {nan, word}) {
      Files f;
      {
        ForgeHostileScope copy(kind, *v);
        write_groups(GROUP_CITY | GROUP_MONSTERS | GROUP_GUI, &f);
      }
      const int groups = groups_of(kind);
      const bool city = !same(f.city, s.files.city), monsters = !same(f.monsters, s.files.monsters);
      const bool gui = f.world_gui != s.files.world_gui || f.common_gui != s.files.common_gui;
      EXPECT_TRUE(city || monsters || gui) << v->name;
      EXPECT_TRUE(city <= ((groups & GROUP_CITY) != 0) && monsters <= ((groups & GROUP_MONSTERS) != 0) &&
                  gui <= ((groups & GROUP_GUI) != 0))
          << v->name << " changes city " << city << ", monsters " << monsters << ", GUI " << gui;
    }
  }
  EXPECT_EQ(forge_hostile_kind(), FORGE_HOSTILE_NONE);
}

TEST(HostileCopies, ATextsNumbersTakeTheValue) {
  struct Row {
    const char* value;
    const char* text;
    const char* written;
  };
  const Row rows[] = {
      {"nan", "<p>320 -12 0.5</p><F>0x20</F><q n=\"Hud0\" w=\"360\"/>", "<p>nan nan nan</p><F>0x20</F><q n=\"Hud0\" w=\"nan\"/>"},
      {"int32_min", "<c>0xE0A020FF</c><d>24 24</d>", "<c>0x80000000</c><d>-2147483648 -2147483648</d>"},
      {"1e30", "DIFFUSE_R 0.05\nDIRECTION_Z -1\nEND_LIGHT 1e-3\n", "DIFFUSE_R 1e+30\nDIRECTION_Z 1e+30\nEND_LIGHT 1e+30\n"},
  };
  for (const Row& r : rows) {
    ForgeHostileValue v;
    ASSERT_TRUE(forge_hostile_value_of(r.value, &v));
    ForgeHostileScope copy(FORGE_HOSTILE_LAYOUTS, v);
    EXPECT_EQ(forge_hostile_text(FORGE_HOSTILE_LAYOUTS, r.text), r.written) << r.value;
    EXPECT_EQ(forge_hostile_text(FORGE_HOSTILE_LIGHTS, r.text), r.text) << "another kind's text is left";
  }
}

// Every number the game reads from its data is read through the family that holds it within its
// use's range: the sample's level played by four computer monsters as the sweep plays it (a
// monster brought down, the frame's draw lists built), from each of its blocks on, the blocks
// chained as the monsters bring them down until the level ends, reads no number raw. A raw read
// is named by its set (or its kind of data) and key.
constexpr double RAW_READS_SECONDS = 90.0;

struct RawReads {
  size_t reads = 0;
  std::set<std::string> raw;  // "set:key", or "kind:key" for a binary or text reader's
};

void note_read(void* user, const DataFieldRead* r) {
  RawReads* seen = (RawReads*)user;
  seen->reads++;
  if (r->mode == DATA_FIELD_RAW) seen->raw.insert(std::string(r->kind ? r->kind : r->set) + ":" + r->key);
}

TEST(DataFieldReads, TheSamplesBlocksReadNoNumberRaw) {
  const std::string dir = forge_temp_dir("rawreads");
  RawReads seen;
  data_field_listen(note_read, &seen);
  // The city's blocks, the boss's block the last of them.
  for (int block = 0; block < FORGE_SAMPLE_BOSS_BLOCK_NUMBER; block++) {
    SCOPED_TRACE("from block " + std::to_string(block));
    EXPECT_EQ(play_case(FORGE_HOSTILE_NONE, nullptr, dir, block, RAW_READS_SECONDS, true), "");
  }
  data_field_listen(nullptr, nullptr);
  forge_remove_tree(dir);
  EXPECT_GT(seen.reads, 0u);
  for (const std::string& r : seen.raw) ADD_FAILURE() << "a number read raw: " << r;
}

// The suites are ctest's entries: the kinds spread over them so that they take about as long.
// The city's property files.
TEST(HostileSweepCity, CityFile) { sweep_kind(FORGE_HOSTILE_CITY); }
TEST(HostileSweepCity, BuildingsFile) { sweep_kind(FORGE_HOSTILE_BUILDINGS); }
TEST(HostileSweepCity, ObjectTemplates) { sweep_kind(FORGE_HOSTILE_OBJECTS); }
TEST(HostileSweepCity, Weapons) { sweep_kind(FORGE_HOSTILE_WEAPONS); }
// The world's camera tuning, water and lights, and the materials.
TEST(HostileSweepWorld, Camera) { sweep_kind(FORGE_HOSTILE_CAMERA); }
TEST(HostileSweepWorld, Water) { sweep_kind(FORGE_HOSTILE_WATER); }
TEST(HostileSweepWorld, Lights) { sweep_kind(FORGE_HOSTILE_LIGHTS); }
TEST(HostileSweepWorld, Materials) { sweep_kind(FORGE_HOSTILE_MATERIALS); }
// The monster: its property file and move data.
TEST(HostileSweepMonster, PropertyFile) { sweep_kind(FORGE_HOSTILE_MONSTER); }
TEST(HostileSweepMonster, MoveNodes) { sweep_kind(FORGE_HOSTILE_MOVE_NODES); }
TEST(HostileSweepMonster, MoveEvents) { sweep_kind(FORGE_HOSTILE_MOVE_EVENTS); }
TEST(HostileSweepMonster, MoveHelpers) { sweep_kind(FORGE_HOSTILE_MOVE_HELPERS); }
TEST(HostileSweepMonster, MoveSpheres) { sweep_kind(FORGE_HOSTILE_MOVE_SPHERES); }
// The models' skeletons, clips and cloth, and the GUI's layouts and fonts.
TEST(HostileSweepModel, Skeleton) { sweep_kind(FORGE_HOSTILE_SKELETON); }
TEST(HostileSweepModel, Clips) { sweep_kind(FORGE_HOSTILE_CLIPS); }
TEST(HostileSweepModel, Cloth) { sweep_kind(FORGE_HOSTILE_CLOTH); }
TEST(HostileSweepGui, Layouts) { sweep_kind(FORGE_HOSTILE_LAYOUTS); }
TEST(HostileSweepGui, Fonts) { sweep_kind(FORGE_HOSTILE_FONTS); }

}  // namespace
