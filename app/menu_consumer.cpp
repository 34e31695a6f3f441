/*
 * Carries what the in-game menus have queued in the HUD record over to the running game, the
 * profile, the settings and the mixer. pause_apply_events takes the results request, the pause
 * outcome, the menu events and the menu sounds, in that order. A save among those events may
 * create the overlay shell for its card dialog, and pause_tick_overlay then steps that shell and
 * handles the events it gives back. The game record holds all the state the two share.
 */
#include "app/menu_consumer.h"

#include <cstdio>
#include <ctime>

#include "app/frontend_events.h"
#include "app/frontend_models.h"
#include "app/game_record.h"
#include "app/pads.h"
#include "audio/music.h"
#include "audio/voices.h"
#include "building/buildings.h"
#include "building/damage_grid.h"
#include "hud/hud.h"
#include "hud/ingame_menu.h"
#include "shell/profile_file.h"
#include "shell/card_dialog.h"
#include "shell/shell.h"
#include "shell/shell_screens.h"
#include "shell/profile_progress.h"
#include "world/flow_director.h"

namespace {

// Menu volumes are divided by this when stored in the game and multiplied by it again for the
// mixer: 0.6 from the menu is kept as 0.8 and reaches snd_set_volumes as 0.6.
const float VOLUME_SCALE = 0.75f;
const float RUMBLE_TEST_STRENGTH = 0.7529412f;

void set_volumes(GameRecord* g, int fade_ms) {
  snd_set_volumes(g->play.effects_volume * VOLUME_SCALE, g->play.music_volume * VOLUME_SCALE, fade_ms);
}

// The options page's values into the profile and the mixer.
void apply_options(GameRecord* g, HudRecord* hud) {
  float sfx = 0, music = 0;
  int rumble = 0;
  pause_get_options(hud, &sfx, &music, &rumble);
  game_apply_audio_options(g, sfx, music, rumble);
}

// Whole seconds scaled to milliseconds, so two calls within one second give the same stamp.
uint64_t now_ms() { return (uint64_t)std::time(nullptr) * 1000u; }

// Saves the profile after a block when it is bound to its file.
void save_profile(GameRecord* g, int advance) {
  // The campaign advances before the save conditions are tested, so it moves on even when no save
  // follows.
  if (advance && g->play.world.campaign_results) profile_campaign_advance(&g->profile);
  if (!profile_needs_save(&g->profile) || !g->profile.autoload || !g->play.profile_in_use) return;
  // The save goes through the memory-card dialog: the front-end's shell, else the game's
  // overlay shell, made once and kept; only when neither exists is the file written at once.
  ShellProfileView view;
  frontend_build_profile_view(g, &view);
  if (!g->frontend_shell && !g->play.overlay_shell) {
    g->play.overlay_shell = shell_create_card_only(&g->play.archive, g->gui_ok ? &g->common_gui_bundle : nullptr, &view);
    g->card_space_countdown = 0.0f;  // the new shell learns the free space on its first tick
  }
  Shell* shell = g->frontend_shell ? g->frontend_shell : g->play.overlay_shell;
  if (shell) {
    // A shell that already existed may hold the view of an earlier save, so it gets the current
    // one before the autosave starts.
    shell_set_profile_view(shell, &view);
    shell_start_autosave(shell);
    return;
  }
  if (profile_save(&g->profile, g->profile_path, 0, now_ms()) < 0)
    std::printf("could not write the profile %s\n", g->profile_path);
}

// The meaning of the event's parameter depends on its kind: a fade in milliseconds, a rumble
// duration, a flag or a language index. Unknown kinds are ignored.
void apply_event(GameRecord* g, HudRecord* hud, const UiEvent* e) {
  switch (e->kind) {
    case UI_EV_MUSIC_VOLUME:
      // The two volume events change only the game's copy and the mixer; the profile gets its
      // volumes through apply_options.
      g->play.music_volume = e->value / VOLUME_SCALE;
      set_volumes(g, e->parameter);
      break;
    case UI_EV_SFX_VOLUME:
      g->play.effects_volume = e->value / VOLUME_SCALE;
      set_volumes(g, 0);
      break;
    case UI_EV_RUMBLE: g_pad_rumble_enabled = profile_set_rumble(&g->profile, e->value != 0, e->parameter); break;
    case UI_EV_RUMBLE_TEST:
      // The parameter is in milliseconds, so 500 rumbles pad 0 for 0.5 seconds.
      if (pads_enabled && g_pad_rumble_enabled) pad_rumble(0, RUMBLE_TEST_STRENGTH, (float)e->parameter / 1000.0f);
      break;
    case UI_EV_MUSIC_START: {
      // The level's music is the loaded block's "Music" name.
      const World* w = &g->play.world;
      const char* music = w->loaded ? w->scene.music : nullptr;
      if (!mus_is_playing() && music && music[0]) mus_play_now(music);
      break;
    }
    case UI_EV_APPLY_OPTIONS: apply_options(g, hud); break;
    case UI_EV_SAVE_PROFILE: save_profile(g, e->parameter != 0); break;
    // save_profile does nothing without this flag, so this event has to come before the save event
    // that relies on it.
    case UI_EV_PROFILE_AUTOLOAD: g->profile.autoload = 1; break;
    case UI_EV_GRAPHICS: game_apply_graphics(g, pause_get_graphics_settings(hud), e->parameter != 0); break;
    case UI_EV_LANGUAGE:
      // Below 0 is refused as well: the language names are a table indexed from 0.
      if (e->parameter >= 0 && e->parameter < SETTINGS_LANGUAGE_COUNT && g->settings) {
        g->settings->language = e->parameter;
        std::printf("settings: language=%s from the next start\n", settings_language_name(e->parameter));
        if (g->settings_in_use) settings_save(g->settings, SETTINGS_FILE);
      }
      break;
    default: break;
  }
}

}  // namespace

void game_apply_audio_options(GameRecord* g, float sfx, float music, int rumble) {
  profile_set_sfx_volume(&g->profile, sfx);
  profile_set_music_volume(&g->profile, music);
  g_pad_rumble_enabled = profile_set_rumble(&g->profile, rumble, 1);
  g->play.effects_volume = sfx / VOLUME_SCALE;
  g->play.music_volume = music / VOLUME_SCALE;
  set_volumes(g, 0);
}

void game_apply_graphics(GameRecord* g, const GraphicsSnapshot* c, int write) {
  if (!c || !g->settings || !g->window_state) return;
  // Starting from a copy keeps the settings that the graphics menu does not cover, such as the
  // language.
  Settings chosen = *g->settings;
  chosen.ao = c->ambient_occlusion;
  chosen.smaa = c->smaa;
  chosen.msaa = c->msaa;
  chosen.aniso = c->anisotropy;
  chosen.mips = c->mipmaps;
  chosen.fullscreen = c->fullscreen;
  chosen.vsync = c->vsync;
  settings_apply_from_menu(g->settings, g->window_state, &chosen);
  if (write && g->settings_in_use) settings_save(g->settings, SETTINGS_FILE);
}

void pause_apply_events(GameRecord* g) {
  HudRecord* hud = g->play.world.main_hud;
  if (!hud) return;
  FlowDirector* flow = g->play.world.flow;

  const int request = results_take_request(hud);
  if (request && flow) {
    // The state is read before flow_set_choice passes the retry on, and progress is synced before
    // the player's values are reset.
    if (request == RESULTS_REQUEST_RETRY && flow_state(flow) == FLOW_STATE_GAME_OVER) {
      profile_sync_progress(&g->profile);
      profile_reset_player_values(&g->profile);
      // A hidden monster found just before the game was lost is withdrawn with its walk.
      if (reveal_is_active(&g->play.reveals))
        reveal_hide_slot(g->play.slots, GAME_MAX_PLAYERS, &g->play.world, reveal_take_pending(&g->play.reveals));
    }
    flow_set_choice(flow, request);
  }

  const int outcome = pause_take_outcome(hud);
  if (outcome == PAUSE_OUTCOME_OPTIONS) {
    apply_options(g, hud);
  } else if (outcome == PAUSE_OUTCOME_QUIT) {
    // Without a flow director the flag ends the game directly; the main loop tests it in its game
    // frame.
    if (flow) flow_force_end(flow);
    else g->end_of_game = 1;
  }

  UiEvent events[MENU_CONSUMER_BATCH];
  const int n = ui_take_events(hud, events, MENU_CONSUMER_BATCH);
  frontend_push_display(g);  // the options lists start from the current display settings
  for (int i = 0; i < n; i++) apply_event(g, hud, &events[i]);

  UiSoundEvent sounds[MENU_CONSUMER_BATCH];
  const int s = ui_take_sound_events(hud, sounds, MENU_CONSUMER_BATCH);
  for (int i = 0; i < s; i++) {
    if (sounds[i].value == 0) snd_play(sounds[i].name, nullptr, 1.0f);
    else snd_stop_named(sounds[i].name);
  }
}

void pause_tick_overlay(GameRecord* g, float dt) {
  Shell* shell = g->play.overlay_shell;
  if (!shell) return;
  frontend_update_card_space(g, dt);
  shell_tick(shell, dt);
  frontend_update_gui_effects(g, shell, dt);
  ShellEvent events[MENU_CONSUMER_BATCH];
  // Taking batches until one comes back empty handles a queue longer than one batch, and events
  // added meanwhile, within the same tick.
  for (int n; (n = shell_take_events(shell, events, MENU_CONSUMER_BATCH)) > 0;)
    for (int i = 0; i < n; i++) {
      const ShellEvent* e = &events[i];
      if (e->kind == SHELL_EV_CLEAR_AUTOLOAD) {
        // With autoload cleared, later saves return early until UI_EV_PROFILE_AUTOLOAD sets it
        // again.
        g->profile.autoload = g->profile.saved_flag = 0;
        results_set_save_requested(g->play.world.main_hud, 0);
      } else if (e->kind == SHELL_EV_SOUND) {
        snd_play(e->name, nullptr, 1.0f);
      } else {
        frontend_card_operation(g, shell, e);
      }
    }
  hud_set_overlay_active(g->play.world.main_hud, shell_card_dialog_open(shell));
}
