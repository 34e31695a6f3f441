/*
 * Carries out what the front-end shell asks of the world outside it: sound, music, rumble,
 * settings, the profile file and movies. Events are taken from the shell's queue and performed in
 * order, and afterwards an open movie is moved on to the shell's movie clock. Changes to the
 * profile travel back as a freshly built view, which is what the shells work from. Card operations
 * also run without a shell, and the free-space figure goes to the overlay shell when there is no
 * front-end shell.
 */
#include "app/frontend_events.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/game_record.h"
#include "app/menu_consumer.h"
#include "app/pads.h"
#include "audio/mixer.h"
#include "audio/movie/movie_player.h"
#include "audio/music.h"
#include "audio/voices.h"
#include "hud/hud.h"
#include "app/settings.h"
#include "render/overlay.h"
#include "shell/front_screens.h"
#include "shell/profile_file.h"
#include "shell/profile_progress.h"
#include "shell/monster_select.h"
#include "shell/shell.h"
#include "shell/shell_loading.h"

namespace {

// The target must hold SHELL_NAME_SIZE bytes, terminator included; longer names are cut. A null
// name gives an empty string, and the copy is skipped then because memcpy must not be given a null
// source.
void copy_name(char* out, const char* in) {
  size_t n = in ? strnlen(in, SHELL_NAME_SIZE - 1) : 0;
  if (n) std::memcpy(out, in, n);
  out[n] = 0;
}

void fill_group(ShellProfileProgress* out, const ProfileProgress& p) {
  out->city_slot = p.city_slot;
  out->night = p.night != 0;
  out->start_block = p.start_block;
  for (int k = 0; k < PROFILE_MAX_PLAYERS; k++) out->monster_slots[k] = p.monster_slots[k];
}

// A -2 from profile_save is reported as lack of room; its other negative results count as a write
// error.
int save_error(int r) { return r == -2 ? CARD_ERROR_NO_SPACE : CARD_ERROR_WRITE; }

const char* error_text(int code) {
  switch (code) {
    case CARD_ERROR_NO_SPACE: return "no room to write it";
    case CARD_ERROR_WRITE: return "cannot write it";
    case CARD_ERROR_NOT_FOUND: return "not found";
    default: return "corrupt";
  }
}

}  // namespace

// This follows the system clock, which can be set back, so it suits time stamps but not the
// measuring of intervals.
uint64_t frontend_now_ms() {
  using namespace std::chrono;
  return (uint64_t)duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void frontend_build_profile_view(const GameRecord* g, ShellProfileView* v) {
  // Entries past the profile's monster or city count keep this zero, as does the found name when
  // no save file was found.
  std::memset(v, 0, sizeof *v);
  const PlayerProfile* p = &g->profile;
  v->on_file = p->on_file;
  v->autoload = p->autoload && g->play.profile_in_use;
  v->saved = p->saved_flag;
  v->prompt_done = p->prompt_done;
  // The question needs a run that keeps a profile, with autoload wanted and no save file name
  // known.
  v->ask_for_profile = g->profile_autoload && !g->profile_name_flag && g->play.profile_in_use;
  v->four_players = g->four_players;
  copy_name(v->name, p->saved.name);
  // A profile that counts more monsters than the view has room for loses the surplus here instead
  // of writing past the row; the cities are held the same way.
  const int monsters = p->monster_count < SHELL_MAX_MONSTERS ? p->monster_count : SHELL_MAX_MONSTERS;
  for (int player = 0; player < PROFILE_MAX_PLAYERS; player++)
    for (int i = 0; i < monsters; i++) v->monster_flags[player][i] = (uint8_t)profile_monster_flags(p, player, i);
  const int cities = p->city_count < SHELL_MAX_CITIES ? p->city_count : SHELL_MAX_CITIES;
  for (int i = 0; i < cities; i++) {
    v->city_flags[i] = (uint8_t)profile_city_flags(p, i);
    v->city_resume_blocks[i] = profile_city_resume_block(p, i);
  }
  v->sfx_volume = profile_sfx_volume(p);
  v->music_volume = profile_music_volume(p);
  v->rumble = profile_rumble(p);
  v->cheat_flags = (int32_t)p->cheat_flags;
  v->needs_save = profile_needs_save(p);
  v->save_file_found = g->profile_name_flag;
  if (g->profile_name_flag) copy_name(v->found_name, g->frontend_profile_name[0] ? g->frontend_profile_name : "Profile");
  v->language = g->play.language;
  v->region = g->region;
  // The order is part of the view's meaning: the saved progress at 0, then the two working copies
  // at 1 and 2.
  fill_group(&v->progress[0], p->saved.stored);
  fill_group(&v->progress[1], p->working_a);
  fill_group(&v->progress[2], p->working_b);
  v->generation = g->profile_generation;
}

// Create and load work on a copy and replace the live profile only once the file step has
// succeeded, so a failure leaves it as it was. A save writes the live profile itself. A null
// request gives -1.
int frontend_card_operation(GameRecord* g, Shell* shell, const ShellEvent* req) {
  if (!req) return -1;
  const int kind = req->kind;
  if (kind != SHELL_EV_CARD_LOAD && kind != SHELL_EV_CARD_CREATE && kind != SHELL_EV_CARD_SAVE) return kind;
  const int saving = g->play.profile_in_use;
  const char* path = g->profile_path ? g->profile_path : PROFILE_DEFAULT_PATH;
  int error = 0;
  const char* reason = nullptr;  // why a save failed, for its line
  if (kind == SHELL_EV_CARD_SAVE) {
    // With saving off nothing is written, and the dialog must not claim it was; a failed save is not marked saved.
    if (!saving) {
      error = CARD_ERROR_WRITE;
      reason = "this run keeps no profile";
    } else {
      const int r = profile_save(&g->profile, path, 1, frontend_now_ms());
      // The text for errno is fetched straight after the failed save, before another library call
      // can change it.
      if (r < 0) error = save_error(r), reason = std::strerror(errno);
      else g->profile.saved_flag = 1;
    }
  } else if (kind == SHELL_EV_CARD_CREATE) {
    // The new profile starts as a copy of the current one, on the heap, and profile_reset then
    // works on that copy.
    auto copy = std::make_unique<PlayerProfile>(g->profile);
    char name[SHELL_NAME_SIZE];
    std::memcpy(name, req->name, SHELL_NAME_SIZE - 1);
    // The copy above takes a fixed number of bytes, so the terminator is set here whatever the
    // request held.
    name[SHELL_NAME_SIZE - 1] = 0;
    profile_reset(copy.get(), name);
    copy->on_file = 1;
    if (saving) {
      const int r = profile_save(copy.get(), path, 1, frontend_now_ms());
      if (r < 0) {
        error = save_error(r);
        reason = std::strerror(errno);
      } else {
        g->profile = *copy;
        // The generation goes up when the whole profile is replaced, here and on load but not on a
        // save, and reaches the shell through the view.
        g->profile_generation++;
        g->profile_name_flag = 1;
        copy_name(g->frontend_profile_name, g->profile.saved.name);
      }
    } else {
      // In a run that keeps no profile the new one still takes effect in memory, and the operation
      // reports success.
      g->profile = *copy;
      g->profile_generation++;
    }
  } else {
    if (!saving) {
      error = CARD_ERROR_NOT_FOUND;
    } else {
      auto copy = std::make_unique<PlayerProfile>(g->profile);
      const int r = profile_load(copy.get(), path);
      // Three outcomes of profile_load are told apart: negative is reported as not found, 0 as
      // corrupt, and a positive result is a loaded profile.
      if (r < 0) error = CARD_ERROR_NOT_FOUND;
      else if (r == 0) error = CARD_ERROR_CORRUPT;
      else {
        g->profile = *copy;
        // These flags must follow the assignment, which would otherwise overwrite them with the
        // copy's values.
        g->profile.on_file = g->profile.autoload = g->profile.saved_flag = 1;
        profile_sync_progress(&g->profile);
        g->profile_generation++;
      }
    }
  }
  if (error && reason) std::printf("the profile %s: %s: %s\n", path, error_text(error), reason);
  else if (error) std::printf("the profile %s: %s\n", path, error_text(error));
  if (shell) {
    ShellProfileView view;
    frontend_build_profile_view(g, &view);
    // The view goes in before the result, so the shell already has the new profile state when it
    // is told that the operation ended.
    shell_set_profile_view(shell, &view);
    shell_card_done(shell, error);
  }
  return error;
}

namespace {

// Volume events carry the scaled figure: an amount of 0.6 is stored as 0.6 / 0.75 = 0.8, and
// set_volumes multiplies it back to 0.6 for the mixer. Both directions must use the same factor.
constexpr float VOLUME_SCALE = 0.75f;
constexpr int FRONTEND_EVENT_BATCH = 32;
constexpr float RUMBLE_PULSE_STRENGTH = 0.7529412f;

void set_volumes(GameRecord* g) {
  snd_set_volumes(g->play.effects_volume * VOLUME_SCALE, g->play.music_volume * VOLUME_SCALE, 0);
}

void refresh_view(GameRecord* g, Shell* shell) {
  ShellProfileView view;
  frontend_build_profile_view(g, &view);
  shell_set_profile_view(shell, &view);
}

// An earlier movie is closed first, which also detaches its sound. If the new one cannot be
// opened, the shell is not told of a start and no stream is attached.
void start_movie(GameRecord* g, Shell* shell, const char* name) {
  frontend_close_movie(g);
  char chosen[96];
  g->movie = movie_open_localized(&g->play.archive, name, g->play.language + 1, g->region, chosen, sizeof chosen);
  if (!g->movie) {
    std::printf("no movie %s\n", name);
    return;
  }
  shell_movie_started(shell);
  snd_set_stream_source(frontend_movie_audio, g->movie);
  if (std::getenv("GORVATH_TRACE")) std::printf("  movie %s (%s)\n", name, chosen);
}

// Advances the open movie to the shell's movie clock.
void movie_step(GameRecord* g, Shell* shell) {
  if (!g->movie) return;
  // A negative movie clock, or no shell at all, means that nothing is playing any more, so the
  // movie is closed.
  if (!shell || shell_movie_clock(shell) < 0.0f) {
    frontend_close_movie(g);
    return;
  }
  const double t = shell_movie_clock(shell);
  int changed = 0;
  const MoviePicture* picture = movie_decode_to_time(g->movie, t, &changed);
  int width = 0, height = 0;
  movie_get_size(g->movie, &width, &height);
  if (picture) {
    // The pixels go to the renderer only when decoding reached a new picture; the shell's flag is
    // set in either case.
    if (changed && g->renderer) render_set_video_frame(g->renderer, picture->pixels, width, height);
    shell_set_movie_picture(shell, 1);
  }
  if (movie_is_finished(g->movie, t)) {
    if (std::getenv("GORVATH_TRACE")) std::printf("  movie over: %d pictures\n", movie_get_frame_count(g->movie));
    // The shell is only notified here. The movie stays open until a later step finds the clock
    // negative or something else closes it.
    shell_movie_over(shell);
  }
}

// Performs one event; 1 for a start-game event.
int perform(GameRecord* g, Shell* shell, const ShellEvent* e) {
  if (std::getenv("GORVATH_TRACE"))
    std::printf("  shell event %d (%s) %d %.2f\n", e->kind, e->name, e->value, e->amount);
  switch (e->kind) {
    case SHELL_EV_SOUND: snd_play(e->name, nullptr, 1.0f); break;
    case SHELL_EV_MUSIC:
      // An empty name is the request for silence: the current music fades out.
      if (e->name[0]) mus_play(e->name, 0.5f, 0.5f);
      else mus_fade_out(0.5f);
      break;
    case SHELL_EV_MUSIC_VOLUME:
      g->play.music_volume = e->amount / VOLUME_SCALE;
      set_volumes(g);
      break;
    case SHELL_EV_SFX_VOLUME:
      g->play.effects_volume = e->amount / VOLUME_SCALE;
      set_volumes(g);
      break;
    // The pads' switch takes what profile_set_rumble returns, not the event's value directly.
    case SHELL_EV_RUMBLE: g_pad_rumble_enabled = profile_set_rumble(&g->profile, e->value != 0, 0); break;
    case SHELL_EV_RUMBLE_PULSE:
      // The event gives milliseconds and the pad takes seconds: 250 becomes 0.25. The pulse goes
      // to pad 0.
      if (pads_enabled && g_pad_rumble_enabled) pad_rumble(0, RUMBLE_PULSE_STRENGTH, (float)e->value / 1000.0f);
      break;
    case SHELL_EV_APPLY_AUDIO: {
      float sfx = 0.0f, music = 0.0f;
      int32_t rumble = 0;
      shell_audio_options(shell, &sfx, &music, &rumble);
      game_apply_audio_options(g, sfx, music, rumble);
      break;
    }
    case SHELL_EV_PROFILE_DIRTY: profile_request_save(&g->profile); break;
    case SHELL_EV_PROGRESS:
      // A nonzero value syncs the progress and 0 reverts it. Either way the view's progress groups
      // are out of date, hence the refresh.
      if (e->value) profile_sync_progress(&g->profile);
      else profile_revert_progress(&g->profile);
      refresh_view(g, shell);
      break;
    case SHELL_EV_ATTRACT_DEMO: std::printf("attract mode demo %d: %s\n", e->value, e->name); break;
    case SHELL_EV_CARD_LOAD:
    case SHELL_EV_CARD_CREATE:
    case SHELL_EV_CARD_SAVE: frontend_card_operation(g, shell, e); break;
    case SHELL_EV_CLEAR_AUTOLOAD: g->profile.autoload = g->profile.saved_flag = 0; break;
    case SHELL_EV_CHEATS: g->profile.cheat_flags = (CheatFlags)e->value; break;
    case SHELL_EV_START_GAME: return 1;
    case SHELL_EV_GRAPHICS: game_apply_graphics(g, shell_graphics_options(shell), e->value != 0); break;
    case SHELL_EV_LANGUAGE:
      // The language is stored in the settings but g->play.language is left alone, so the running
      // game keeps its own. The file is written only when settings are in use.
      if (e->value < 0 || e->value > 7 || !g->settings) break;
      g->settings->language = e->value;
      std::printf("settings: language=%s from the next start\n", settings_language_name(e->value));
      if (g->settings_in_use) settings_save(g->settings, SETTINGS_FILE);
      break;
    case SHELL_EV_MOVIE: start_movie(g, shell, e->name); break;
    case SHELL_EV_REBUILD_CARDS: shell_rebuild_cards(shell, -1); break;
    default: break;
  }
  return 0;
}

}  // namespace

// A start-game event does not end the loop: later events are still performed, and the result
// remembers the start. Without a shell the loop is skipped, but movie_step still runs and closes
// an open movie.
int frontend_handle_events(GameRecord* g) {
  Shell* shell = g->frontend_shell;
  int started = 0;
  ShellEvent batch[FRONTEND_EVENT_BATCH];
  // The take leaves what does not fit in the batch queued, so every event queued before the call
  // is performed here, in order (dropping the rest could lose a start-game or a card save).
  for (int n; shell && (n = shell_take_events(shell, batch, FRONTEND_EVENT_BATCH)) > 0;)
    for (int i = 0; i < n; i++) started |= perform(g, shell, &batch[i]);
  // Coming after the events, this gives a movie started just now its first decoding step in the
  // same call.
  movie_step(g, shell);
  return started;
}

// The context is the movie that start_movie handed to the mixer together with this function.
int frontend_movie_audio(void* context, int16_t* buffer, int frames) { return movie_read_audio(context, buffer, frames); }

void frontend_close_movie(GameRecord* g) {
  if (!g->movie) return;
  // The mixer must let go of the stream before movie_close, or it could go on reading from a
  // closed movie.
  snd_set_stream_source(nullptr, nullptr);
  if (g->renderer) render_set_video_frame(g->renderer, nullptr, 0, 0);
  movie_close(g->movie);
  g->movie = nullptr;
  if (g->frontend_shell) shell_set_movie_picture(g->frontend_shell, 0);
}

void frontend_push_display(GameRecord* g) {
  if (!g->settings) return;
  const Settings* s = g->settings;
  // The values are matched to the snapshot's fields by position, so a change to the field order
  // there must be repeated here.
  GraphicsSnapshot d = {s->ao, s->smaa, s->msaa, s->aniso, s->mips, s->fullscreen, s->vsync, s->language};
  if (g->frontend_shell) shell_set_display(g->frontend_shell, &d);
  if (g->play.world.main_hud) hud_set_graphics_settings(g->play.world.main_hud, &d);
}

void frontend_update_card_space(GameRecord* g, float step) {
  // In a game the overlay shell's card dialog saves the profile: it needs the figure as well,
  // or every in-game save would fail for want of room.
  Shell* shell = g->frontend_shell ? g->frontend_shell : g->play.overlay_shell;
  if (!shell) return;
  if (g->card_free_space >= 0) {
    shell_set_card_space(shell, g->card_free_space);
    return;
  }
  if (!g->play.profile_in_use) return;
  g->card_space_countdown -= step;
  if (g->card_space_countdown > 0.0f) return;
  // The countdown restarts before the disk is asked, so a failed query also waits a second before
  // the next try.
  g->card_space_countdown = 1.0f;
  char folder[260];
  std::snprintf(folder, sizeof folder, "%s", g->profile_path ? g->profile_path : ".");
  // The folder is the path up to its last separator of either kind: "saves/a.dat" gives "saves/",
  // and a path with no separator gives "./".
  char* slash = std::strrchr(folder, '/');
  char* back = std::strrchr(folder, '\\');
  if (back > slash) slash = back;
  if (slash) slash[1] = 0;
  else std::snprintf(folder, sizeof folder, "./");
  struct statvfs st;
  if (statvfs(folder, &st) != 0) return;  // the shell keeps its last figure
  // Free blocks times the fragment size, in KB: 1000 blocks of 4096 bytes give 4000. The product
  // is taken in 64 bits, and the result is capped at the largest int below.
  const uint64_t kb = (uint64_t)st.f_bavail * st.f_frsize / 1024u;
  shell_set_card_space(shell, kb > 2147483647u ? 2147483647 : (int)kb);
}

