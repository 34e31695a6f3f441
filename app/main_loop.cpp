#include "app/main_loop.h"

#include "app/app_main.h"
#include "app/game_cameras.h"
#include "app/game_input.h"
#include "app/pads.h"
#include "app/platform/platform.h"
#include "app/settings.h"
#include "app/window.h"
#include "app/game_record.h"
#include "app/session.h"
#include "audio/voices.h"
#include "hud/hud.h"
#include "render/renderer.h"
#include "world/block_setup.h"
#include "world/world.h"
#include "world/world_files.h"
#include "world/world_services.h"
#include "world/world_step.h"
#include "render/frame_clear.h"
#include "render/screenshot.h"

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

enum { VK_F12 = 0x7B };

static long g_log_limit = LOG_RESTART_BYTES;

void main_loop_init(MainLoop* m, WindowState* window, Settings* settings) {
  std::memset(m, 0, sizeof *m);
  m->window = window;
  m->settings = settings;
  m->city_name = "";
  m->block_name = "-";
}

int main_loop_capture_begin(MainLoop* m, const char* text) {
  if (!text) return 0;
  double start = 0.0, length = 0.0;
  char folder[1024];
  if (std::sscanf(text, "%lf %lf %1023s", &start, &length, folder) != 3) return 0;
  char video_path[1024], audio_path[1024];
  int nv = std::snprintf(video_path, sizeof video_path, "%s/video.rgb", folder);
  int na = std::snprintf(audio_path, sizeof audio_path, "%s/audio.raw", folder);
  FILE* video = (nv > 0 && nv < (int)sizeof video_path) ? std::fopen(video_path, "wb") : nullptr;
  FILE* audio = (video && na > 0 && na < (int)sizeof audio_path) ? std::fopen(audio_path, "wb") : nullptr;
  if (!video || !audio) {
    if (video) std::fclose(video);
    std::printf("capture: cannot write into %s\n", folder);
    return -1;
  }
  m->capture_video = video;
  m->capture_audio = audio;
  m->capture_start = std::lround(start * 60.0);
  m->capture_end = m->capture_start + 2 * std::lround(length * 30.0);
  m->capture_step = 0;
  m->capturing = 1;
  m->real_time_sound = 1;
  // Sound: the effects and music master gains become 0.5 each (snd_set_master_gains).
  std::printf("capture: %dx%d, steps %ld .. %ld\n", m->window->width, m->window->height, m->capture_start,
              m->capture_end);
  return 1;
}

static void capture_close(MainLoop* m) {
  if (m->capture_video) std::fclose(m->capture_video);
  if (m->capture_audio) std::fclose(m->capture_audio);
  m->capture_video = m->capture_audio = nullptr;
  m->capturing = 0;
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

// The debug title of windowed game frames.
static void set_debug_title(MainLoop* m, double seconds) {
  char graphics[96];
  settings_describe(m->settings, graphics, sizeof graphics);
  unsigned triangles = render_triangle_count(g_game.renderer);
  // The monster of player 1 joins the title once the game has players with monsters.
  const char* separator = "";
  const char* monster = "";
  char title[256];
  std::snprintf(title, sizeof title, "Wreckhold - %s, %s%s%s%s - %u triangles, %.0f fps%s%s",
                m->city_name ? m->city_name : "", m->block_name ? m->block_name : "-", m->night ? ", night" : "",
                separator, monster, triangles, seconds > 0.0 ? (double)m->frame_counter / seconds : 0.0,
                m->fog ? ", fog" : "", graphics);
  window_set_title(m->window, title);
}

// The end of a game: back to the front-end in front-end mode, else the program ends. 1 when
// the frame ends here.
static int game_frame_end_of_game(MainLoop* m, GameRecord* g) {
  (void)m;
  if (!g->end_of_game) return 0;
  g->end_of_game = 0;
  snd_stop_all_positional();
  if (!g->frontend_mode) {
    m->window->close = 1;
    return 0;
  }
  // Without a flow director the game's outcome is: returned, quit to menu, nothing else.
  ShellReturnRecord ret = g->shell_return;
  ret.returned = 1;
  ret.quit_to_menu = 1;
  ret.change_monster = 0;
  ret.level_complete = 0;
  ret.ranking = -1;
  ret.campaign_finished = 0;
  ret.game = g->game_start;
  g->game_camera_flag = 0;
  if (session_enter_shell(g, &ret) != 0) m->window->close = 1;  // no front-end to go back to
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

// Block chaining: the flow director asked for the next block of the level.
static void game_frame_chain_block(GameRecord* g) {
  if (!g->world_exists || g->block_change_request < 0) return;
  for (int i = 0; i < g->player_count && i < GAME_MAX_PLAYERS; i++) g->slots[i].y -= g->block_offset;
  camera_shift_y(&g->game_camera, -g->block_offset);
  g->camera_pose[1] -= g->block_offset;
  g->block_offset = 0.0f;
  g->current_block = g->block_change_request;
  g->block_change_request = -1;
  g->restart_flag = 1;
  world_setup_block();
  g->previous_block = -1;
  g->restart_flag = 0;
}

int main_loop_frame(MainLoop* m) {
  WindowState* w = m->window;
  window_pump_messages(w);
  main_loop_clock(m);

  // Capture step.
  m->video_due = 0;
  if (m->capturing) {
    if (m->capture_step == m->capture_end) {
      capture_close(m);
      std::printf("capture: %ld frames\n", (m->capture_end - m->capture_start) / 2);
      return 0;
    }
    if (m->capture_step >= m->capture_start) {
      // Sound: snd_render_capture renders 800 sample frames whose 3200 bytes go to "audio.raw".
      m->video_due = (m->capture_step - m->capture_start) % 2 == 0;
    }
    m->capture_step++;
  }

  // Game time stops while an in-game menu holds the game (no HUD exists yet).
  if (!hud_menu_blocks_game(nullptr)) m->game_time += m->dt;

  // Pads: this frame's states after the previous ones, and the rumble scale.
  if (g_pads_enabled) {
    std::memcpy(g_pads_previous, g_pads, sizeof g_pads);
    g_pad_mask = pad_poll(g_pads, w->focus, w->device_changes);
    pad_set_rumble_scale(g_pad_rumble_enabled ? 1.0f : 0.0f);
  }

  // Escape: in the front-end it acts as Backspace, in a game as P (or Backspace in a menu);
  // a game counts once a flow director runs it, so far it closes the window there.
  GameRecord* g = &g_game;
  input_map_escape(w, g->frontend_shell != nullptr, 0, 0);
  settings_hotkeys(m->settings, w);

  int world_stepped = 0;
  if (g->frontend_shell) {
    // Front-end frame: a start request turns into a game.
    if (g->start_request) {
      g->start_request = 0;
      session_start_from_shell(g);
      return w->close ? 0 : 1;
    }
    // Then shell_feed_input, gui_set_widescreen_offset, gui_build_draw_items,
    // frontend_build_model_list, snd_update, render_set_overlay_time.
  } else {
    // Game frame. First snd_pause_all on a change of the menu hold, the in-game menu input
    // and flow_request_skip (with the HUD and the flow director).
    if (game_frame_end_of_game(m, g)) return w->close ? 0 : 1;
    game_input_menus(g, w, m->dt_clamped);
    game_frame_chain_block(g);
    // Then the debug keys and the free camera's mouse and keys.
    // The game step runs while the game camera is on and player 1's monster is in the world;
    // otherwise the view mode advances only the buildings, traffic and parade (none exists
    // yet) and the free camera gives the view.
    const MonsterSlot* p1 = &g->slots[0];
    int p1_in_world = g->player_count > 0 && p1->monster_index >= 0 && g->world_scene.monster_row_count > 0 &&
                      g->world_scene.monster_rows[0].body >= 0 && g->world_scene.instances;
    if (g->world_exists && g->game_camera_flag && p1_in_world) {
      // First script_run_game on the first such frame of a --shot run.
      game_input_players(g, w);
      float aspect = w->width > 0 ? (float)w->height / (float)w->width : 0.75f;
      world_step(m->shot_file ? 0.0f : m->dt_clamped, aspect);
      world_stepped = 1;
      // Then monsters_debug_set_time; the view is the game camera's with its shakes.
      game_cameras_view(g, &g->free_camera);
      m->view_from_game = 1;
    } else if (g->world_exists) {
      view_mode_camera(m, &g->free_camera);
      // View mode: the collision world, the buildings and the world clock advance.
      world_rebuild_collision();
      const WorldServices* s = &g_world_services;
      if (s->buildings_update) s->buildings_update(s->user, &g->world_scene, m->dt_clamped);
      g->world_scene.world_clock += m->dt_clamped;
    }
  }
  // snd_set_listener and snd_update; with a world instances_animate, then after a game step
  // monsters_apply_attacks, else no debug attack spheres are kept.
  if (!g->frontend_shell && g->world_exists && !world_stepped) g->world_scene.debug_sphere_count = 0;
  // With the autoplay harness, autoplay_observe gives the flags: bit 0 a screenshot is
  // due, bit 1 the final shot.
  int harness_flags = 0;
  if (m->automated && (harness_flags & 3) == 0 && !m->video_due) return w->close ? 0 : 1;

  // The frame's draw lists (particles, shadows, effect shapes, HUD) join with their modules;
  // the view is the free camera's (the game camera comes with the camera module).
  if (g->renderer) {
    const int size[2] = {w->width, w->height};
    double seconds = m->shot_file ? m->debug_time : m->game_time;
    render_draw_frame(g->renderer, size, &g->free_camera, seconds, g->frontend_shell ? 0 : m->fog);
  } else {
    render_clear_frame(w->width, w->height);
  }

  // Frame output.
  if (m->video_due) shot_write_raw(m->capture_video, w->width, w->height);
  if (m->automated && (harness_flags & 3) == 0) return w->close ? 0 : 1;
  if (m->shot_file) {
    // The camera line is printed when the view comes from the game camera; with the
    // harness the name is autoplay_pending_shot's and autoplay_shot_done is told.
    if (shot_write_png(m->shot_file, w->width, w->height) == 0) std::printf("wrote %s\n", m->shot_file);
    else std::printf("cannot write %s\n", m->shot_file);
    return 0;
  }
  if (w->pressed[VK_F12]) {
    char name[32];
    std::snprintf(name, sizeof name, "shot_%03d.png", ++m->shot_counter);
    if (shot_write_png(name, w->width, w->height) == 0) std::printf("wrote %s\n", name);
  }
  window_swap_buffers(w);

  // Title period.
  m->frame_counter++;
  double seconds = m->frame_time - m->period_start;
  if (seconds > 0.5) {
    if (!m->is_dev) log_rotate();
    if (m->is_dev || platform_getenv("GORVATH_DEBUGTITLE")) {
      set_debug_title(m, seconds);
      m->frame_counter = 0;
      m->period_start = m->frame_time;
    }
  }
  return w->close ? 0 : 1;
}

int main_loop_run(MainLoop* m) {
  m->prev_clock = m->start_time;
  m->period_start = m->start_time;
  if (!m->shot_file) m->real_time_sound = 1;
  while (!m->window->close && main_loop_frame(m)) {
  }
  return main_loop_cleanup(m);
}

int main_loop_cleanup(MainLoop* m) {
  capture_close(m);
  // In order: session_close_overlay, render_destroy, (mgraph_free and mdata_free of each
  // loaded monster once monsters exist), world_destroy, world_files_close, snd_out_close,
  // snd_banks_unload.
  GameRecord* g = &g_game;
  session_close_overlay(g);
  render_destroy(g->renderer);
  g->renderer = nullptr;
  if (g->world_exists) {
    world_destroy(&g->world_scene);
    g->world_exists = 0;
  }
  g->world_loaded = 0;
  world_files_close(g->city_files);
  g->city_files = nullptr;
  window_destroy(m->window);
  // The exit code is autoplay_finish's when the harness runs.
  return 0;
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
