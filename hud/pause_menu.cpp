// The pause screen "Pause.ifc": resume, options and quit on its main page; sound, music,
// rumble and language on the options page, with a second graphics page of seven lists.
#include "gui/gui_layout.h"
#include "gui/gui_markup.h"
#include "gui/gui_resources.h"
#include "gui/gui_text.h"
#include "gui/gui_tree.h"
#include "hud/hud.h"
#include "hud/ingame_menu.h"
#include "hud/menu_widgets.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const float VOLUME_SCALE = 0.75f;          // slider percentage / 100 x 0.75
// A held slider moves one unit per tick, so 30 units a second whatever the frame rate.
const float SLIDER_TICK = 1.0f / 30.0f;
const int32_t SLIDER_MAX_TICKS = 8;
const float STICK_THRESHOLD = 0.05f;
const float LANGUAGE_ROW_STEP = 40;
const float GRAPHICS_TITLE_SCALE = 0.65f;
const float ENTRY_TEXT_SCALE = 0.6f;
const int32_t RUMBLE_ON_ENTRY = 0;         // "ON" first, "OFF" second
static_assert((int)MENU_GRAPHICS_ROWS == (int)GRAPHICS_ROW_COUNT, "the graphics page shows every shared row");

// Language list entries and the settings languages they stand for.
const char* const LANGUAGE_LABELS[5] = {"EN", "FR", "DE", "IT", "ES"};
// Parallel to LANGUAGE_LABELS and not in numeric order: entry 3 (IT) is 5 and entry 4 (ES) is 3,
// so an entry index must be translated through this table.
const int32_t LANGUAGE_VALUES[5] = {1, 2, 4, 5, 3};

// Ties a row index to its settings field; the order here must match GRAPHICS_ROWS, or a list would
// write its value into another setting. The row is not checked and has to be 0 to
// MENU_GRAPHICS_ROWS - 1.
int32_t* snapshot_field(GraphicsSnapshot* s, int row) {
  int32_t* fields[MENU_GRAPHICS_ROWS] = {&s->ambient_occlusion, &s->smaa, &s->msaa, &s->anisotropy,
                                         &s->mipmaps,           &s->fullscreen, &s->vsync};
  return fields[row];
}

// Takes the HUD's own language number, which differs from the settings numbers in LANGUAGE_VALUES:
// French is 3 here but 2 there. The two must not be mixed.
const char* language_label(int32_t hud_language) {
  switch (hud_language) {
    case 3: return "Langue:";
    case 4: return "Sprache:";
    case 5: return "Lingua:";
    case 6: return "Idioma:";
    default: return "Language:";
  }
}

float clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

void set_text_scale(GuiGameNode* w, float scale) {
  if (w) w->text_scale = scale;
}

// Copies a list's second entry until it has `entries` entries, spacing 18, the selected
// entry's growth halved; entries get the labels.
void widen_list(IngameMenuState* m, GuiGameNode* list, int entries, const char* const* labels,
                float scale) {
  // The second entry serves as the template, so a list with fewer than two entries is not
  // extended. A two-entry list asked for five gets three clones.
  GuiGameNode* second = menu_nth_child(list, 1);
  for (int i = menu_child_count(list); second && i < entries; i++) gui_clone_subtree(m->screen, second, list);
  if (entries >= 3) {
    list->list_spacing = 18;
    // Only the part above 1 is halved: a selected scale of 1.5 becomes 1.25.
    list->selected_scale = (list->selected_scale - 1) * 0.5f + 1;
  }
  int i = 0;
  for (GuiGameNode* e = list->first_child; e && i < entries; e = e->next_sibling, i++) {
    menu_set_text(e, labels[i]);
    // A scale of 0 means the entries keep the text size they came with.
    if (scale > 0) e->text_scale = scale;
  }
}

// The language row: copies of the rumble title and list below them.
void build_language_row(HudRecord* hud, IngameMenuState* m) {
  GuiGameNode* options = m->options_group;
  GuiGameNode* rect = menu_child(options, "options_rect");
  GuiGameNode* sizer = menu_child(options, "buttonSizer");
  GuiGameNode* rumble = menu_child(options, "rumble");
  GuiGameNode* title = menu_child(options, "rumble_title");
  // With a widget missing no row is built; open_options_page then finds no "language" list and
  // options_input stops at the rumble row.
  if (!rect || !sizer || !rumble || !title) return;
  GuiGameNode* lt = gui_clone_subtree(m->screen, title, title->parent);
  GuiGameNode* list = gui_clone_subtree(m->screen, rumble, rumble->parent);
  if (!lt || !list) return;
  // The clones need names of their own, because open_options_page finds them by these names.
  std::snprintf(lt->name, sizeof lt->name, "language_title");
  std::snprintf(list->name, sizeof list->name, "language");
  menu_set_text(lt, language_label(hud->ctx.language));
  lt->y += LANGUAGE_ROW_STEP;
  list->y += LANGUAGE_ROW_STEP;
  widen_list(m, list, 5, LANGUAGE_LABELS, ENTRY_TEXT_SCALE);
  // The background grows and the button bar moves down by the same step as the new row, so the row
  // fits between them.
  rect->height += LANGUAGE_ROW_STEP;
  sizer->y += LANGUAGE_ROW_STEP;
}

void build_graphics_page(HudRecord* hud, IngameMenuState* m) {
  GuiGameNode* inner = menu_child(m->options_group, "options_group");
  GuiGameNode* back = gui_document_find(m->screen, "nb_back");
  GuiGameNode* listboxes = gui_document_find(m->screen, "listboxes");
  GuiGameNode* rumble = gui_document_find(m->screen, "rumble");
  GuiGameNode* title = gui_document_find(m->screen, "rumble_title");
  GuiGameNode* rect = gui_document_find(m->screen, "options_rect");
  GuiGameNode* otitle = gui_document_find(m->screen, "options_title");
  GuiGameNode* line = gui_document_find(m->screen, "line_horizontal");
  GuiGameNode* sizer = gui_document_find(m->screen, "buttonSizer");
  // Nothing is changed until each needed widget is found; otherwise graphics_group stays null,
  // which makes set_graphics_mode refuse to switch the page on.
  if (!inner || !back || !listboxes || !rumble || !title || !rect || !otitle || !line || !sizer) return;
  m->inner_options = inner;
  // The normal layout is kept because set_graphics_mode computes both layouts from these values.
  m->saved_rect[0] = rect->x;
  m->saved_rect[1] = rect->y;
  m->saved_rect[2] = rect->width;
  m->saved_rect[3] = rect->height;
  m->saved_sizer[0] = sizer->x;
  m->saved_sizer[1] = sizer->y;
  m->saved_title_x = otitle->x;
  m->saved_line_width = line->width;
  std::snprintf(m->saved_title, sizeof m->saved_title, "%s", otitle->text);

  GuiGameNode* nb = gui_clone_subtree(m->screen, back, sizer);
  if (nb) {
    menu_make_first(nb);
    std::snprintf(nb->name, sizeof nb->name, "nb_graphics");
    menu_set_text(nb, "Graphics");
  }
  m->nb_graphics = nb;
  m->button_b1_found = gui_find_texture(&hud->ctx, "Controller_B1", &m->button_b1);
  m->button_b0_found = gui_find_texture(&hud->ctx, "Controller_B0", &m->button_b0);

  // A bare copy of "listboxes" placed beside the inner options group, so that hiding one and
  // showing the other swaps the pages.
  GuiGameNode* group = menu_copy_node(m->screen, listboxes, inner->parent);
  if (!group) return;
  std::snprintf(group->name, sizeof group->name, "graphics_group");
  group->x = inner->x + 40;
  group->y = inner->y;
  group->visible = 0;
  m->graphics_group = group;
  for (int i = 0; i < MENU_GRAPHICS_ROWS; i++) {
    const GraphicsRow* row = &GRAPHICS_ROWS[i];
    // Rows sit 30 apart starting at 80, so the seventh is at 260.
    const float y = 80 + 30 * (float)i;
    GuiGameNode* t = gui_clone_subtree(m->screen, title, group);
    GuiGameNode* l = gui_clone_subtree(m->screen, rumble, group);
    // Rows not reached keep the null pointers of the zeroed menu state, and the code that uses the
    // lists and titles tests for that.
    if (!t || !l) break;
    std::snprintf(t->name, sizeof t->name, "graphics_title_%d", i);
    std::snprintf(l->name, sizeof l->name, "graphics_list_%d", i);
    menu_set_text(t, row->title);
    t->text_scale = GRAPHICS_TITLE_SCALE;
    menu_place(t, title->x - 30, y + 3, t->z);
    menu_place(l, rumble->x - 65, y, l->z);
    // Rows with two values keep the rumble list's own text size; longer ones are shrunk to fit the
    // tighter spacing.
    widen_list(m, l, row->count, row->entries, row->count >= 3 ? ENTRY_TEXT_SCALE : 0);
    m->graphics_titles[i] = t;
    m->graphics_lists[i] = l;
  }
}

// Fixes the meaning of m->row on the options page: 0 sound, 1 music, 2 rumble, 3 language. The
// result may be null for a widget the screen lacks.
GuiGameNode* option_title(IngameMenuState* m, int row) {
  GuiGameNode* titles[4] = {m->sound_title, m->music_title, m->rumble_title, m->language_title};
  return row >= 0 && row < 4 ? titles[row] : nullptr;
}

// Swaps between the normal options and the graphics page. Switching on needs graphics_group;
// switching off works without it, so open_options_page can call this as a plain reset.
void set_graphics_mode(IngameMenuState* m, int on) {
  if (on && !m->graphics_group) return;
  m->graphics_mode = on;
  if (m->inner_options) m->inner_options->visible = !on;
  if (m->graphics_group) m->graphics_group->visible = on;
  if (GuiGameNode* nb = m->nb_graphics) {
    menu_set_text(nb, on ? "Defaults" : "Graphics");
    // If the wanted texture was not found, the button keeps the image it has.
    if (on && m->button_b0_found) {
      nb->image = m->button_b0;
      nb->image_found = 1;
    } else if (!on && m->button_b1_found) {
      nb->image = m->button_b1;
      nb->image_found = 1;
    }
    // Colors are written on a 0 to 255 scale and divided down, so 240 becomes about 0.94.
    const float rgb[3] = {on ? 220.0f : 0.0f, on ? 108.0f : 240.0f, on ? 194.0f : 156.0f};
    for (int k = 0; k < 3; k++) nb->text_color[k] = rgb[k] / 255.0f;
    nb->text_color[3] = 1;
    nb->text_color_flag = 1;
  }
  // A non-null group also proves that the saved layout was filled in; without it the zeros there
  // would collapse the widgets.
  if (m->graphics_group) {
    // Positions are derived from the saved layout and not from the current one, so repeated calls
    // cannot make them drift. Moving x by -30 while adding 60 to the width keeps the rectangle
    // centered: x 100 and width 400 become 70 and 460.
    const float grow = on ? 1.0f : 0.0f;
    if (m->options_rect) {
      m->options_rect->x = m->saved_rect[0] - 30 * grow;
      m->options_rect->y = m->saved_rect[1] - 23 * grow;
      m->options_rect->width = m->saved_rect[2] + 60 * grow;
      m->options_rect->height = m->saved_rect[3] + 46 * grow;
    }
    if (m->button_sizer) {
      m->button_sizer->x = m->saved_sizer[0] + 60 * grow;
      m->button_sizer->y = m->saved_sizer[1] + 46 * grow;
    }
    if (m->options_title) {
      menu_set_text(m->options_title, on ? "GRAPHICS" : m->saved_title);
      m->options_title->x = m->saved_title_x + 30 * grow;
    }
    if (m->line_horizontal) m->line_horizontal->width = m->saved_line_width + 60 * grow;
  }
  // The pulse in pause_update may have left a title enlarged or shrunk, so titles go back to their
  // rest size before the pulse restarts.
  for (int r = 0; r < 4; r++) set_text_scale(option_title(m, r), 1);
  for (int i = 0; i < MENU_GRAPHICS_ROWS; i++) set_text_scale(m->graphics_titles[i], GRAPHICS_TITLE_SCALE);
  m->pulse = 0;
}

// Inverse of LANGUAGE_VALUES: settings language 3 gives entry 4. The search can skip entry 0
// because that is also the answer for an unknown value.
int32_t current_language_entry(const HudRecord* hud) {
  for (int i = 1; i < 5; i++)
    if (LANGUAGE_VALUES[i] == hud->current_graphics.language) return i;
  return 0;
}

// Looks up the page's widgets, fills them from the saved settings and notes the values that Back
// has to restore. The widget pointers are set here, so before the first opening they are null.
void open_options_page(HudRecord* hud, IngameMenuState* m) {
  m->page = 1;
  menu_fade(m, m->pause_group, -1);
  menu_fade(m, m->options_group, 1);
  m->pulse = 0;
  m->row = 0;
  GuiGameNode* o = m->options_group;
  m->sound = menu_child(o, "sound");
  m->music = menu_child(o, "music");
  m->rumble = menu_child(o, "rumble");
  m->sound_title = menu_child(o, "sound_title");
  m->music_title = menu_child(o, "music_title");
  m->rumble_title = menu_child(o, "rumble_title");
  m->language_title = menu_child(o, "language_title");
  m->language = menu_child(o, "language");
  if (m->language) gui_list_select(m->language, current_language_entry(hud));
  m->entry_music = m->saved_music;
  m->entry_rumble = m->saved_rumble;
  // Moving the sound slider queues volume events without writing hud->sfx_volume, so Back needs
  // this value to undo what was heard.
  m->entry_sfx = hud->sfx_volume;
  // Undoes VOLUME_SCALE: a volume of 0.375 puts the slider at 50, and anything above 0.75 is held
  // at 100.
  if (m->sound) m->sound->slider_value = clamp(hud->sfx_volume * 100 / VOLUME_SCALE, 0, 100);
  if (m->music) m->music->slider_value = clamp(m->saved_music * 100 / VOLUME_SCALE, 0, 100);
  if (m->rumble) gui_list_select(m->rumble, m->saved_rumble ? RUMBLE_ON_ENTRY : 1);
  for (int r = 0; r < 4; r++) set_text_scale(option_title(m, r), 1);
  if (hud->ctx.language == 6 && m->rumble) {
    // HUD language 6 gets its own position, spacing and smaller text for the rumble list.
    menu_place(m->rumble, 185, 180, 0);
    m->rumble->list_spacing = 30;
    for (GuiGameNode* e = m->rumble->first_child; e; e = e->next_sibling) e->text_scale = ENTRY_TEXT_SCALE;
  }
  set_graphics_mode(m, 0);
  // pause_open turned the music down to 0; it comes back at the saved level here so that slider
  // changes can be heard.
  ui_queue_event(hud, UI_EV_MUSIC_VOLUME, m->saved_music, 1000);
}

// Shared end of Accept and Back. The music goes down to 0 again because the game is still paused;
// resuming from the main page restores it.
void close_options_page(HudRecord* hud, IngameMenuState* m) {
  m->page = 0;
  menu_fade(m, m->options_group, -1);
  menu_fade(m, m->pause_group, 1);
  ui_queue_event(hud, UI_EV_MUSIC_VOLUME, 0, 1000);
}

// Copies the list selections into hud->chosen_graphics as setting values. A row without a list
// leaves its field as it was, and a selection outside the row's range counts as entry 0.
void graphics_from_lists(HudRecord* hud, IngameMenuState* m) {
  for (int i = 0; i < MENU_GRAPHICS_ROWS; i++) {
    GuiGameNode* l = m->graphics_lists[i];
    if (!l) continue;
    int32_t s = l->list_selection;
    if (s < 0 || s >= GRAPHICS_ROWS[i].count) s = 0;
    *snapshot_field(&hud->chosen_graphics, i) = GRAPHICS_ROWS[i].values[s];
  }
}

// The reverse of graphics_from_lists: selects the entry whose value matches the snapshot, or entry
// 0 when none does. It works on a copy because snapshot_field hands out a writable pointer.
void select_graphics_entries(IngameMenuState* m, const GraphicsSnapshot* s) {
  GraphicsSnapshot copy = *s;
  for (int i = 0; i < MENU_GRAPHICS_ROWS; i++) {
    if (!m->graphics_lists[i]) continue;
    int32_t entry = 0;
    for (int e = 0; e < GRAPHICS_ROWS[i].count; e++)
      if (GRAPHICS_ROWS[i].values[e] == *snapshot_field(&copy, i)) {
        entry = e;
        break;
      }
    gui_list_select(m->graphics_lists[i], entry);
  }
}

void graphics_input(HudRecord* hud, IngameMenuState* m, int button, int argument) {
  // The extra button carries an argument: 0 restores the defaults here, while 1 opens this page in
  // options_input.
  if (button == MENU_BUTTON_EXTRA && argument == 0) {
    ui_queue_sound_event(hud, "Click", 0);
    for (int i = 0; i < MENU_GRAPHICS_ROWS; i++)
      if (m->graphics_lists[i]) gui_list_select(m->graphics_lists[i], GRAPHICS_ROWS[i].default_entry);
    graphics_from_lists(hud, m);
    ui_queue_event(hud, UI_EV_GRAPHICS, 0, 0);
  } else if (button == MENU_BUTTON_LEFT || button == MENU_BUTTON_RIGHT) {
    GuiGameNode* l = m->graphics_lists[m->graphics_row];
    const int32_t before = l ? l->list_selection : 0;
    if (l) gui_list_select(l, before + (button == MENU_BUTTON_RIGHT ? 1 : -1));
    // At the end of a list the selection does not change and no graphics event is queued, though
    // the sound below still plays.
    if (l && l->list_selection != before) {
      graphics_from_lists(hud, m);
      ui_queue_event(hud, UI_EV_GRAPHICS, 0, 0);
    }
    ui_queue_sound_event(hud, "Rollover", 0);
  } else if (button == MENU_BUTTON_UP || button == MENU_BUTTON_DOWN) {
    // The title being left must get its rest size back before the row changes, since pause_update
    // scales just the current one.
    set_text_scale(m->graphics_titles[m->graphics_row], GRAPHICS_TITLE_SCALE);
    // Adding the row count less one steps back without going negative: Up from row 0 gives (0 + 6)
    // % 7 = 6.
    m->graphics_row = (m->graphics_row + (button == MENU_BUTTON_DOWN ? 1 : MENU_GRAPHICS_ROWS - 1)) % MENU_GRAPHICS_ROWS;
    m->pulse = 0;
    ui_queue_sound_event(hud, "Rollover", 0);
  } else if (button == MENU_BUTTON_BACK) {
    ui_queue_sound_event(hud, "Cancel", 0);
    // Changes were queued as they were made, so Back puts the snapshot from the page's opening in
    // place and queues it as well.
    hud->chosen_graphics = m->entry_graphics;
    ui_queue_event(hud, UI_EV_GRAPHICS, 0, 0);
    set_graphics_mode(m, 0);
  } else if (button == MENU_BUTTON_ACCEPT) {
    ui_queue_sound_event(hud, "Click", 0);
    graphics_from_lists(hud, m);
    // The final 1 marks the accepted settings; edits, defaults and Back queue the same event with
    // 0.
    ui_queue_event(hud, UI_EV_GRAPHICS, 0, 1);
    set_graphics_mode(m, 0);
  }
}

void options_input(HudRecord* hud, IngameMenuState* m, int button, int argument) {
  // The graphics page lies inside the options page and takes the input while it is shown, so its
  // Back leads here and not to the main page.
  if (m->graphics_mode) {
    graphics_input(hud, m, button, argument);
    return;
  }
  // Without a language list the cursor wraps after the rumble row.
  const int last_row = m->language ? 3 : 2;
  if (button == MENU_BUTTON_EXTRA && argument == 1) {
    if (!m->graphics_group) return;
    ui_queue_sound_event(hud, "Click", 0);
    // Starting from the current settings keeps the values of fields that graphics_from_lists does
    // not write. The snapshot for Back must be taken before the first edit.
    hud->chosen_graphics = hud->current_graphics;
    m->entry_graphics = hud->chosen_graphics;
    m->graphics_row = 0;
    select_graphics_entries(m, &hud->current_graphics);
    set_graphics_mode(m, 1);
  } else if (button == MENU_BUTTON_UP || button == MENU_BUTTON_DOWN) {
    set_text_scale(option_title(m, m->row), 1);
    // Wraps both ways: with a language row, Down from 3 goes to 0 and Up from 0 goes to 3.
    m->row = button == MENU_BUTTON_DOWN ? (m->row >= last_row ? 0 : m->row + 1) : (m->row <= 0 ? last_row : m->row - 1);
    m->pulse = 0;
    ui_queue_sound_event(hud, "Rollover", 0);
  } else if (button == MENU_BUTTON_LEFT || button == MENU_BUTTON_RIGHT) {
    // On the sound and music rows a press just makes the sound; pause_update moves those sliders
    // from the held state.
    const int step = button == MENU_BUTTON_RIGHT ? 1 : -1;
    if (m->row == 3 && m->language) {
      gui_list_select(m->language, m->language->list_selection + step);
    } else if (m->row == 2 && m->rumble) {
      const int32_t before = m->rumble->list_selection;
      gui_list_select(m->rumble, before + step);
      // Rumble is tried out only on the change from off to on. Turning it off queues nothing until
      // the page is accepted.
      if (before != RUMBLE_ON_ENTRY && m->rumble->list_selection == RUMBLE_ON_ENTRY) {
        ui_queue_event(hud, UI_EV_RUMBLE, 1, 0);
        ui_queue_event(hud, UI_EV_RUMBLE_TEST, 0, 250);
      }
    }
    ui_queue_sound_event(hud, "Rollover", 0);
  } else if (button == MENU_BUTTON_ACCEPT) {
    ui_queue_sound_event(hud, "Click", 0);
    // A slider at 50 gives 0.375; a missing slider counts as 100 and so gives 0.75.
    const float sfx = (m->sound ? m->sound->slider_value : 100) / 100 * VOLUME_SCALE;
    const float music = (m->music ? m->music->slider_value : 100) / 100 * VOLUME_SCALE;
    const int rumble = m->rumble ? m->rumble->list_selection == RUMBLE_ON_ENTRY : 1;
    // The saved values must follow the accepted ones, since resuming sends them out and would
    // otherwise bring back the old music and rumble.
    m->saved_music = music;
    m->saved_rumble = rumble;
    hud->sfx_volume = sfx;
    hud->music_volume = music;
    hud->rumble = rumble;
    ui_queue_event(hud, UI_EV_APPLY_OPTIONS, 0, 0);
    // Stored on the HUD until pause_take_outcome collects it; the menu itself stays open.
    hud->pause_outcome = PAUSE_OUTCOME_OPTIONS;
    if (m->language) {
      const int32_t s = m->language->list_selection;
      const int32_t chosen = s >= 0 && s < 5 ? LANGUAGE_VALUES[s] : LANGUAGE_VALUES[0];
      // The list selection is an entry index, so it is translated first; the event is queued only
      // for a language other than the current one.
      if (chosen != hud->current_graphics.language) ui_queue_event(hud, UI_EV_LANGUAGE, 0, chosen);
    }
    close_options_page(hud, m);
  } else if (button == MENU_BUTTON_BACK) {
    ui_queue_sound_event(hud, "Cancel", 0);
    // Undoes the sound and rumble tried out on the page. Music needs no event of its own: closing
    // lowers it to 0, and saved_music still holds the old level for resuming.
    ui_queue_event(hud, UI_EV_SFX_VOLUME, m->entry_sfx, 0);
    ui_queue_event(hud, UI_EV_RUMBLE, (float)m->entry_rumble, 0);
    close_options_page(hud, m);
  }
}

void main_page_input(HudRecord* hud, IngameMenuState* m, int button, int player) {
  // The shared choice handling sees the button first, and a nonzero result ends the matter here.
  if (menu_choices_input(hud, m, button)) return;
  if (button != MENU_BUTTON_ACCEPT && button != MENU_BUTTON_START) return;
  ui_queue_sound_event(hud, "Click", 0);
  // If the screen has no choice list, accepting resumes the game.
  const int32_t choice = m->choices ? m->choices->list_selection : 0;
  if (choice == 0) {
    // Resuming reverses the two events of pause_open, which set music and rumble to 0.
    ui_queue_event(hud, UI_EV_MUSIC_VOLUME, m->saved_music, 1000);
    ui_queue_event(hud, UI_EV_RUMBLE, (float)m->saved_rumble, 0);
    hud->pause_outcome = PAUSE_OUTCOME_RESUMED;
    // The state is gone after this call, so the HUD's pointer is cleared at once and nothing below
    // may use m. The outcome survives because it is kept on the HUD.
    menu_free(m);
    hud->pause = nullptr;
  } else if (choice == 1) {
    // Only player 0 may enter the options; others hear a refusal sound. pause_input applies the
    // same limit once the page is open.
    if (player != 0) {
      ui_queue_sound_event(hud, "Cheat_back", 0);
      return;
    }
    open_options_page(hud, m);
  } else if (choice == 2) {
    // The choice list is switched off before the confirmation is shown.
    m->choices_active = 0;
    menu_show_confirm(hud, m, "ConfirmQuit");
  }
}

// The challenge or boss objectives of a campaign block on the main page.
void show_objectives(HudRecord* hud, IngameMenuState* m) {
  // Picks one of three layouts: no objectives outside a campaign, a challenge panel, or a boss
  // panel. The first two return early, so the code from the foreign lookup on is for bosses.
  GuiGameDocument* doc = m->screen;
  GuiGameNode* challenge_group = gui_document_find(doc, "challenge_group");
  GuiGameNode* boss_group = gui_document_find(doc, "boss_group");
  GuiGameNode* selection = gui_document_find(doc, "selection_group");
  GuiGameNode* controller = gui_document_find(doc, "controller_group");
  const ChallengeHudInfo* info = &hud->challenge;
  const int boss = info->boss != 0;
  // A block without goals (goal -1) has no challenge to show as completed.
  const int met = hud->challenge_goal >= 0 && hud->challenge_progress >= hud->challenge_goal;
  if (challenge_group) challenge_group->visible = !boss;
  if (boss_group) boss_group->visible = boss;
  if (hud->kind != HUD_KIND_CAMPAIGN) {
    if (challenge_group) challenge_group->visible = 0;
    if (boss_group) boss_group->visible = 0;
    menu_place(selection, 0, -20, 0);
    if (GuiGameNode* first = selection ? selection->first_child : nullptr) first->visible = 0;
    menu_place(menu_nth_child(selection, 2), 4, 255, 0);
    if (controller) controller->visible = 1;
    return;
  }
  if (!boss) {
    gui_set_text_key(&hud->ctx, gui_document_find(doc, "challenge"),
                     info->upgrade_bits ? "CT_Challenge_Upgrade" : "CT_Challenge");
    GuiGameNode* goal = gui_document_find(doc, "goal");
    if (goal) {
      // A challenge without a name clears the goal text, so that text from the screen document
      // does not show.
      if (info->name) gui_set_text_key(&hud->ctx, goal, info->name);
      else goal->text[0] = 0;
    }
    if (GuiGameNode* icon = gui_document_find(doc, "icon")) {
      // The flag is rewritten from the lookup, so a missing icon name or texture turns the image
      // off.
      icon->image_found = info->icon && gui_find_texture(&hud->ctx, info->icon, &icon->image);
      icon->scale = info->icon_scale;
      // The shift is added to the present position, so this must run once per loaded screen;
      // pause_open calls it right after loading.
      icon->x += info->icon_shift;
      icon->visible = 1;
    }
    if (GuiGameNode* done = gui_document_find(doc, "completed")) {
      // Reaching the goal exactly is enough: progress 10 of goal 10 shows the mark and makes it
      // pulse.
      done->visible = met;
      if (met) done->flags |= GUI_FLAG_PULSE;
    }
    menu_place(selection, 0, 20, 0);
    if (controller) controller->visible = 1;
    return;
  }
  // HUD languages above 1 use a separate boss panel if the screen has one; otherwise the normal
  // panel serves them too.
  GuiGameNode* foreign = hud->ctx.language > 1 ? gui_document_find(doc, "boss_group_foreign") : nullptr;
  GuiGameNode* used = foreign ? foreign : boss_group;
  const float gap = foreign ? 0.0f : 8.0f;
  GuiGameNode* text = menu_child(used, "boss_challenge");
  GuiGameNode* objectives = menu_child(used, "boss_objectives");
  GuiGameNode* hint = menu_child(used, "boss_hint");
  gui_set_text_key(&hud->ctx, menu_child(used, "boss_title"), "ChallengeBossTitle");
  gui_set_text_key(&hud->ctx, text, "ChallengeBoss");
  gui_set_text_key(&hud->ctx, objectives, "ChallengeBossObjectives");
  gui_set_text_key(&hud->ctx, hint, "ChallengeBossHint");
  // Stacks the texts by their measured height, so the strings must be set first and the objectives
  // placed before the hint. A text at y 100 that is 40 high, with gap 8, puts the objectives at
  // 148.
  if (text && objectives) menu_place(objectives, text->x, text->y + gui_text_height(&hud->ctx, text) + gap, objectives->z);
  if (objectives && hint)
    menu_place(hint, objectives->x, objectives->y + gui_text_height(&hud->ctx, objectives) + gap, hint->z);
  if (GuiGameNode* icon = menu_child(used, "boss_icon")) {
    icon->image_found = info->icon && gui_find_texture(&hud->ctx, info->icon, &icon->image);
    icon->scale = info->icon_scale;
    icon->visible = 1;
  }
  if (GuiGameNode* done = menu_child(used, "boss_completed")) {
    done->visible = met;
    if (met) done->flags |= GUI_FLAG_PULSE;
  }
  if (used) used->visible = 1;
  if (foreign) {
    // The normal boss group was made visible above, so it is hidden again here to keep the two
    // panels from overlapping.
    if (boss_group) boss_group->visible = 0;
    if (GuiGameNode* rect = gui_document_find(doc, "boss_rect")) {
      menu_place(rect, 80, 40, 0);
      rect->width = 480;
      menu_place(menu_child(rect, "center"), 50, 0, 0);
    }
  } else if (GuiGameNode* f = gui_document_find(doc, "boss_group_foreign")) {
    f->visible = 0;
  }
  menu_place(selection, 0, 160, 0);
  if (controller) controller->visible = 0;
}

}  // namespace

// Loads the screen, quiets the game and hands the new state to hud->pause, which holds it until
// menu_free. Returns 0 with nothing changed when a pause or results menu is open, in attract mode,
// or when the screen or memory cannot be had. The location and its two strings may be null.
int pause_open(HudRecord* hud, int player, const char* const location[2]) {
  if (!hud || hud->pause || hud->results || hud->kind == HUD_KIND_ATTRACT) return 0;
  GuiGameDocument* doc = hud->ctx.bundle_count > 0 ? gui_load_document(&hud->ctx, hud->ctx.bundles[0], "Pause.ifc") : nullptr;
  if (!doc) return 0;
  // Zeroed memory matters: page 0 is the main page, and null pointers mark widgets that are not
  // found or built.
  IngameMenuState* m = (IngameMenuState*)std::calloc(1, sizeof(IngameMenuState));
  if (!m) {
    gui_free_document(doc);
    return 0;
  }
  m->screen = doc;
  m->kind = MENU_KIND_PAUSE;
  m->player = player;
  hud->pause = m;
  hud->pause_outcome = PAUSE_OUTCOME_NONE;

  // Noted before the game is quieted, because resuming and the options page work from these
  // values.
  m->saved_music = hud->music_volume;
  ui_queue_event(hud, UI_EV_MUSIC_VOLUME, 0, 1000);
  m->saved_rumble = hud->rumble;
  ui_queue_event(hud, UI_EV_RUMBLE, 0, 0);

  m->choices = gui_document_find(doc, "choices");
  m->choices_active = 1;
  if (m->choices) gui_list_select(m->choices, 0);
  show_objectives(hud, m);

  char where[GUI_GAME_TEXT_SIZE];
  std::snprintf(where, sizeof where, "%s : %s", location ? menu_text(hud, location[0], "") : "",
                location ? menu_text(hud, location[1], "") : "");
  menu_set_text(gui_document_find(doc, "city_location"), where);

  pause_build_confirm_quit(m);
  m->pause_group = gui_document_find(doc, "pause_group");
  m->options_group = gui_document_find(doc, "options_group");
  menu_fade_add(m, m->pause_group, 1, 1);
  menu_fade_add(m, m->options_group, 0, 0);
  m->options_rect = gui_document_find(doc, "options_rect");
  m->options_title = gui_document_find(doc, "options_title");
  m->line_horizontal = gui_document_find(doc, "line_horizontal");
  m->button_sizer = gui_document_find(doc, "buttonSizer");
  // The language row comes first: it enlarges the background and lowers the button bar, and
  // build_graphics_page then saves that as the normal layout. In the other order, leaving the
  // graphics page would undo the extra space.
  build_language_row(hud, m);
  build_graphics_page(hud, m);
  return 1;
}

// Reading clears the outcome, so one event is reported once. It works after the menu has been
// freed.
int pause_take_outcome(HudRecord* hud) {
  if (!hud) return 0;
  const int outcome = hud->pause_outcome;
  hud->pause_outcome = PAUSE_OUTCOME_NONE;
  return outcome;
}

// Rumble is stored as 0 or 1. A pause menu that is already open keeps the music and rumble values
// it saved on opening.
void pause_set_options(HudRecord* hud, float sfx_volume, float music_volume, int rumble) {
  if (!hud) return;
  hud->sfx_volume = sfx_volume;
  hud->music_volume = music_volume;
  hud->rumble = rumble != 0;
}

// Outputs the caller does not want may be null; with a null HUD they are left untouched.
void pause_get_options(const HudRecord* hud, float* sfx_volume, float* music_volume, int* rumble) {
  if (!hud) return;
  if (sfx_volume) *sfx_volume = hud->sfx_volume;
  if (music_volume) *music_volume = hud->music_volume;
  if (rumble) *rumble = hud->rumble;
}

// Records the held state for pause_update to read on its ticks, so it has to be refreshed with
// zeros on release or the slider keeps moving.
void pause_set_state(HudRecord* hud, float stick_x, int left, int right) {
  if (!hud) return;
  hud->menu_stick_x = stick_x;
  hud->menu_left_held = left != 0;
  hud->menu_right_held = right != 0;
}

void pause_input(HudRecord* hud, int button, int argument, int player) {
  if (!hud) return;
  IngameMenuState* m = hud->pause;
  if (!m) {
    // Without a pause menu the buttons go to the results screen, if there is one.
    if (hud->results) results_input(hud, hud->results, button, argument);
    return;
  }
  // A closing menu takes no more input; the next pause_update frees it.
  if (m->closing) return;
  if (m->page == 0) main_page_input(hud, m, button, player);
  else if (player == 0) options_input(hud, m, button, argument);
}

// Frees a closing menu, or else advances the fades, the pulse of the selected title and the
// sliders. The HUD must not be null here, and dt is in seconds.
void pause_update(HudRecord* hud, float dt) {
  IngameMenuState* m = hud->pause;
  if (!m) return;
  if (m->closing) {
    menu_free(m);
    hud->pause = nullptr;
    return;
  }
  gui_fade_update(&m->fades, dt);
  if (m->page == 1) {
    m->pulse += dt;
    GuiGameNode* t = m->graphics_mode ? m->graphics_titles[m->graphics_row] : option_title(m, m->row);
    // The title swings by a tenth around its rest size, so between 0.9 and 1.1, or 0.585 and 0.715
    // on the graphics page.
    set_text_scale(t, (1 + 0.1f * std::sin(4 * m->pulse)) * (m->graphics_mode ? GRAPHICS_TITLE_SCALE : 1.0f));
  }
  m->repeat_time += dt;
  int ticks = 0;
  // Time left over is carried to the next update: 0.05 seconds runs one tick and keeps about
  // 0.017. The cap limits how far a slider can jump after a long frame.
  while (m->repeat_time >= SLIDER_TICK && ticks < SLIDER_MAX_TICKS) {
    m->repeat_time -= SLIDER_TICK;
    ticks++;
    GuiGameNode* slider = nullptr;
    // Options page only: the row outlives the page, and a hidden slider must not move a volume.
    if (m->page == 1 && !m->graphics_mode) slider = m->row == 0 ? m->sound : m->row == 1 ? m->music : nullptr;
    int changed = 0;
    if (slider) {
      const float before = slider->slider_value;
      if (hud->menu_stick_x >= STICK_THRESHOLD || hud->menu_right_held)
        slider->slider_value = std::fmin(slider->slider_value + 1, slider->slider_max);
      else if (hud->menu_stick_x <= -STICK_THRESHOLD || hud->menu_left_held)
        slider->slider_value = std::fmax(slider->slider_value - 1, slider->slider_min);
      // Pushing against the end of the range counts as no change, which ends a sound slider's
      // movement.
      changed = slider->slider_value != before;
    }
    if (m->sound && slider == m->sound && changed) {
      m->sound_moving = 1;
    } else if (m->sound_moving) {
      // The effects volume is queued once, on the first tick without movement, and the click
      // follows it. Music below is sent on each changed tick instead.
      ui_queue_event(hud, UI_EV_SFX_VOLUME, (m->sound ? m->sound->slider_value : 100) / 100 * VOLUME_SCALE, 0);
      m->sound_moving = 0;
      ui_queue_sound_event(hud, "Click", 0);
    }
    if (m->music && slider == m->music && changed) {
      // Above 0 the music is started before its volume is set; at 0 just the volume is sent.
      if (m->music->slider_value > 0) {
        ui_queue_event(hud, UI_EV_MUSIC_START, 0, 0);
        ui_queue_event(hud, UI_EV_MUSIC_VOLUME, m->music->slider_value / 100 * VOLUME_SCALE, 0);
      } else {
        ui_queue_event(hud, UI_EV_MUSIC_VOLUME, 0, 0);
      }
    }
  }
  // After a full batch the backlog is dropped, so a one-second stall moves a slider 8 units and
  // not 30.
  if (ticks >= SLIDER_MAX_TICKS) m->repeat_time = 0;
}
