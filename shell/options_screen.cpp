#include "shell/options_screen.h"

#include "gui/gui_layout.h"
#include "gui/gui_resources.h"
#include "gui/gui_tree.h"
#include "shell/card_dialog.h"
#include "shell/screen_handler.h"
#include "shell/shell.h"
#include "shell/shell_screens.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const char* const LANGUAGE_ENTRIES[OPTIONS_LANGUAGES] = {"EN", "FR", "DE", "IT", "ES"};
const int32_t LANGUAGE_VALUES[OPTIONS_LANGUAGES] = {1, 2, 4, 5, 3};
const float GRAPHICS_BUTTON_COLOR[3] = {0.0f, 186.0f / 255.0f, 1.0f};
const float MAIN_BUTTON_COLOR[3] = {190.0f / 255.0f, 45.0f / 255.0f, 39.0f / 255.0f};

GuiNode* screen_root(Shell* s, int screen) {
  GuiDocument* d = s->screens[screen];
  return d ? d->root : nullptr;
}

void set_text(GuiNode* w, const char* text) {
  if (w) std::snprintf(w->text, sizeof w->text, "%s", text);
}

void set_name(GuiNode* w, const char* name) {
  if (w) std::snprintf(w->name, sizeof w->name, "%s", name);
}

int entry_count(const GuiNode* list) {
  int n = 0;
  for (const GuiNode* e = list ? list->first_child : nullptr; e; e = e->next_sibling) n++;
  return n;
}

GuiNode* entry_at(GuiNode* list, int index) {
  GuiNode* e = list ? list->first_child : nullptr;
  for (int i = 0; e && i < index; i++) e = e->next_sibling;
  return e;
}

// Grows a list to `count` entries with copies of its second entry; spacing 18, the selected
// entry's growth halved.
void widen_list(GuiDocument* doc, GuiNode* list, int count) {
  GuiNode* second = entry_at(list, 1);
  for (int i = entry_count(list); second && i < count; i++) gui_clone_subtree(doc, second, list);
  list->list_spacing = 18.0f;
  list->selected_scale = (list->selected_scale - 1.0f) * 0.5f + 1.0f;
}

// The GraphicsSnapshot field of a graphics row (the first seven fields, in order).
int32_t* choice_field(GraphicsSnapshot* g, int row) {
  switch (row) {
    case 0: return &g->ambient_occlusion;
    case 1: return &g->smaa;
    case 2: return &g->msaa;
    case 3: return &g->anisotropy;
    case 4: return &g->mipmaps;
    case 5: return &g->fullscreen;
    default: return &g->vsync;
  }
}

GuiNode* row_title(ShellOptions& o, int row) {
  switch (row) {
    case OPTIONS_ROW_SOUND: return o.sound_title;
    case OPTIONS_ROW_MUSIC: return o.music_title;
    case OPTIONS_ROW_RUMBLE: return o.rumble_title;
    default: return o.language_title;
  }
}

void set_scale(GuiNode* w, float scale) {
  if (w) w->text_scale = scale;
}

float slider_value(float volume) { return volume * 100.0f / 0.75f; }
float volume_of(float value) { return value / 100.0f * 0.75f; }

const char* language_title(int32_t language_index) {
  switch (language_index) {
    case 3: return "Langue:";
    case 4: return "Sprache:";
    case 5: return "Lingua:";
    case 6: return "Idioma:";
    default: return "Language:";
  }
}

int language_entry(int32_t settings_language) {
  switch (settings_language) {
    case 2: return 1;
    case 3: return 4;
    case 4: return 2;
    case 5: return 3;
    default: return 0;
  }
}

void init(Shell* s, GuiNode* root) {
  ShellOptions& o = s->options;
  if (o.initialised) return;
  o.initialised = 1;
  o.row = OPTIONS_ROW_SOUND;
  o.pulse_clock = 0.0f;
  GuiNode* top = root->first_child;
  o.group = gui_find_node(top, "options_group");
  o.sound = gui_find_node(top, "sound");
  o.music = gui_find_node(top, "music");
  o.rumble = gui_find_node(top, "rumble");
  o.sound_title = gui_find_node(top, "sound_title");
  o.music_title = gui_find_node(top, "music_title");
  o.rumble_title = gui_find_node(top, "rumble_title");
  o.rect = gui_find_node(top, "options_rect");
  o.title = gui_find_node(top, "options_title");
  o.line = gui_find_node(top, "line_horizontal");
  o.button_sizer = gui_find_node(top, "buttonSizer");
  o.nb_back = gui_find_node(top, "nb_back");
  o.listboxes = gui_find_node(top, "listboxes");
  if (s->view.language == 6 && o.rumble) {
    o.rumble->x = 185.0f;
    o.rumble->y = 180.0f;
    o.rumble->z = 0.0f;
    if (GuiNode* first = o.rumble->first_child) {
      set_scale(gui_find_node(first, "ON"), 0.6f);
      set_scale(gui_find_node(first, "OFF"), 0.6f);
    }
    o.rumble->list_spacing = 30.0f;
  }
  shell_options_add_language(s, root);
  shell_options_build_graphics(s, root);
  shell_options_load(s);
}

// Leaving after back or accept, once the memory-card dialog is closed.
void leave_for_main_menu(Shell* s) {
  ShellOptions& o = s->options;
  if (!o.leaving || s->card.mode != CARD_DIALOG_CLOSED) return;
  o.leaving = 0;
  if (GuiNode* root = screen_root(s, SHELL_SCREEN_OPTIONS)) shell_fade_rate(&s->screen_fades, root, -1.0f);
  shell_screen_message(s, (uint32_t)s->current_screen, SHELL_MSG_LEAVE, 0, 0, 0.0f);
  s->current_screen = SHELL_SCREEN_MAIN_MENU;
  shell_screen_message(s, SHELL_SCREEN_MAIN_MENU, SHELL_MSG_ENTER, 0, 0, 0.0f);
}

void move_sliders(Shell* s, float dt) {
  ShellOptions& o = s->options;
  const float s0 = o.sound ? o.sound->slider_value : 0.0f;
  const float m0 = o.music ? o.music->slider_value : 0.0f;
  o.slider_accumulator += dt;
  while (o.slider_accumulator >= OPTIONS_SLIDER_STEP_SECONDS) {
    o.slider_accumulator -= OPTIONS_SLIDER_STEP_SECONDS;
    if (o.graphics_page || (o.row != OPTIONS_ROW_SOUND && o.row != OPTIONS_ROW_MUSIC)) continue;
    GuiNode* slider = o.row == OPTIONS_ROW_SOUND ? o.sound : o.music;
    if (!slider) continue;
    if (s->held_analog >= OPTIONS_ANALOG_DEAD || (s->held_mask & 8u)) {
      slider->slider_value = slider->slider_value + 1.0f > 100.0f ? 100.0f : slider->slider_value + 1.0f;
    } else if (s->held_analog <= -OPTIONS_ANALOG_DEAD || (s->held_mask & 4u)) {
      slider->slider_value = slider->slider_value - 1.0f < 0.0f ? 0.0f : slider->slider_value - 1.0f;
    }
  }
  const float s1 = o.sound ? o.sound->slider_value : 0.0f;
  const float m1 = o.music ? o.music->slider_value : 0.0f;
  // The effects volume changes once the slider stops, with a click heard at the new volume.
  if (o.sound_pending && s1 == s0) {
    if (shell_push_event(s, SHELL_EV_SFX_VOLUME, 0, volume_of(s1), "") == 0) shell_push_sound(s, "Click");
    o.sound_pending = 0;
  } else if (!o.sound_pending && s1 != s0) {
    o.sound_pending = 1;
  }
  if (m1 != m0) shell_push_event(s, SHELL_EV_MUSIC_VOLUME, 0, volume_of(m1), "");
}

void tick(Shell* s, float dt) {
  ShellOptions& o = s->options;
  o.pulse_clock += dt;
  const float pulse = 1.0f + 0.1f * std::sin(o.pulse_clock);
  if (o.graphics_page) set_scale(o.graphics_titles[o.graphics_row], pulse * GRAPHICS_TITLE_SCALE);
  else set_scale(row_title(o, o.row), pulse);
  gui_fade_update(&s->menu_fades, dt);
  if (o.leaving) {
    if (s->card.mode != CARD_DIALOG_CLOSED) return;
    leave_for_main_menu(s);
  }
  move_sliders(s, dt);
}

void main_page_press(Shell* s, int32_t button, int32_t argument) {
  ShellOptions& o = s->options;
  switch (button) {
    case SHELL_BUTTON_UP:
    case SHELL_BUTTON_DOWN: {
      set_scale(row_title(o, o.row), 1.0f);
      const int last = o.language ? OPTIONS_ROW_LANGUAGE : OPTIONS_ROW_RUMBLE;
      o.row += button == SHELL_BUTTON_UP ? -1 : 1;
      if (o.row < 0) o.row = last;
      if (o.row > last) o.row = 0;
      o.pulse_clock = 0.0f;
      shell_push_sound(s, "Rollover");
      return;
    }
    case SHELL_BUTTON_LEFT:
    case SHELL_BUTTON_RIGHT: {
      const int step = button == SHELL_BUTTON_LEFT ? -1 : 1;
      if (o.row == OPTIONS_ROW_LANGUAGE) {
        if (o.language) gui_list_select(o.language, o.language->list_selection + step);
        shell_push_sound(s, "Rollover");
      } else if (o.row == OPTIONS_ROW_RUMBLE) {
        if (o.rumble) {
          const int old = o.rumble->list_selection;
          gui_list_select(o.rumble, old + step);
          // Turning rumble on is felt at once.
          if (old == 1 && o.rumble->list_selection != old) {
            shell_push_event(s, SHELL_EV_RUMBLE, 1, 0.0f, "");
            shell_push_event(s, SHELL_EV_RUMBLE_PULSE, OPTIONS_RUMBLE_PULSE_MS, 0.0f, "");
          }
        }
        shell_push_sound(s, "Rollover");
      }
      return;
    }
    case SHELL_BUTTON_BACK:
      shell_push_sound(s, "Cancel");
      shell_push_event(s, SHELL_EV_SFX_VOLUME, 0, o.saved_sfx_volume, "");
      shell_push_event(s, SHELL_EV_MUSIC_VOLUME, 0, o.saved_music_volume, "");
      shell_push_event(s, SHELL_EV_RUMBLE, o.saved_rumble, 0.0f, "");
      o.leaving = 1;
      return;
    case SHELL_BUTTON_ACCEPT:
      shell_push_sound(s, "Click");
      shell_options_apply(s);
      o.leaving = 1;
      return;
    case SHELL_BUTTON_EXTRA:
      if (argument != 1 || !o.graphics_group) return;
      shell_push_sound(s, "Click");
      shell_graphics_open(s);
      return;
    default: return;
  }
}

// Selects a row's entry directly and recolours the list.
void select_entry(GuiNode* list, int entry) {
  if (list) gui_list_set_item_colors(list, entry);
}

// The entry of a row whose value is the current choice: the last such, entry 0 when none.
int entry_for_value(int row, int32_t value) {
  int found = 0;
  for (int j = 0; j < GRAPHICS_ROWS[row].count; j++)
    if (GRAPHICS_ROWS[row].values[j] == value) found = j;
  return found;
}

}  // namespace

void shell_options_screen(Shell* s, int32_t message, int32_t argument, int32_t pad, float dt) {
  if (!s) return;
  GuiNode* root = screen_root(s, SHELL_SCREEN_OPTIONS);
  if (!root) return;
  ShellOptions& o = s->options;
  if (message == SHELL_MSG_TICK) {
    tick(s, dt);
    return;
  }
  if (message == SHELL_MSG_INIT) {
    init(s, root);
    return;
  }
  if (o.leaving) return;
  if (message == SHELL_MSG_ENTER) {
    if (pad != 0) return;
    shell_options_load(s);
    shell_options_show_graphics(s, 0);
    return;
  }
  if (message == SHELL_MSG_LEAVE) return;
  if (o.graphics_page) shell_graphics_press(s, message, argument);
  else main_page_press(s, message, argument);
}

void shell_options_add_language(Shell* s, GuiNode* root) {
  if (!s || !root) return;
  ShellOptions& o = s->options;
  GuiDocument* doc = s->screens[SHELL_SCREEN_OPTIONS];
  GuiNode* title_parent = o.rumble_title ? gui_find_parent(root, o.rumble_title) : nullptr;
  GuiNode* list_parent = o.rumble ? gui_find_parent(root, o.rumble) : nullptr;
  if (!o.rect || !o.button_sizer || !title_parent || !list_parent) return;
  o.language_title = gui_clone_subtree(doc, o.rumble_title, title_parent);
  o.language = gui_clone_subtree(doc, o.rumble, list_parent);
  set_name(o.language_title, "language_title");
  set_name(o.language, "language");
  set_text(o.language_title, language_title(s->view.language));
  if (o.language_title) o.language_title->y += OPTIONS_ADDED_ROW;
  if (o.language) {
    o.language->y += OPTIONS_ADDED_ROW;
    widen_list(doc, o.language, OPTIONS_LANGUAGES);
    for (int j = 0; j < OPTIONS_LANGUAGES; j++) {
      GuiNode* e = entry_at(o.language, j);
      set_text(e, LANGUAGE_ENTRIES[j]);
      set_scale(e, 0.6f);
    }
  }
  o.rect->height += OPTIONS_ADDED_ROW;
  o.button_sizer->y += OPTIONS_ADDED_ROW;
}

void shell_options_build_graphics(Shell* s, GuiNode* root) {
  if (!s || !root) return;
  ShellOptions& o = s->options;
  GuiDocument* doc = s->screens[SHELL_SCREEN_OPTIONS];
  if (!o.rect || !o.button_sizer || !o.listboxes || !o.nb_back || !o.group || !o.rumble || !o.rumble_title) return;
  o.rect_x = o.rect->x;
  o.rect_y = o.rect->y;
  o.rect_width = o.rect->width;
  o.rect_height = o.rect->height;
  o.sizer_x = o.button_sizer->x;
  o.sizer_y = o.button_sizer->y;
  o.line_has_ends = o.line && o.line->end_points_flag;
  if (o.line_has_ends) o.line_length = o.line->line_x1;
  if (o.title) {
    o.title_x = o.title->x;
    std::memcpy(o.title_text, o.title->text, sizeof o.title_text);
  }

  // The page's button goes first in the button row.
  GuiNode* nb = gui_clone_subtree(doc, o.nb_back, o.button_sizer);
  if (nb) {
    GuiNode** link = &o.button_sizer->first_child;
    while (*link && *link != nb) link = &(*link)->next_sibling;
    if (*link) *link = nb->next_sibling;
    nb->next_sibling = o.button_sizer->first_child;
    o.button_sizer->first_child = nb;
    set_name(nb, "nb_graphics");
    set_text(nb, "Graphics");
  }
  o.nb_graphics = nb;
  if (GuiNode* menu = screen_root(s, SHELL_SCREEN_MAIN_MENU)) {
    GuiNode* options = gui_find_node(menu, "btn_options");
    GuiNode* retro = gui_find_node(menu, "btn_retro");
    if (options && options->first_child) {
      o.options_image = options->first_child->image;
      o.options_image_found = options->first_child->image_found;
    }
    if (retro && retro->first_child) {
      o.retro_image = retro->first_child->image;
      o.retro_image_found = retro->first_child->image_found;
    }
  }

  // A copy of "listboxes" alone: its children would take room the seven rows need.
  GuiNode* group = gui_new_node(doc, o.listboxes->type);
  if (!group) return;
  *group = *o.listboxes;
  group->first_child = group->next_sibling = nullptr;
  group->parent = o.rect;
  GuiNode** link = &o.rect->first_child;
  while (*link) link = &(*link)->next_sibling;
  *link = group;
  set_name(group, "graphics_group");
  group->x = o.group->x + 40.0f;
  group->y = o.group->y;
  group->z = o.group->z;
  group->visible = 0;
  o.graphics_group = group;
  for (int i = 0; i < GRAPHICS_ROW_COUNT; i++) {
    const GraphicsRow& row = GRAPHICS_ROWS[i];
    GuiNode* title = gui_clone_subtree(doc, o.rumble_title, group);
    GuiNode* list = gui_clone_subtree(doc, o.rumble, group);
    if (!title || !list || entry_count(list) < 2) continue;
    char name[GUI_NAME_SIZE];
    std::snprintf(name, sizeof name, "graphics_title_%d", i);
    set_name(title, name);
    std::snprintf(name, sizeof name, "graphics_list_%d", i);
    set_name(list, name);
    set_text(title, row.title);
    title->text_scale = GRAPHICS_TITLE_SCALE;
    title->x = o.rumble_title->x - 30.0f;
    title->y = 30.0f * (float)i + 83.0f;
    title->z = 0.0f;
    list->x = o.rumble->x - 65.0f;
    list->y = 30.0f * (float)i + 80.0f;
    if (row.count > 2) {
      widen_list(doc, list, row.count);
      for (int j = 0; j < row.count; j++) {
        GuiNode* e = entry_at(list, j);
        if (!e) continue;
        e->x = 52.0f * (float)j;
        e->text_scale = 0.6f;
      }
    }
    for (int j = 0; j < row.count; j++) set_text(entry_at(list, j), row.entries[j]);
    o.graphics_titles[i] = title;
    o.graphics_lists[i] = list;
  }
}

void shell_options_load(Shell* s) {
  if (!s) return;
  ShellOptions& o = s->options;
  if (o.group) o.group->visible = 1;
  o.leaving = 0;
  o.sound_pending = 0;
  o.saved_sfx_volume = s->view.sfx_volume;
  o.saved_music_volume = s->view.music_volume;
  o.saved_rumble = s->view.rumble;
  if (o.sound) o.sound->slider_value = slider_value(s->view.sfx_volume);
  if (o.music) o.music->slider_value = slider_value(s->view.music_volume);
  if (o.rumble) gui_list_select(o.rumble, s->view.rumble ? 0 : 1);
  select_entry(o.language, language_entry(s->display.language));
  for (int r = OPTIONS_ROW_SOUND; r <= OPTIONS_ROW_LANGUAGE; r++) set_scale(row_title(o, r), 1.0f);
}

void shell_options_show_graphics(Shell* s, int32_t on) {
  if (!s) return;
  ShellOptions& o = s->options;
  const int page = on == 1 && o.graphics_group;
  o.graphics_page = page;
  if (o.group) o.group->visible = !page;
  if (o.graphics_group) o.graphics_group->visible = page;
  if (GuiNode* nb = o.nb_graphics) {
    set_text(nb, page ? "Defaults" : "Graphics");
    if (nb->first_child) {
      nb->first_child->image = page ? o.retro_image : o.options_image;
      nb->first_child->image_found = page ? o.retro_image_found : o.options_image_found;
    }
  }
  if (GuiNode* nb = o.button_sizer ? gui_find_node(o.button_sizer->first_child, "nb_graphics") : nullptr) {
    const float* c = page ? GRAPHICS_BUTTON_COLOR : MAIN_BUTTON_COLOR;
    for (int k = 0; k < 3; k++) nb->color[k] = c[k];
    nb->color[3] = 1.0f;
  }
  const float ex = page ? 60.0f : 0.0f, ey = page ? 46.0f : 0.0f;
  if (o.rect) {
    o.rect->x = o.rect_x - ex / 2.0f;
    o.rect->y = o.rect_y - ey / 2.0f;
    o.rect->width = o.rect_width + ex;
    o.rect->height = o.rect_height + ey;
  }
  if (o.button_sizer) {
    o.button_sizer->x = o.sizer_x + ex;
    o.button_sizer->y = o.sizer_y + ey;
  }
  if (o.title) {
    set_text(o.title, page ? "GRAPHICS" : o.title_text);
    o.title->x = o.title_x + ex / 2.0f;
  }
  if (o.line && o.line_has_ends) o.line->line_x1 = o.line_length + ex;
  for (int r = OPTIONS_ROW_SOUND; r <= OPTIONS_ROW_LANGUAGE; r++) set_scale(row_title(o, r), 1.0f);
  for (GuiNode* t : o.graphics_titles) set_scale(t, GRAPHICS_TITLE_SCALE);
  o.pulse_clock = 0.0f;
}

void shell_graphics_open(Shell* s) {
  if (!s) return;
  ShellOptions& o = s->options;
  o.saved_choices = s->display;
  s->graphics_choices = s->display;
  o.graphics_row = 0;
  for (int i = 0; i < GRAPHICS_ROW_COUNT; i++)
    select_entry(o.graphics_lists[i], entry_for_value(i, *choice_field(&s->graphics_choices, i)));
  shell_options_show_graphics(s, 1);
}

void shell_graphics_press(Shell* s, int32_t button, int32_t argument) {
  if (!s) return;
  ShellOptions& o = s->options;
  switch (button) {
    case SHELL_BUTTON_LEFT:
    case SHELL_BUTTON_RIGHT: {
      GuiNode* list = o.graphics_lists[o.graphics_row];
      if (list) {
        const int old = list->list_selection;
        gui_list_select(list, old + (button == SHELL_BUTTON_LEFT ? -1 : 1));
        if (list->list_selection != old) {
          shell_graphics_collect(s);
          shell_push_event(s, SHELL_EV_GRAPHICS, 0, 0.0f, "");
        }
      }
      shell_push_sound(s, "Rollover");
      return;
    }
    case SHELL_BUTTON_UP:
    case SHELL_BUTTON_DOWN:
      set_scale(o.graphics_titles[o.graphics_row], GRAPHICS_TITLE_SCALE);
      o.graphics_row = button == SHELL_BUTTON_UP ? (o.graphics_row + GRAPHICS_ROW_COUNT - 1) % GRAPHICS_ROW_COUNT
                                                 : (o.graphics_row + 1) % GRAPHICS_ROW_COUNT;
      o.pulse_clock = 0.0f;
      shell_push_sound(s, "Rollover");
      return;
    case SHELL_BUTTON_BACK:
      shell_push_sound(s, "Cancel");
      s->graphics_choices = o.saved_choices;
      shell_push_event(s, SHELL_EV_GRAPHICS, 0, 0.0f, "");
      shell_options_show_graphics(s, 0);
      return;
    case SHELL_BUTTON_ACCEPT:
      shell_push_sound(s, "Click");
      shell_graphics_collect(s);
      shell_push_event(s, SHELL_EV_GRAPHICS, 1, 0.0f, "");
      shell_options_show_graphics(s, 0);
      return;
    case SHELL_BUTTON_EXTRA:
      if (argument != 0) return;
      shell_push_sound(s, "Click");
      for (int i = 0; i < GRAPHICS_ROW_COUNT; i++) select_entry(o.graphics_lists[i], GRAPHICS_ROWS[i].default_entry);
      shell_graphics_collect(s);
      shell_push_event(s, SHELL_EV_GRAPHICS, 0, 0.0f, "");
      return;
    default: return;
  }
}

void shell_graphics_collect(Shell* s) {
  if (!s) return;
  for (int i = 0; i < GRAPHICS_ROW_COUNT; i++) {
    const GuiNode* list = s->options.graphics_lists[i];
    int entry = list ? list->list_selection : 0;
    if (entry < 0 || entry >= GRAPHICS_ROWS[i].count) entry = 0;
    *choice_field(&s->graphics_choices, i) = GRAPHICS_ROWS[i].values[entry];
  }
}

void shell_options_apply(Shell* s) {
  if (!s) return;
  ShellOptions& o = s->options;
  const float a = o.sound ? o.sound->slider_value : 100.0f;
  const float b = o.music ? o.music->slider_value : 100.0f;
  const int32_t r = !o.rumble || o.rumble->list_selection == 0 ? 1 : 0;
  ShellProfileView& v = s->view;
  if (volume_of(a) != v.sfx_volume || volume_of(b) != v.music_volume || r != v.rumble) v.needs_save = 1;
  v.sfx_volume = volume_of(a);
  v.music_volume = volume_of(b);
  v.rumble = r;
  shell_push_event(s, SHELL_EV_APPLY_AUDIO, r, 0.0f, "");
  if (v.needs_save) card_autosave_begin(s);
  if (o.language && o.language->list_selection >= 0 && o.language->list_selection < OPTIONS_LANGUAGES) {
    const int32_t language = LANGUAGE_VALUES[o.language->list_selection];
    if (language != s->display.language) shell_push_event(s, SHELL_EV_LANGUAGE, language, 0.0f, "");
  }
}

namespace {
// The pair chooser's place, kept for the whole run.
int32_t g_pair_a = 0;
int32_t g_pair_b = 0;
int32_t g_pair_phase = 1;
}  // namespace

void shell_next_monster_pair(int32_t n, int32_t pair[2]) {
  int32_t& a = g_pair_a;
  int32_t& b = g_pair_b;
  if (g_pair_phase == 1) {
    if (b == 0) {
      b = n / 2;
    } else {
      a++;
      b++;
      if (b >= n) {
        g_pair_phase = 2;
        a = 0;
        b = 1;
      }
    }
  } else if (b > a) {
    b++;
    if (b >= n) {
      a++;
      b = a + 1;
      if (a >= n - 1) {
        a = 1;
        b = 0;
      }
    }
  } else {
    a++;
    if (a >= n) {
      b++;
      a = b + 1;
      if (b >= n - 1) {
        a = 0;
        b = 1;
      }
    }
  }
  pair[0] = a;
  pair[1] = b;
}

void shell_monster_pair_reset() {
  g_pair_a = g_pair_b = 0;
  g_pair_phase = 1;
}
