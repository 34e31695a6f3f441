/*
 * Builds the front-end shell, keeps its state and gives the program its way in and out of it.
 * shell_create opens the bundles, reads the monster and city lists, takes over the profile view
 * and any return record, and picks the first phase; shell_create_card_only makes a smaller shell
 * with just the card dialog. Screens report outward through an event queue that shell_take_events
 * drains, while the program pushes views, card results and held input in through the setters. The
 * shell owns its bundles, documents and quads, and shell_destroy releases them.
 */
#include "shell/shell.h"

#include "data/archive.h"
#include "gui/gui_frontend_draw.h"
#include "shell/card_dialog.h"
#include "shell/shell_loading.h"
#include "shell/shell_screens.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The order must match the B_ constants below, which index both the bundles and their loaded
// flags.
const char* const BUNDLE_NAMES[SHELL_BUNDLE_COUNT] = {"Shell.bdp",      "VShell.bdp",     "ShellData.bdp",
                                                      "CommonGUI.bdp",  "MemoryCard.bdp", "Loading.bdp"};
enum { B_SHELL = 0, B_VSHELL = 1, B_DATA = 2, B_COMMON = 3, B_CARD = 4, B_LOADING = 5 };
// Entry 0 matters beyond its name: extended_loaded[0] decides on the extended content in
// shell_create.
const char* const EXTENDED_NAMES[SHELL_EXTENDED_COUNT] = {"Shell.bdg", "VShell.bdg", "CommonGUI.bdg"};

// Reads and opens one bundle labelled "Shell"; 1 when it opened.
int open_bundle(Archive* archive, const char* name, Bundle* out) {
  uint32_t size = 0;
  uint8_t* buffer = archive_read(archive, name, &size);
  if (!buffer) return 0;
  // A result of 0 means opened, and the buffer then stays allocated for the bundle. On failure it
  // is freed here and the bundle zeroed, so nothing half open remains.
  if (bundle_open(out, buffer, size) != 0) {
    std::free(buffer);
    std::memset(out, 0, sizeof *out);
    return 0;
  }
  out->dump_label = "Shell";
  return 1;
}

void add_to_context(Shell* s, Bundle* b) {
  // The context keeps pointers, so a bundle must stay in place as long as the shell uses it.
  // Bundles beyond the limit are left out without an error.
  if (s->gui.bundle_count < GUI_MAX_BUNDLES) s->gui.bundles[s->gui.bundle_count++] = b;
}

void copy_name(char* dst, size_t size, const char* src) {
  std::snprintf(dst, size, "%s", src ? src : "");
}

// The string property of "<prefix><index>" in `data`; "" when absent.
const char* indexed_string(PropertySet data, const char* prefix, int index, const char* key) {
  if (!data.data || index < 0) return "";
  char name[32];
  std::snprintf(name, sizeof name, "%s%d", prefix, index);
  PropertySet set;
  props_find_child_by_leaf(&set, data, name);
  // Offset 0 marks a set that was not found, here and in the lookups of shell_create.
  if (set.offset == 0) return "";
  const char* v = props_find_string(set, key);
  return v ? v : "";
}

// Counts from index 0 up to the first missing or empty name: with Monster0, Monster1 and Monster3
// present the result is 2. The lists therefore must be numbered without gaps.
int count_named(PropertySet data, const char* prefix, const char* key, int limit) {
  int n = 0;
  while (n < limit && indexed_string(data, prefix, n, key)[0]) n++;
  return n;
}

// The view used when the program hands the shell none.
void default_view(ShellProfileView* v) {
  std::memset(v, 0, sizeof *v);
  v->sfx_volume = 0.5f;
  v->music_volume = 0.25f;
  v->rumble = 1;
  // Each player starts with the first two monsters, and the first city is open, so there is
  // something to choose without a profile.
  for (int p = 0; p < PROFILE_MAX_PLAYERS; p++) v->monster_flags[p][0] = v->monster_flags[p][1] = MONSTER_UNLOCKED;
  v->city_flags[0] = CITY_UNLOCKED;
}

void apply_view_group(Shell* s, const ShellProfileProgress& g) {
  shell_apply_selections(s, g.city_slot, g.night, g.start_block, g.monster_slots);
}

}  // namespace

Shell* shell_create(Archive* archive, const ShellReturnRecord* ret, const ShellProfileView* view) {
  if (!archive) return nullptr;
  // Zeroed memory lets shell_destroy run on a shell that is only partly built, as the failure
  // paths below do.
  Shell* s = (Shell*)std::calloc(1, sizeof(Shell));
  if (!s) return nullptr;
  s->archive = archive;
  s->quads = (GuiQuad*)std::calloc(GUI_FRONTEND_MAX_QUADS, sizeof(GuiQuad));
  s->current_screen = -1;
  for (int i = 0; i < SHELL_BUNDLE_COUNT; i++) s->bundle_loaded[i] = open_bundle(archive, BUNDLE_NAMES[i], &s->bundles[i]);
  // Only these three bundles are required; without the VShell, card or loading bundle the shell
  // still starts.
  if (!s->quads || !s->bundle_loaded[B_SHELL] || !s->bundle_loaded[B_DATA] || !s->bundle_loaded[B_COMMON]) {
    shell_destroy(s);
    return nullptr;
  }
  add_to_context(s, &s->bundles[B_SHELL]);
  if (s->bundle_loaded[B_VSHELL]) add_to_context(s, &s->bundles[B_VSHELL]);
  add_to_context(s, &s->bundles[B_COMMON]);
  if (s->bundle_loaded[B_CARD]) add_to_context(s, &s->bundles[B_CARD]);
  if (s->bundle_loaded[B_LOADING]) add_to_context(s, &s->bundles[B_LOADING]);
  add_to_context(s, &s->bundles[B_DATA]);
  const int extra_files = archive->loose_count > 0;
  if (extra_files)
    for (int i = 0; i < SHELL_EXTENDED_COUNT; i++) {
      s->extended_loaded[i] = open_bundle(archive, EXTENDED_NAMES[i], &s->extended[i]);
      if (s->extended_loaded[i]) add_to_context(s, &s->extended[i]);
    }

  // The monster and city lists, from the extended data where it has them.
  props_bind(&s->props, &s->bundles[B_DATA]);
  s->monster_data = props_find_set_by_name(&s->props, "MonsterData");
  s->city_data = props_find_set_by_name(&s->props, "CityData");
  if (extra_files) {
    // This bundle serves only the property lookups and is not added to the drawing context.
    s->data_bdg_loaded = open_bundle(archive, "ShellData.bdg", &s->data_bdg);
    if (s->data_bdg_loaded && props_bind(&s->data_bdg_props, &s->data_bdg) == 0) {
      PropertySet monsters = props_find_set_by_name(&s->data_bdg_props, "MonsterData");
      // The extended city list is used only when the same file also has monsters, so a file with
      // cities alone changes nothing.
      if (monsters.offset != 0) {
        s->monster_data_base = s->monster_data;
        s->monster_data = monsters;
        PropertySet cities = props_find_set_by_name(&s->data_bdg_props, "CityData");
        if (cities.offset != 0) s->city_data = cities;
      }
    }
  }
  s->monster_count = count_named(s->monster_data, "Monster", "Name", SHELL_MAX_MONSTERS);
  s->city_count = count_named(s->city_data, "City", "City", SHELL_MAX_CITIES);
  // A full city list or more than 30 monsters counts as extended, but the fifth upgrade also needs
  // Shell.bdg: 31 monsters give 5 upgrades with it and 4 without.
  if (s->city_count < SHELL_MAX_CITIES && s->monster_count <= 30) {
    s->extended_content = 0;
    s->upgrade_count = 4;
  } else {
    s->extended_content = s->extended_loaded[0] ? 1 : 0;
    s->upgrade_count = 4 + s->extended_content;
  }

  if (view) s->view = *view;
  else default_view(&s->view);
  s->gui.language = s->view.language;
  s->cheat_flags = (CheatFlags)s->view.cheat_flags;
  s->cheat_digit = -1;
  s->pending_attract_movie = -1;
  // The default view leaves its region at 0, so a shell without a view gets region 1 here.
  s->region = view ? view->region : 1;
  s->idle_timer = SHELL_IDLE_SECONDS;
  s->movie_fallback_time = SHELL_MOVIE_FALLBACK_SECONDS;

  if (ret) s->returned_record = *ret;
  s->start = s->returned_record.game;
  if (s->start.players < 1) s->start.players = 1;
  // Without a record, player p starts on monster p; the selections of a profile on file may
  // replace this just below.
  if (s->returned_record.returned == 0 && !ret)
    for (int p = 0; p < 4; p++) s->start.monster_index[p] = p;
  // A view counts as present when it comes from a profile that is on file: only then does it
  // hold selections of its own to restore.
  if (s->returned_record.returned == 0 && view && view->on_file) apply_view_group(s, view->progress[2]);
  if (!s->start.city_name[0])
    std::strncpy(s->start.city_name, shell_city_name(s, s->start.city_index), GAME_START_NAME_SIZE - 1);

  s->attract_step_base = -1;
  card_dialog_setup(s);
  if (s->returned_record.returned == 1) {
    const ShellReturnRecord& r = s->returned_record;
    s->returned = 1;
    s->idle_timer = r.idle_timer;
    // An idle timer that had run out before the game sends the shell back to the attract phase
    // instead of the menus.
    s->phase = r.idle_timer > 0 ? SHELL_PHASE_MENUS : SHELL_PHASE_ATTRACT;
    s->attract_step_base = r.attract_step_base;
    s->change_monster = r.change_monster;
    s->level_complete = r.level_complete;
    s->quit_to_menu = r.quit_to_menu;
    // This case and the finished campaign return early: they skip shell_load_screens and never arm
    // the profile prompt, so the prompt flag stays 0 from the zeroed shell.
    if (r.game.type == GAME_TYPE_KING_WORLD && !r.quit_to_menu && r.level_complete && r.ranking == -1) {
      shell_show_loading(s);
      return s;
    }
    if (r.campaign_finished) {
      shell_victory_start(s);
      return s;
    }
  } else {
    s->phase = SHELL_PHASE_FIRST_START;
  }
  s->profile_prompt_pending = s->view.prompt_done == 0;
  shell_load_screens(s);
  return s;
}

// Opens the card bundle alone and loads no screens. The extra bundle stays the caller's: it is not
// flagged as loaded, so shell_destroy does not close it, and it must outlive the shell.
Shell* shell_create_card_only(Archive* archive, Bundle* extra, const ShellProfileView* view) {
  if (!archive) return nullptr;
  Shell* s = (Shell*)std::calloc(1, sizeof(Shell));
  if (!s) return nullptr;
  s->archive = archive;
  s->card_only = 1;
  s->current_screen = -1;
  s->quads = (GuiQuad*)std::calloc(GUI_FRONTEND_MAX_QUADS, sizeof(GuiQuad));
  s->bundle_loaded[B_CARD] = open_bundle(archive, BUNDLE_NAMES[B_CARD], &s->bundles[B_CARD]);
  if (!s->quads || !s->bundle_loaded[B_CARD]) {
    shell_destroy(s);
    return nullptr;
  }
  if (extra) add_to_context(s, extra);
  add_to_context(s, &s->bundles[B_CARD]);
  if (view) s->view = *view;
  else default_view(&s->view);
  s->gui.language = s->view.language;
  s->cheat_flags = (CheatFlags)s->view.cheat_flags;
  s->region = s->view.region;
  s->phase = SHELL_PHASE_MENUS;
  s->profile_prompt_pending = s->view.prompt_done == 0;
  // The pad mask stays 0: only presses to a screen read it, and this shell has no screens.
  card_dialog_setup(s);
  // The dialog is all this shell has, so a missing document is a failure here, while shell_create
  // carries on without it.
  if (!s->card.document) {
    shell_destroy(s);
    return nullptr;
  }
  return s;
}

// The loaded flags guard each bundle_close, which makes this usable after a creation that failed
// halfway. The archive belongs to the caller and is left open.
void shell_destroy(Shell* s) {
  if (!s) return;
  for (int i = 0; i < SHELL_SCREEN_COUNT; i++) gui_free_document(s->screens[i]);
  gui_free_document(s->card.document);
  gui_free_document(s->loading.document);
  gui_free_document(s->victory.document);
  if (s->loading.city_bundle_loaded) bundle_close(&s->loading.city_bundle);
  for (int i = 0; i < SHELL_BUNDLE_COUNT; i++)
    if (s->bundle_loaded[i]) bundle_close(&s->bundles[i]);
  for (int i = 0; i < SHELL_EXTENDED_COUNT; i++)
    if (s->extended_loaded[i]) bundle_close(&s->extended[i]);
  if (s->data_bdg_loaded) bundle_close(&s->data_bdg);
  std::free(s->quads);
  std::free(s);
}

int shell_take_events(Shell* s, ShellEvent* out, int capacity) {
  if (!s) return 0;
  if (!out) {
    s->event_count = 0;  // a flush
    return 0;
  }
  if (capacity <= 0) return 0;
  // With 5 events queued and room for 3, three are copied out, the other two move to the front and
  // the count becomes 2. A capacity of 0 leaves the queue alone, unlike a null buffer.
  int n = s->event_count < capacity ? s->event_count : capacity;
  std::memcpy(out, s->events, (size_t)n * sizeof(ShellEvent));
  // Events beyond the caller's room wait for the next call, in order, rather than being dropped:
  // a dropped start-game, card-save or profile event would be lost for good (a game that never
  // starts, a save that never happens).
  std::memmove(s->events, s->events + n, (size_t)(s->event_count - n) * sizeof(ShellEvent));
  s->event_count -= n;
  return n;
}

// Returns -1 without queuing when the queue is full. The event is zeroed first, so fields not set
// here read as 0, and a name too long for its field is cut short.
int shell_push_event(Shell* s, int32_t kind, int32_t value, float amount, const char* name) {
  if (!s || s->event_count >= SHELL_MAX_EVENTS) return -1;
  ShellEvent* e = &s->events[s->event_count++];
  std::memset(e, 0, sizeof *e);
  e->kind = kind;
  e->value = value;
  e->amount = amount;
  copy_name(e->name, sizeof e->name, name);
  return 0;
}

// The result is dropped, so a sound that finds the queue full is simply not played.
void shell_push_sound(Shell* s, const char* name) { shell_push_event(s, SHELL_EV_SOUND, 0, 0.0f, name); }

void shell_push_music(Shell* s, const char* name) { shell_push_event(s, SHELL_EV_MUSIC, 0, 0.5f, name); }

// Points into the shell: writes through it change the next game's settings, and it is valid only
// until shell_destroy.
GameStartRecord* shell_game_start_record(Shell* s) { return s ? &s->start : nullptr; }

// Sets just these three fields and leaves the rest of the record as the caller had it.
// shell_create reads the idle timer and step base back when the record is marked as returned.
void shell_fill_return_record(const Shell* s, ShellReturnRecord* r) {
  if (!s || !r) return;
  r->idle_timer = s->idle_timer;
  r->attract_step_base = s->attract_step_base;
  r->attract_demo_started = s->attract_demo_started;
}

int32_t shell_phase(const Shell* s) { return s ? s->phase : 0; }

const char* shell_screen_name(const Shell* s) {
  if (!s) return "";
  // The order is the priority: loading hides victory, victory hides the card dialog, and that
  // hides the current screen.
  if (s->loading.active) return "Loading";
  if (s->victory.active) return "Victory";
  if (s->card.mode != CARD_DIALOG_CLOSED) return "MemoryCard";
  return shell_screen_title(s->current_screen);
}

void shell_snapshot(const Shell* s, ShellSnapshot* out) {
  if (!out) return;
  // Cleared first, so a null shell gives an all-zero snapshot instead of old values.
  std::memset(out, 0, sizeof *out);
  if (!s) return;
  const ShellMenus& m = s->menus;
  out->menu_level = m.menu_level;
  out->play_mode = m.play_mode;
  out->players_selection = m.players_list ? m.players_list->list_selection : 0;
  out->bots_selection = m.bots_list ? m.bots_list->list_selection : 0;
  out->chosen_mask = m.chosen_mask;
  out->seated_count = m.seated_count;
  out->city_index = m.city_index;
  out->city_locked = m.city_locked;
  out->card_mode = s->card.mode >= 1 && s->card.mode <= 3 ? s->card.mode : 0;
  out->card_kind = s->card.kind;
  out->attract_step = s->attract.step;
  // The code is reported only while the error is shown, and likewise the buttons below only in
  // message mode.
  out->card_error = s->card.error_shown ? s->card.error_code : 0;
  out->card_buttons = s->card.mode == CARD_DIALOG_MESSAGE ? s->card.box_buttons : 0;
}

int32_t shell_set_profile_view(Shell* s, const ShellProfileView* view) {
  if (!s) return 1;
  if (!view) return 0;
  // Taken before the view is overwritten. Selections are applied again only when the generation
  // differs, so a view that changes just volumes or language leaves the current choices alone.
  const int32_t old_generation = s->view.generation;
  s->view = *view;
  if (view->generation != old_generation) apply_view_group(s, view->progress[2]);
  s->gui.language = view->language;
  s->cheat_flags = (CheatFlags)view->cheat_flags;
  // Returns the view's cheat flags, 0 for a null view and 1 for a null shell. The region stays as
  // set at creation.
  return view->cheat_flags;
}

void shell_apply_selections(Shell* s, int city_index, int night, int start_block, const int32_t monsters[4]) {
  if (!s) return;
  GameStartRecord* r = &s->start;
  // An index outside the list falls back to 0: with 5 cities, 5 and -1 both select city 0. The
  // start block is stored unchecked.
  r->city_index = city_index >= 0 && city_index < s->city_count ? city_index : 0;
  std::memset(r->city_name, 0, sizeof r->city_name);
  // Clearing the whole field and copying at most one byte less than its size keeps the name
  // terminated.
  std::strncpy(r->city_name, shell_city_name(s, r->city_index), GAME_START_NAME_SIZE - 1);
  r->night = night != 0;
  r->start_block = start_block;
  for (int p = 0; p < 4; p++) {
    const int m = monsters ? monsters[p] : 0;
    r->monster_index[p] = m >= 0 && m < s->monster_count ? m : 0;
    std::memset(r->monster_name[p], 0, sizeof r->monster_name[p]);
    std::strncpy(r->monster_name[p], shell_monster_name(s, r->monster_index[p]), GAME_START_NAME_SIZE - 1);
  }
}

const char* shell_city_name(const Shell* s, int index) {
  return s ? indexed_string(s->city_data, "City", index, "City") : "";
}

const char* shell_monster_name(const Shell* s, int index) {
  return s ? indexed_string(s->monster_data, "Monster", index, "Name") : "";
}

int shell_profile_prompt_done(const Shell* s) { return s && !s->profile_prompt_pending ? 1 : 0; }

int shell_card_dialog_open(const Shell* s) { return s && s->card.mode != CARD_DIALOG_CLOSED ? 1 : 0; }

// Unlike shell_card_dialog_open, this also counts the autosave icon, which can show while no
// dialog is open.
int shell_card_busy(const Shell* s) { return s && (s->card.mode != CARD_DIALOG_CLOSED || s->card.autosave_icon) ? 1 : 0; }

float shell_card_dialog_alpha(const Shell* s) {
  return s && s->card.document && s->card.document->root ? s->card.document->root->alpha : 0.0f;
}

void shell_card_done(Shell* s, int result) {
  // A result counts only while a request is waiting, so a late or repeated one cannot overwrite
  // the result already taken.
  if (!s || !s->card.request_pending) return;
  s->card.request_pending = 0;
  s->card.operation_result = result;
}

void shell_set_card_space(Shell* s, int kb) {
  if (s) s->card.free_kb = kb > 0 ? kb : 0;
}

void shell_set_held(Shell* s, float analog, uint32_t held_mask) {
  if (!s) return;
  s->held_analog = analog;
  s->held_mask = held_mask;
}

void shell_audio_options(const Shell* s, float* sfx_volume, float* music_volume, int32_t* rumble) {
  // Each output pointer is optional, but with a null shell none is written, so callers should set
  // their own defaults first.
  if (!s) return;
  if (sfx_volume) *sfx_volume = s->view.sfx_volume;
  if (music_volume) *music_volume = s->view.music_volume;
  if (rumble) *rumble = s->view.rumble;
}

void shell_set_display(Shell* s, const GraphicsSnapshot* display) {
  if (s && display) s->display = *display;
}

// Gives direct access to the shell's own choices, not a copy; the display state set above is kept
// separately.
GraphicsSnapshot* shell_graphics_options(Shell* s) { return s ? &s->graphics_choices : nullptr; }
