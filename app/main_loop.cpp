#include "app/main_loop.h"

#include "app/app_main.h"
#include "app/autoplay.h"
#include "app/debug_keys.h"
#include "app/frame_lists.h"
#include "game/game_huds.h"
#include "game/street_setup.h"
#include "app/game_input.h"
#include "app/frontend_input.h"
#include "app/frontend_models.h"
#include "app/game_record.h"
#include "app/pads.h"
#include "app/platform/platform.h"
#include "common/text_number.h"
#include "common/trace.h"
#include "common/whole_number.h"
#include "app/scripted_input.h"
#include "app/session.h"
#include "app/settings.h"
#include "app/window.h"
#include "audio/mixer.h"
#include "audio/sound_bank.h"
#include "audio/voices.h"
#include "building/buildings.h"
#include "common/trace.h"
#include "game/block_setup.h"
#include "hud/hud.h"
#include "monster/monster_step.h"
#include "monster/move_log.h"
#include "monster/node_clip.h"
#include "render/frame_clear.h"
#include "render/overlay.h"
#include "render/renderer.h"
#include "render/screenshot.h"
#include "shell/shell.h"
#include "shell/shell_draw.h"
#include "shell/shell_screens.h"
#include "world/flow_director.h"
#include "world/world.h"
#include "world/world_files.h"
#include "world/world_animate.h"
#include "world/world_cameras.h"
#include "game/game_animate.h"
#include "game/monster_blows.h"
#include "game/rail_dispatch.h"
#include "game/street_events.h"
#include "game/traffic_dispatch.h"
#include "game/unit_dispatch.h"
#include "game/world_step.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

enum { VK_F12 = 0x7B };

static long g_log_limit = LOG_RESTART_BYTES;

void main_loop_init(MainLoop* m, GameRecord* game, WindowState* window, Settings* settings) {
  std::memset(m, 0, sizeof *m);
  m->game = game;
  m->window = window;
  m->settings = settings;
  m->free_speed = FREE_CAMERA_SPEED;
}

// Closes the capture files; with `keep` (every write succeeded) they take their names, else
// they are removed. 0, or -1 when closing or naming one failed (its line printed, exit code 1).
static int capture_close(MainLoop* m, int keep) {
  int error = 0, which = 0;
  for (int i = 0; i < 2; i++) {
    if (save_close(&m->capture_saves[i]) != 0 && !error) error = errno ? errno : EIO, which = i;
  }
  for (int i = 0; i < 2 && keep && !error; i++) {
    if (save_commit(&m->capture_saves[i]) != 0) error = errno ? errno : EIO, which = i;
  }
  if (keep && error) {
    std::printf("capture: cannot write %s: %s\n", m->capture_paths[which], std::strerror(error));
    m->output_failed = 1;
  }
  for (int i = 0; i < 2; i++) save_discard(&m->capture_saves[i]);
  m->capture_video = m->capture_audio = nullptr;
  m->capturing = 0;
  return keep && error ? -1 : 0;
}

// A capture write that failed (which = 0 video, 1 audio): its line, the files removed and the
// run ends with exit code 1.
static void capture_failed(MainLoop* m, int which) {
  std::printf("capture: cannot write %s: %s\n", m->capture_paths[which], std::strerror(errno ? errno : EIO));
  capture_close(m, 0);
  m->output_failed = 1;
}

// The capture's "START LENGTH FOLDER": two decimal numbers of seconds and a word, each after
// blanks. A time is held within 0 .. DATA_SECONDS_MAX, so that the steps made of it stay whole
// numbers. 1 with them, else 0 (no capture).
static int read_capture_text(const char* text, double* start, double* length, char* folder, size_t size) {
  const char* p = text;
  for (double* v : {start, length}) {
    while (std::isspace((unsigned char)*p)) p++;
    if (!text_read_number(p, v, &p)) return 0;
    *v = *v < 0.0 ? 0.0 : *v > DATA_SECONDS_MAX ? DATA_SECONDS_MAX : *v;
  }
  while (std::isspace((unsigned char)*p)) p++;
  size_t n = 0;
  for (; *p && !std::isspace((unsigned char)*p); p++)
    if (n + 1 < size) folder[n++] = *p;
  folder[n] = 0;
  return n > 0;
}

int main_loop_capture_begin(MainLoop* m, const char* text) {
  if (!text) return 0;
  double start = 0.0, length = 0.0;
  char folder[1024];
  if (!read_capture_text(text, &start, &length, folder, sizeof folder)) return 0;
  int nv = std::snprintf(m->capture_paths[0], sizeof m->capture_paths[0], "%s/video.rgb", folder);
  int na = std::snprintf(m->capture_paths[1], sizeof m->capture_paths[1], "%s/audio.raw", folder);
  SaveFile* saves = m->capture_saves;
  const int video = nv > 0 && nv < (int)sizeof m->capture_paths[0] &&
                    save_open(&saves[0], m->capture_paths[0], ".XXXXXX", 0) == 0;
  const int audio = video && na > 0 && na < (int)sizeof m->capture_paths[1] &&
                    save_open(&saves[1], m->capture_paths[1], ".XXXXXX", 0) == 0;
  if (!video || !audio) {
    if (video) save_discard(&saves[0]);
    std::printf("capture: cannot write into %s\n", folder);
    return -1;
  }
  m->capture_video = saves[0].file;
  m->capture_audio = saves[1].file;
  m->capture_start = std::lround(start * 60.0);
  m->capture_end = m->capture_start + 2 * std::lround(length * 30.0);
  m->capture_step = 0;
  m->capturing = 1;
  m->real_time_sound = 1;
  snd_set_master_gains(0.5f, 0.5f);
  std::printf("capture: %dx%d, steps %ld .. %ld\n", m->window->width, m->window->height, m->capture_start,
              m->capture_end);
  return 1;
}

void main_loop_clock(MainLoop* m) {
  if (m->automated) {
    m->autoplay_clock += MAIN_LOOP_AUTOMATED_STEP;
    m->frame_time = m->start_time + m->autoplay_clock;
    m->dt = 1.0f / 60.0f;
  } else {
    double now = clock_seconds();
    m->frame_time = now;
    m->dt = (float)(now - m->prev_clock);
    m->prev_clock = now;
  }
  m->dt_clamped = m->dt < MAIN_LOOP_MAX_STEP ? m->dt : MAIN_LOOP_MAX_STEP;
}

// The debug title of windowed game frames: the city, block and night of the game now running
// (a chained block, a debug key or a game started from the front-end changes them).
static void set_debug_title(MainLoop* m, double seconds) {
  char graphics[96];
  settings_describe(m->settings, graphics, sizeof graphics);
  unsigned triangles = render_triangle_count(m->game->renderer);
  const GameRecord* g = m->game;
  const World* world = &g->play.world;
  const char* city = k_city_names[g->play.city_index];
  const char* block = world->block_count > 0 && world->current_block >= 0 &&
                              (uint32_t)world->current_block < world->block_count && world->block_names[world->current_block]
                          ? world->block_names[world->current_block]
                          : "-";
  // With a player's monster set up, the name of player 1's monster model joins the title.
  const char* separator = "";
  const char* monster = "";
  for (int k = 0; k < g->play.world.player_count && k < GAME_MAX_PLAYERS; k++)
    if (g->play.slots[k].set_up) {
      separator = ", ";
      monster = g->play.slots[0].set_up && g->play.slots[0].graph.model_name ? g->play.slots[0].graph.model_name : "";
      break;
    }
  char title[256];
  std::snprintf(title, sizeof title, "Wreckhold - %s, %s%s%s%s - %u triangles, %.0f fps%s%s",
                city, block, world->night ? ", night" : "",
                separator, monster, triangles, seconds > 0.0 ? (double)m->frame_counter / seconds : 0.0,
                m->fog ? ", fog" : "", graphics);
  window_set_title(m->window, title);
}

// The end of a game: back to the front-end in front-end mode, else the program ends. 1 when
// the frame ends here.
static int game_frame_end_of_game(MainLoop* m, GameRecord* g) {
  if (!g->end_of_game) return 0;
  g->end_of_game = 0;
  snd_stop_all_positional();
  if (!g->frontend_mode && !m->harness) {
    m->window->close = 1;
    return 0;
  }
  // The game's outcome as the level flow saw it; without a flow director: returned, quit to
  // menu, nothing else.
  const FlowDirector* flow = g->play.world.flow;
  ShellReturnRecord ret = g->shell_return;
  ret.returned = 1;
  ret.quit_to_menu = flow ? flow_choice4_taken(flow) : 1;
  ret.change_monster = flow ? flow_choice3_taken(flow) : 0;
  ret.level_complete = flow ? flow_level_complete(flow) : 0;
  ret.ranking = flow ? flow_ranking(flow, 2) : -1;
  ret.campaign_finished = flow ? flow_campaign_finished(flow) : 0;
  ret.game = g->game_start;
  autoplay_game_left(m->harness, g->play.attract_demo);
  if (g->play.attract_demo) session_fill_result(g, &ret);
  g->play.game_camera_flag = 0;
  if (session_enter_shell(g, &ret) != 0) {
    m->window->close = 1;  // no front-end to go back to
    return 1;
  }
  if (m->shot_file && m->script) {
    m->script = script_run_shell(g, m->script);
    if (g->start_request) {
      g->start_request = 0;
      session_start_from_shell(g);
      m->script_started = 0;
    }
  }
  return 1;
}

// A frame without a game step after one with it: the free camera goes on from the game
// camera's last view, with its own field of view.
static void view_mode_camera(MainLoop* m, RenderCamera* view) {
  if (!m->view_from_game) return;
  m->view_from_game = 0;
  view->fov = 60.0f;
  view->explicit_basis = 0;
  view->yaw = std::atan2(view->forward[1], view->forward[0]);
  view->pitch = std::asin(view->forward[2] < -1.0f ? -1.0f : view->forward[2] > 1.0f ? 1.0f : view->forward[2]);
}

void main_loop_chain_block(GameRecord* g) {
  World* w = &g->play.world;
  if (!w->exists || w->block_change_request < 0) return;
  for (int i = 0; i < w->player_count && i < GAME_MAX_PLAYERS; i++) g->play.slots[i].y -= w->block_offset;
  camera_shift_y(&w->game_camera, -w->block_offset);
  w->camera_pose[1] -= w->block_offset;
  w->block_offset = 0.0f;
  // A block played again numbers its generators afresh: numbered on, they would take entries the
  // blimp never reads (it reads 0 and 1) and it would never see them fall. Their destroyed flags
  // stay as the earlier play left them.
  if (w->block_change_request == w->current_block) w->generator_counter = 0;
  w->current_block = w->block_change_request;
  w->block_change_request = -1;
  w->continuing = 1;
  session_setup_block(g);
  w->left_block = -1;
  w->continuing = 0;
}

// Input: the window's messages, the frame's time and step, the capture step, the pads, and
// the keys every mode shares. 0 when the run ends here (a capture has all its frames).
static int frame_input(MainLoop* m) {
  WindowState* w = m->window;
  window_pump_messages(w);
  main_loop_clock(m);

  m->video_due = 0;
  if (m->capturing) {
    if (m->capture_step == m->capture_end) {
      if (capture_close(m, 1) == 0) std::printf("capture: %ld frames\n", (m->capture_end - m->capture_start) / 2);
      return 0;
    }
    if (m->capture_step >= m->capture_start) {
      snd_render_capture(m->capture_sound, CAPTURE_STEP_FRAMES);
      errno = 0;
      if (std::fwrite(m->capture_sound, sizeof m->capture_sound, 1, m->capture_audio) != 1) {
        capture_failed(m, 1);
        return 0;
      }
      m->video_due = (m->capture_step - m->capture_start) % 2 == 0;
    }
    m->capture_step++;
  }

  // Game time stops while an in-game menu holds the game.
  if (!hud_menu_blocks_game(m->game->play.world.main_hud)) m->game_time += m->dt;

  // Pads: this frame's states after the previous ones, and the rumble scale.
  if (pads_enabled) {
    std::memcpy(g_pads_previous, g_pads, sizeof g_pads);
    g_pad_mask = pad_poll(g_pads, w->focus, w->device_changes);
    pad_set_rumble_scale(g_pad_rumble_enabled ? 1.0f : 0.0f);
  }

  // Escape: in the front-end it acts as Backspace, in a game run by a flow director as P (or
  // Backspace in a menu); with neither it closes the window.
  HudRecord* hud = m->game->play.world.main_hud;
  input_map_escape(w, m->game->frontend_shell != nullptr, m->game->play.world.flow != nullptr,
                   results_is_open(hud) || pause_is_open(hud));
  settings_hotkeys(m->settings, w);
  return 1;
}

// The front-end's frame: a start request turns into a game, then the shell steps (a --shot run
// feeds it nothing) and its documents become the front-end scene's overlay. 1 when the frame
// ends here.
static int frame_front_end(MainLoop* m, GameRecord* g) {
  if (g->start_request) {
    // The script-started flag stays: in a --shot run only the harness's menu driver starts a
    // game the script did not ask for, once the script is used up, and with the harness no
    // "wait 2" runs first, so the game has nothing to run.
    g->start_request = 0;
    session_start_from_shell(g);
    // The frame ends with the start, before the harness looks: it sees the game from its next frame.
    return 1;
  }
  if (m->harness) {
    // The menu driver presses, the shell steps, the harness looks; only a frame that the
    // harness wants a picture of (or a capture frame) is drawn.
    autoplay_driver_step(&m->driver, g, m->dt);
    shell_feed_input(g, m->window, m->dt);
    m->harness_flags = autoplay_observe(m->harness, g, m->autoplay_clock);
    if ((m->harness_flags & (AUTOPLAY_SHOT_PENDING | AUTOPLAY_STOP)) == 0 && !m->video_due) {
      if (m->capturing) snd_update(m->dt);
      return 1;
    }
  } else if (!m->shot_file) {
    shell_feed_input(g, m->window, m->dt_clamped);
  }
  const WindowState* w = m->window;
  g->widescreen_offset = w->height != 0 ? ((float)w->width * 480.0f / (float)w->height - 640.0f) * 0.5f : 0.0f;
  if (g->widescreen_offset < 0.0f) g->widescreen_offset = 0.0f;
  gui_set_widescreen_offset(g->frontend_shell, g->widescreen_offset);
  const int n = gui_build_draw_items(g->frontend_shell, g->frontend_items, FRONTEND_OVERLAY_ITEMS);
  g->frontend_scene.overlay_items = n > 0 ? g->frontend_items : nullptr;
  g->frontend_scene.overlay_item_count = n;
  frontend_build_model_list(g, g->frontend_shell, &g->frontend_scene);
  snd_update(m->real_time_sound ? m->dt_clamped : 0.0f);
  render_set_overlay_time(g->renderer, m->frame_time - m->start_time);
  return 0;
}

// The --time value of a --shot run without the harness, else the game time: what the models
// are posed at and the frame is drawn with.
static double model_time(const MainLoop* m) { return m->shot_file && !m->automated ? m->debug_time : m->game_time; }

// The game's frame: the menu input, the end of a game, block chaining, the debug keys, then one
// world step or, without the game camera on player 1's monster, the view mode; then the
// listener and the sound, the animation pass and the frame's draw lists. 1 when the frame ends
// here.
static int frame_game(MainLoop* m, GameRecord* g) {
  World* world = &g->play.world;
  WorldScene* scene = &world->scene;
  WindowState* w = m->window;
  int hold = hud_menu_blocks_game(world->main_hud);
  if (hold != m->last_menu_hold) {
    snd_pause_all(hold);
    m->last_menu_hold = hold;
  }
  // Noted before the menus take their input: the press that closes a menu is the menu's, and
  // the players' input of this frame counts nothing as pressed.
  const int menu_was_open = results_is_open(world->main_hud) || pause_is_open(world->main_hud);
  game_input_menus(g, w, m->dt_clamped);
  game_input_attract_skip(g, w);
  // A game that ends ends the frame before the harness looks: it sees the front-end next frame.
  if (game_frame_end_of_game(m, g)) return 1;
  main_loop_chain_block(g);
  debug_keys(g, w);
  m->fog = g->fog_flag;
  free_camera_mouse(&g->free_camera, &m->free_speed, w);

  const MonsterSlot* p1 = &g->play.slots[0];
  int p1_in_world = world->player_count > 0 && p1->monster_index >= 0 && scene->monster_row_count > 0 &&
                    scene->monster_rows[0].body >= 0 && scene->render.models.instances;
  int players = world->player_count < 0 ? 0 : world->player_count > GAME_MAX_PLAYERS ? GAME_MAX_PLAYERS
                                                                                        : world->player_count;
  m->stepped = 0;
  if (world->exists && g->play.game_camera_flag && p1_in_world) {
    float aspect = w->width > 0 ? (float)w->height / (float)w->width : 0.75f;
    // A --shot run's script runs on its first game-step frame; without the harness it comes
    // after two seconds of world steps unless it replays a move log.
    if (m->shot_file && !m->script_started) {
      if (!m->automated && (!m->script || strncasecmp(m->script, "replay", 6) != 0))
        script_run_game(g, "wait 2", aspect);
      if (m->script) m->script = script_run_game(g, m->script, aspect);
    }
    m->script_started = 1;
    // A script that ended the game ends the frame before the harness looks, as the end does.
    if (g->end_of_game) return 1;
    game_input_players(g, w, menu_was_open);
    world_step(&g->play, m->shot_file && !m->automated ? 0.0f : m->dt_clamped, aspect);
    m->stepped = 1;
    monsters_sync_clip_time(g->play.slots, players, world, model_time(m));
    world_camera_view(world, &g->free_camera);
    m->view_from_game = 1;
  } else {
    // View mode: with a world, the collision world, the buildings, the world clock, the traffic
    // and the parade advance; no monster touches them and the parade plays around the view.
    if (world->exists) {
      world_rebuild_collision(&g->play);
      game_buildings_update(&g->play, m->dt_clamped);
      scene->world_clock += m->dt_clamped;
      game_traffic_view_step(&g->play, m->dt_clamped);
      game_parade_view_step(&g->play, m->dt_clamped, g->free_camera.x);
    }
    view_mode_camera(m, &g->free_camera);
    free_camera_keys(&g->free_camera, m->free_speed, m->dt, w);
  }

  // The listener follows the free or game camera (also under a fixed --cam view).
  render_set_overlay_time(g->renderer, !m->shot_file || m->automated ? m->frame_time - m->start_time : m->debug_time);
  float right[3], forward[3], up[3];
  frame_view_basis(&g->free_camera, right, forward, up);
  const float listener_position[3] = {g->free_camera.x, g->free_camera.y, g->free_camera.z};
  const float basis[9] = {right[0], right[1], right[2], forward[0], forward[1], forward[2], up[0], up[1], up[2]};
  snd_set_listener(listener_position, basis);
  snd_update(m->real_time_sound ? m->dt_clamped : 0.0f);

  if (world->exists) {
    instances_animate(&g->play, model_time(m));
    if (m->stepped) monsters_apply_attacks(g->play.slots, players, world, g->keep_attack_spheres);
    else scene->render.debug_sphere_count = 0;
  }

  // With the harness only a frame that it wants a picture of (or a capture frame) is drawn.
  if (m->harness) {
    m->harness_flags = autoplay_observe(m->harness, g, m->autoplay_clock);
    if ((m->harness_flags & (AUTOPLAY_SHOT_PENDING | AUTOPLAY_STOP)) == 0 && !m->video_due) return 1;
  }

  // The frame's view and draw lists.
  m->view = m->cam_given ? &m->cam_view : &g->free_camera;
  FrameListsInput lists;
  lists.fade_step = m->capturing ? 1.0f / 30.0f : m->shot_file ? 1.0f : m->dt_clamped;
  lists.trace = m->shot_file && trace_on(TRACE_ALL);
  lists.view = m->view;
  lists.width = w->width;
  lists.height = w->height;
  frame_lists_build(g, &lists);
  return 0;
}

// Draws the frame of the bound scene from this frame's view.
static void frame_draw(MainLoop* m, GameRecord* g) {
  const WindowState* w = m->window;
  if (g->renderer) {
    const int size[2] = {w->width, w->height};
    // The front-end draws its models from an all-zero camera with a 60 degree field of view.
    RenderCamera front = {};
    front.fov = 60.0f;
    const RenderCamera* view = g->frontend_shell ? &front : m->view ? m->view : &g->free_camera;
    double seconds = g->frontend_shell ? m->frame_time - m->start_time : model_time(m);
    render_draw_frame(g->renderer, size, view, seconds, g->frontend_shell ? 0 : m->fog);
  } else {
    render_clear_frame(w->width, w->height);
  }
}

// The frame's output: a capture frame, the --shot PNG (which ends the run), an F12
// screenshot, the buffer swap and the title period. 1 to go on, 0 when the run ends.
static int frame_output(MainLoop* m, int harness_flags) {
  WindowState* w = m->window;
  if (m->video_due && shot_write_raw(m->capture_video, w->width, w->height) != 0) {
    capture_failed(m, 0);
    return 0;
  }
  if (m->automated && (harness_flags & 3) == 0) return w->close ? 0 : 1;
  if (m->shot_file) {
    // With the harness the name is autoplay_pending_shot's and autoplay_shot_done is told.
    if (!m->game->frontend_shell && m->stepped) {
      const RenderCamera* v = &m->game->free_camera;
      const CameraFraming* f = &m->game->play.world.camera_framing;
      std::printf("camera at %.2f %.2f %.2f, forward %.3f %.3f %.3f, up %.3f %.3f %.3f, tilt %.3f, state %d\n", v->x, v->y,
                  v->z, v->forward[0], v->forward[1], v->forward[2], v->up[0], v->up[1], v->up[2], f->tilt,
                  f->tilt_state);
    }
    // The harness's pending screenshot, unless this is the run's final shot.
    const int final_shot = !m->harness || (harness_flags & AUTOPLAY_STOP);
    const char* name = final_shot ? m->shot_file : autoplay_pending_shot(m->harness);
    const int written = name && shot_write_png(name, w->width, w->height) == 0;
    if (written) {
      std::printf("wrote %s\n", name);
    } else {
      // The harness counts its own shots' failures; a final shot that was not written fails the
      // run (exit code 1), as the run's one output is lost.
      std::printf("cannot write %s\n", name ? name : "");
      if (final_shot) m->output_failed = 1;
    }
    if (final_shot) return 0;
    autoplay_shot_done(m->harness, written);
    return w->close ? 0 : 1;
  }
  if (m->game->frontend_shell) {  // the front-end has no screenshot key and no title line
    window_swap_buffers(w);
    return w->close ? 0 : 1;
  }
  if (w->pressed[VK_F12]) {
    char name[32];
    std::snprintf(name, sizeof name, "shot_%03d.png", ++m->shot_counter);
    if (shot_write_png(name, w->width, w->height) == 0) std::printf("wrote %s\n", name);
  }
  window_swap_buffers(w);

  m->frame_counter++;
  double seconds = m->frame_time - m->period_start;
  if (seconds > 0.5) {
    if (!m->is_dev) log_rotate();
    if (m->is_dev || env_switch_on(ENV_DEBUGTITLE)) {
      set_debug_title(m, seconds);
      m->frame_counter = 0;
      m->period_start = m->frame_time;
    }
  }
  return w->close ? 0 : 1;
}

int main_loop_frame(MainLoop* m) {
  GameRecord* g = m->game;
  m->harness_flags = 0;
  if (!frame_input(m)) return 0;
  int ends_here = g->frontend_shell ? frame_front_end(m, g) : frame_game(m, g);
  if (ends_here) return m->window->close ? 0 : 1;
  // With the autoplay harness the frame was drawn only because autoplay_observe's flags want a
  // picture (bit 0 a screenshot, bit 1 the final shot) or a capture frame is due.
  frame_draw(m, g);
  return frame_output(m, m->harness ? m->harness_flags : 0);
}

int main_loop_run(MainLoop* m) {
  m->prev_clock = m->start_time;
  m->period_start = m->start_time;
  if (!m->shot_file) m->real_time_sound = 1;
  while (!m->window->close && !m->game->nothing_to_play && main_loop_frame(m)) {
  }
  return main_loop_cleanup(m);
}

void main_loop_free_game(GameRecord* g) {
  session_close_overlay(g);
  game_huds_destroy(&g->play);
  render_destroy(g->renderer);
  g->renderer = nullptr;
  for (int k = 0; k < GAME_MAX_PLAYERS; k++) monster_release(&g->play.slots[k]);
  game_free_world(&g->play);
  shadow_buffer_free(&g->shadow_buffer);
}

int main_loop_cleanup(MainLoop* m) {
  capture_close(m, 1);  // a run that ends before the end step keeps the frames it wrote
  // In order: session_close_overlay, render_destroy, the move data of each set-up monster,
  // world_destroy, world_files_close, snd_out_close, snd_banks_unload, window_destroy.
  GameRecord* g = m->game;
  main_loop_free_game(g);
  g->play.world.loaded = 0;
  snd_out_close();
  snd_banks_unload();
  window_destroy(m->window);
  // The move log ends with the run.
  if (move_log_close() != 0) m->output_failed = 1;
  g->move_log = nullptr;
  // The exit code is autoplay_finish's when the harness runs, 1 when an output was lost.
  AutoplayHarness* h = m->harness;
  m->harness = nullptr;
  g->autoplay = nullptr;
  int code = h ? autoplay_finish(h, nullptr) : 0;
  if (m->output_failed) code = 1;
  if (g->script_failed && code == 0) code = 1;  // its line was printed when it failed
  // An autoplay run that SIGTERM, SIGINT or SIGHUP stopped: with its summary written, the process ends
  // by that signal as it would have without the handler (a shell then reports 128 + its number).
  if (const int signal_number = h ? autoplay_stop_signal() : 0) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    code = 128 + signal_number;
  }
  return code;
}

void log_rotate_set_limit(long bytes) { g_log_limit = bytes > 0 ? bytes : LOG_RESTART_BYTES; }

int log_rotate() {
  if (!g_app_log_redirected) return 0;
  long position = std::ftell(stdout);
  if (position <= g_log_limit) return 0;
  std::fflush(stdout);
  std::fflush(stderr);
  // The new log is opened before anything is switched, so a log that cannot be reopened
  // stays as it was. Both streams append, so neither overwrites the other's lines.
  int out = open("gorvath.log", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) return -1;
  if (dup2(out, fileno(stdout)) < 0) {
    close(out);
    return -1;
  }
  close(out);
  std::clearerr(stdout);
  std::fseek(stdout, 0, SEEK_END);
  int err = open("gorvath.log", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (err >= 0) {
    dup2(err, fileno(stderr));
    close(err);
  }
  std::printf("log: gorvath.log passed %d MB and starts again\n", 32);
  std::fflush(stdout);
  return 1;
}
