/*
 * Runs the monster sheet, a two-row grid that one player's pad scrolls through, plus a blow-up of
 * the current monster that flips like a card. Messages enter through shell_monster_sheet, which
 * builds the grid once, refreshes its marks on entry and otherwise routes by mode: grid, zooming
 * or blow-up. Moves change the cursor or row in s->sheet; shell_sheet_scroll derives the column,
 * and shell_sheet_update_current derives the monster and whether it can be picked. Accepting hands
 * that monster to shell_card_take_monster and returns to the select screen. Init has to run before
 * entry, which does nothing until then.
 */
#include "shell/monster_sheet.h"

#include "gui/gui_resources.h"
#include "gui/gui_tree.h"
#include "shell/main_menu.h"
#include "shell/monster_select.h"
#include "shell/shell.h"
#include "shell/shell_screens.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// The players' full colours, red, green, blue out of 255 (as the monster cards' highlight).
const float PLAYER_FULL[4][3] = {{2, 198, 27}, {213, 94, 43}, {0, 150, 255}, {255, 70, 163}};
const float GOLD[3] = {223.0f / 255.0f, 203.0f / 255.0f, 31.0f / 255.0f};
const float GREY[3] = {128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f};
const float TAKEN_ALPHA = 0.35f;

void set_alpha(GuiNode* w, float alpha) {
  if (w) w->alpha = alpha;
}

void set_color(GuiNode* w, const float rgb[3], float alpha) { shell_widget_color(w, rgb[0], rgb[1], rgb[2], alpha); }

// The format must hold exactly one %s, so "%s_head" with "Foo" looks up "Foo_head". The name is
// cut at 63 characters before the lookup, and image_found keeps whether a texture was found.
void show_texture(Shell* s, GuiNode* w, const char* format, const char* name) {
  if (!w) return;
  char texture[64];
  std::snprintf(texture, sizeof texture, format, name);
  w->image_found = gui_find_texture(&s->gui, texture, &w->image);
}

GuiNode* sheet_root(Shell* s) {
  GuiDocument* d = s->screens[SHELL_SCREEN_MONSTER_SHEET];
  return d ? d->root : nullptr;
}

// A stored seat outside the cards falls back to seat 0, so callers can index by the result without
// checking again.
int32_t sheet_seat(const Shell* s) {
  const int32_t seat = s->monster_select.sheet_seat;
  return seat >= 0 && seat < SHELL_CARD_COUNT ? seat : 0;
}

// Either index out of range gives 0, which shows as no upgrades.
uint8_t seat_flags(const Shell* s, int32_t seat, int32_t monster) {
  return seat >= 0 && seat < PROFILE_MAX_PLAYERS && monster >= 0 && monster < SHELL_MAX_MONSTERS
             ? s->view.monster_flags[seat][monster]
             : 0;
}

// "P<n>" for a person, "Bot<n>" for a computer player, in that player's full colour.
void label_seat(Shell* s, GuiNode* w, int32_t seat, float alpha, int person_without_bots) {
  if (!w) return;
  // People hold the lowest seats and computer players follow. With 3 players of whom 1 is a bot,
  // people is 2, so seat 1 reads "P2" and seat 2 reads "Bot1".
  const int32_t people = s->start.players - s->start.bots;
  const int person = seat < people || (person_without_bots && s->start.bots == 0);
  char key[16];
  if (person) std::snprintf(key, sizeof key, "P%d", seat + 1);
  else std::snprintf(key, sizeof key, "Bot%d", seat - people + 1);
  gui_set_text_key(&s->gui, w, key);
  float rgb[3];
  for (int k = 0; k < 3; k++) rgb[k] = PLAYER_FULL[seat & 3][k] / 255.0f;
  set_color(w, rgb, alpha);
}

// The child at place e stands for bit e, so flags of 5 show children 0 and 2 and hide the others.
// Children from count onwards keep the visibility they had.
void set_upgrades(GuiNode* list, uint8_t flags, int32_t count) {
  int e = 0;
  for (GuiNode* c = list ? list->first_child : nullptr; c && e < count; c = c->next_sibling, e++)
    c->visible = (flags >> e) & 1;
}

// The cell's parts are looked up below its first child. A monster named "Blank" fills a place in
// the grid without being a real one: it gets the empty card picture tinted red, and its other
// parts are hidden.
void fill_cell(Shell* s, GuiNode* cell, int32_t monster) {
  const char* name = shell_monster_name(s, monster);
  GuiNode* top = cell->first_child;
  GuiNode* head = top ? gui_find_node(top, "head") : nullptr;
  GuiNode* label = top ? gui_find_node(top, "name") : nullptr;
  if (std::strcmp(name, "Blank") != 0) {
    show_texture(s, head, "%s_head", name);
    gui_set_text_key(&s->gui, label, name);
    for (const char* w : {"stripe", "name", "small_upgrades"}) shell_widget_show(top ? gui_find_node(top, w) : nullptr, 1);
  } else {
    show_texture(s, head, "%s", "card_empty");
    const float red[3] = {1.0f, 0.0f, 0.0f};
    set_color(head, red, 1.0f);
    gui_set_text_key(&s->gui, label, name);
    for (const char* w : {"base", "stripe", "small_upgrades", "black", "name"})
      shell_widget_show(top ? gui_find_node(top, w) : nullptr, 0);
  }
}

// The flag lets this run only once; a second pass would clone a further set of cells into the
// rows.
void init(Shell* s, GuiNode* root) {
  ShellSheet& h = s->sheet;
  if (h.initialised) return;
  h.initialised = 1;
  GuiNode* top = root->first_child;
  h.cards = gui_find_node(top, "cards");
  h.blowup = gui_find_node(top, "blowup");
  h.arrows = gui_find_node(top, "arrows");
  h.arrow_right = shell_widget_below(h.arrows, "ArrowR");
  h.arrow_left = shell_widget_below(h.arrows, "ArrowL");
  h.select_rect = gui_find_node(top, "selectRect");
  h.card_template = gui_find_node(top, "card_template");
  h.rows[0] = gui_find_node(top, "row0");
  h.rows[1] = gui_find_node(top, "row1");
  h.player_id = gui_find_node(top, "playerId");
  h.play_mode = gui_find_node(top, "play_mode");
  h.nb_grow = gui_find_node(top, "nb_grow");
  h.nb_select = gui_find_node(top, "nb_select");
  h.nb_flip = gui_find_node(top, "nb_flip");
  h.offset = shell_widget_below(h.cards, "offset");

  gui_set_player_colors(root, "nb_select", "nb_back", "nb_flip", "nb_grow");
  h.mode = h.zoom_target = 0;
  for (int32_t& t : h.taken) t = 0;
  if (h.cards) {
    h.cards->alpha = 1.0f;
    h.cards->visible = 1;
  }
  if (h.blowup) {
    h.blowup->alpha = 0.0f;
    h.blowup->visible = 1;
  }
  set_alpha(h.arrows, 1.0f);
  // The blow-up's own scale is kept here before any flip has run, because each flip step is given
  // it as the resting size.
  h.blowup_scale = h.blowup ? h.blowup->scale : 1.0f;

  const int32_t n = s->monster_count;
  const int32_t columns = n / 2;
  if (n >= 2 && h.card_template) {
    GuiDocument* doc = s->screens[SHELL_SCREEN_MONSTER_SHEET];
    for (int32_t j = 0; j < columns; j++)
      for (int r = 0; r < 2; r++) {
        if (!h.rows[r]) continue;
        GuiNode* cell = gui_clone_subtree(doc, h.card_template, h.rows[r]);
        if (!cell) continue;
        // Monsters are numbered down each column and then across, so monster 5 sits in column 2,
        // row 1. Entry and the cursor code use the same rule, i / 2 and i % 2, and must change
        // together with it.
        const int32_t i = 2 * j + r;
        if (i < SHEET_MAX_CELLS) h.cells[i] = cell;
        fill_cell(s, cell, i);
        cell->x = (float)(SHEET_COLUMN_WIDTH * j);
        cell->y = 0.0f;
        cell->visible = 1;
        if (shell_sheet_monster_available(s, i) < 1) shell_widget_show(shell_widget_below(cell, "black"), 1);
      }
  }
  // The furthest cursor position is the left edge of the last column; with 10 columns that is 9
  // column widths.
  h.cursor_max = (float)((columns - 1) * SHEET_COLUMN_WIDTH);
  h.view_left = 0.0f;
  h.view_right = (float)SHEET_VIEW_WIDTH;
  // Placing the cursor while the shell is made is silent: no selection moved under a player.
  h.rollover_sent = 1;
  shell_sheet_open(s, s->start.monster_name[0]);
}

void enter(Shell* s) {
  ShellSheet& h = s->sheet;
  if (!h.initialised) return;
  const int32_t me = sheet_seat(s);
  int32_t holders[SHEET_MAX_TAKEN];
  int32_t held = 0;
  // No monster has number -1, so an unused slot never matches in shell_sheet_monster_available.
  // The list has to be complete before the cell loop below, which asks that function about every
  // cell.
  for (int32_t& t : h.taken) t = -1;
  const int32_t seats = s->start.players < SHELL_CARD_COUNT ? s->start.players : SHELL_CARD_COUNT;
  for (int32_t k = 0; k < seats; k++) {
    // The player's own card is left out, otherwise the monster they already show would count as
    // taken and could not be picked again.
    if (k == me) continue;
    const int32_t m = shell_card_monster(s, k);
    if (m < 0 || held >= SHEET_MAX_TAKEN) continue;
    // holders and taken are filled in step: holders[t] is the seat whose card shows monster
    // taken[t].
    holders[held] = k;
    h.taken[held++] = m;
  }
  for (int32_t i = 0; i < SHEET_MAX_CELLS; i++) {
    GuiNode* cell = h.cells[i];
    if (!cell) continue;
    const int32_t b = shell_sheet_monster_available(s, i);
    GuiNode* locked = shell_widget_below(cell, "locked");
    shell_widget_show(locked, b == 0);
    // A cell with a "locked" part shows that for an unavailable monster (0) and the black cover
    // only for a taken one (-1). A cell without that part uses the black cover for both.
    shell_widget_show(shell_widget_below(cell, "black"), locked ? b < 0 : b < 1);
    shell_widget_show(shell_widget_below(cell, "facePlayerId"), 0);
    set_upgrades(shell_widget_below(cell, "small_upgrades"), seat_flags(s, me, i), s->upgrade_count);
  }
  // This runs after the loop above, which hides every face label. If two seats show the same
  // monster, the later seat's label replaces the earlier one.
  for (int32_t t = 0; t < held; t++) {
    const int32_t m = h.taken[t];
    // The cell is found by its place among the row's children, so the rows must hold the clones in
    // column order with nothing before them.
    GuiNode* cell = shell_widget_child(h.rows[m % 2], m / 2);
    if (!cell) continue;
    shell_widget_show(shell_widget_below(cell, "black"), 1);
    GuiNode* face = shell_widget_below(cell, "facePlayerId");
    shell_widget_show(face, 1);
    label_seat(s, face, holders[t], TAKEN_ALPHA, 0);
  }
  label_seat(s, h.player_id, me, 1.0f, 1);
  gui_set_text_key(&s->gui, h.play_mode, shell_play_mode_key(s->start.type));
  gui_set_text_key(&s->gui, h.nb_grow, "Button_ZoomIn");
  // Taken monsters may have changed since the last visit, so the current one is judged again,
  // without a sound.
  shell_sheet_update_current(s, 0);
}

void leave_to_select(Shell* s) {
  shell_goto_screen(s, SHELL_SCREEN_MONSTER_SELECT);
}

// The blow-up shows the current monster, front and back as on a card.
void fill_blowup(Shell* s) {
  ShellSheet& h = s->sheet;
  const char* name = shell_monster_name(s, h.current);
  const uint8_t flags = seat_flags(s, sheet_seat(s), h.current);
  GuiNode* top = h.blowup ? h.blowup->first_child : nullptr;
  show_texture(s, top ? gui_find_node(top, "head") : nullptr, "%s_head", name);
  gui_set_text_key(&s->gui, top ? gui_find_node(top, "name") : nullptr, name);
  set_upgrades(top ? gui_find_node(top, "front_upgrades") : nullptr, flags, s->upgrade_count);
  GuiNode* back = top ? gui_find_node(top, "backside") : nullptr;
  GuiNode* back_name = shell_widget_below(back, "card_back_name");
  GuiNode* mutation = shell_widget_below(back, "mutation");
  GuiNode* face = shell_widget_below(back, "card_back_face");
  GuiNode* ability[3] = {shell_widget_below(back, "ability0"), shell_widget_below(back, "ability1"), shell_widget_below(back, "ability2")};
  GuiNode* upgrades = shell_widget_below(back, "back_upgrades");
  GuiNode* sliders[3];
  for (int k = 0; k < 3; k++) sliders[k] = shell_widget_below(ability[k], "slider");
  // The back is filled only if all these parts exist; if one is missing, the whole back keeps its
  // former content.
  if (back_name && mutation && face && sliders[0] && sliders[1] && sliders[2] && upgrades) {
    gui_set_text_key(&s->gui, back_name, name);
    char key[64];
    std::snprintf(key, sizeof key, "MS_MUTATION_%s", name);
    const char* label = gui_lookup_string(&s->gui, "MS_MUTATION:");
    const char* value = gui_lookup_string(&s->gui, key);
    // A string that is not found is shown as its key.
    std::snprintf(mutation->text, sizeof mutation->text, "%s %s", label ? label : "MS_MUTATION:", value ? value : key);
    show_texture(s, face, "%s_Head", name);
    const char* properties[3] = {"Climb", "Jump", "Run"};
    for (int k = 0; k < 3; k++) sliders[k]->slider_value = shell_monster_rating(s, h.current, properties[k]);
    for (int32_t e = 0; e < s->upgrade_count; e++) {
      char upgrade[24];
      std::snprintf(upgrade, sizeof upgrade, "upgrade%d", e);
      GuiNode* u = shell_widget_below(upgrades, upgrade);
      // Upgrade e is gold when bit e is set and grey otherwise; unlike on the grid cells, missing
      // upgrades stay visible.
      const float* c = (flags >> e) & 1 ? GOLD : GREY;
      set_color(u, c, 1.0f);
      set_color(shell_widget_below(u, "star_flat"), c, 1.0f);
    }
  }
  gui_set_text_key(&s->gui, h.nb_grow, "Button_ZoomOut");
}

void start_zoom(ShellSheet& h, int32_t target) {
  h.mode = SHEET_MODE_ZOOMING;
  h.zoom_target = target;
  h.zoom_time = 0.0f;
}

// Time runs from 0 to 1 and is held at 1 on the last step, so the final alphas are exact when the
// mode changes.
void zoom_tick(ShellSheet& h, float dt) {
  h.zoom_time += dt;
  if (h.zoom_time > 1.0f) {
    h.zoom_time = 1.0f;
    h.mode = h.zoom_target == SHEET_TARGET_BLOWUP ? SHEET_MODE_BLOWUP : SHEET_MODE_GRID;
  }
  // t is how far the blow-up has come in, and runs backwards on the way to the grid. A quarter of
  // the way out, t is 0.75: arrows and cards stand at 0.25, the blow-up and the flip button at
  // 0.75.
  const float t = h.zoom_target == SHEET_TARGET_BLOWUP ? h.zoom_time : 1.0f - h.zoom_time;
  set_alpha(h.arrows, 1.0f - t);
  // The cards stay faintly visible behind the blow-up instead of vanishing.
  set_alpha(h.cards, std::fmax(1.0f - t, 0.2f));
  set_alpha(h.blowup, t);
  // The floor matches the dimmed value shell_sheet_update_current gives the flip button in the
  // grid.
  set_alpha(h.nb_flip, std::fmax(t, 0.25f));
}

// Flips the blow-up as a card flips: from the front (its glow asked to stop), or back from the back.
void flip_blowup(ShellSheet& h) {
  h.flip_timer = 0.0f;
  // Of states 1 to 5 only the resting back starts a new flip; a press while the card is moving
  // leaves the state as it is. Both resting fronts, 0 and 6, go on below.
  if (h.flip_state >= CARD_FRONT_SHRINKING && h.flip_state <= CARD_FRONT_GROWING) {
    if (h.flip_state == CARD_BACK) {
      h.flip_state = CARD_BACK_SHRINKING;
      h.flip_timer = 1.0f;
    }
    return;
  }
  GuiNode* glow = shell_widget_below(h.blowup, "card_effect");
  // Only a glow that is on or about to start is asked to stop, and a pending start is withdrawn so
  // that it cannot come on during the flip.
  if (glow && (glow->scene_flags & (GUI_SCENE_FLAG_START_REQUESTED | GUI_SCENE_FLAG_EFFECT_ON)))
    glow->scene_flags = (glow->scene_flags & ~GUI_SCENE_FLAG_START_REQUESTED) | GUI_SCENE_FLAG_STOP_ASKED;
  h.flip_state = CARD_FRONT_SHRINKING;
  h.flip_timer = 1.0f;
}

void blowup_message(Shell* s, int32_t message, int32_t argument, float dt) {
  ShellSheet& h = s->sheet;
  switch (message) {
    case SHELL_BUTTON_BACK:
      shell_push_sound(s, "Cancel");
      // Back leaves the sheet altogether; the way back to the grid is the extra button with
      // argument 1.
      leave_to_select(s);
      return;
    case SHELL_BUTTON_ACCEPT:
      shell_push_sound(s, "Click");
      // No check is needed here, since the grid opens the blow-up only for a selectable monster.
      shell_card_take_monster(s, shell_monster_name(s, h.current));
      leave_to_select(s);
      return;
    case SHELL_MSG_TICK: shell_card_flip_step(&h.flip_state, &h.flip_timer, h.blowup, h.blowup_scale, dt); return;
    case SHELL_BUTTON_EXTRA:
      if (argument == 0) {
        shell_push_sound(s, "Click");
        flip_blowup(h);
      } else if (argument == 1) {
        shell_push_sound(s, "Click");
        start_zoom(h, SHEET_TARGET_GRID);
        gui_set_text_key(&s->gui, h.nb_grow, "Button_ZoomIn");
      }
      return;
    default: return;
  }
}

}  // namespace

// Gives -1 for a monster shown on another seat's card, 1 for one the sheet's player may pick and 0
// otherwise. Taken is tested first, so it wins over unavailable.
int32_t shell_sheet_monster_available(const Shell* s, int32_t monster) {
  if (!s) return 0;
  for (int32_t t : s->sheet.taken)
    if (t == monster) return -1;
  return shell_monster_available(s, sheet_seat(s), monster) ? 1 : 0;
}

void shell_monster_sheet(Shell* s, int32_t message, int32_t argument, int32_t pad, float dt) {
  if (!s) return;
  GuiNode* root = sheet_root(s);
  if (!root) return;
  ShellSheet& h = s->sheet;
  // Cleared for each message, so one message makes at most one rollover sound however often the
  // current monster is updated.
  h.rollover_sent = 0;
  if (message == SHELL_MSG_INIT) {
    init(s, root);
    return;
  }
  if (message == SHELL_MSG_ENTER) {
    // Entry is handled for pad 0 alone, so the same message for another pad does not refresh the
    // grid again.
    if (pad == 0) enter(s);
    return;
  }
  // Buttons count only from the pad that opened the sheet, while ticks pass whatever their pad.
  if (message != SHELL_MSG_TICK && pad != s->monster_select.sheet_pad) return;
  if (message == SHELL_MSG_LEAVE) return;
  switch (h.mode) {
    case SHEET_MODE_GRID: shell_sheet_grid_press(s, message, argument, dt); return;
    case SHEET_MODE_BLOWUP: blowup_message(s, message, argument, dt); return;
    case SHEET_MODE_ZOOMING:
      // Presses during a zoom are dropped, so the mode cannot change halfway through.
      if (message == SHELL_MSG_TICK) zoom_tick(h, dt);
      return;
    default: return;
  }
}

void shell_sheet_open(Shell* s, const char* name) {
  if (!s) return;
  ShellSheet& h = s->sheet;
  // A null or unknown name opens the sheet on monster 0.
  int32_t i = 0;
  for (int32_t k = 0; name && k < s->monster_count; k++)
    if (std::strcmp(shell_monster_name(s, k), name) == 0) {
      i = k;
      break;
    }
  h.mode = h.zoom_target = 0;
  // No real column is -1, so the scroll below sees a change and updates the current monster even
  // when the cursor lands on the same column as before.
  h.column = -1;
  // Being neither 0 nor 1, this makes the next update set the button alphas whichever way it turns
  // out.
  h.selectable = -1;
  // Monster 7 gives row 1 and column 3. The row must be set before scrolling, because the update
  // that scrolling triggers reads it.
  h.row = i % 2;
  h.cursor_x = (float)((i / 2) * SHEET_COLUMN_WIDTH);
  h.scroll_offset = -1.0f;
  h.last_cursor_x = -1.0f;
  h.view_left = 0.0f;
  h.view_right = (float)SHEET_VIEW_WIDTH;
  if (h.select_rect) h.select_rect->y = (float)(SHEET_ROW_HEIGHT * h.row);
  if (h.offset) h.offset->x = 0.0f;
  shell_sheet_scroll(s);
  shell_sheet_update_current(s, 1);
  set_alpha(h.arrows, 1.0f);
  set_alpha(h.cards, 1.0f);
  set_alpha(h.blowup, 0.0f);
}

void shell_sheet_scroll(Shell* s) {
  if (!s) return;
  ShellSheet& h = s->sheet;
  // The lower limit is applied last, so a grid with no columns, whose maximum is negative, still
  // ends at 0.
  if (h.cursor_x > h.cursor_max) h.cursor_x = h.cursor_max;
  if (h.cursor_x < 0.0f) h.cursor_x = 0.0f;
  const float x = h.cursor_x;
  if (x > h.view_right || x < h.view_left) {
    // The view slides just far enough to bring the cursor to its edge, and both edges move by the
    // same amount so its width stays constant. With a view of 0 to 600 and the cursor at 750, d is
    // 150 and the view becomes 150 to 750.
    const float d = x > h.view_right ? x - h.view_right : x - h.view_left;
    h.view_left += d;
    h.view_right += d;
    h.scroll_offset += d;
    if (h.offset) {
      h.offset->x = -h.scroll_offset;
      h.offset->y = 0.0f;
    }
  }
  // The frame snaps to the start of the cursor's column, or to the next one if that start has
  // scrolled out on the left. Were columns 200 wide, a cursor at 450 would give 400, but 600 once
  // the view began at 430.
  float p = std::trunc(x / (float)SHEET_COLUMN_WIDTH) * (float)SHEET_COLUMN_WIDTH;
  if (p < h.view_left) p += (float)SHEET_COLUMN_WIDTH;
  else if (p > h.view_right) p -= (float)SHEET_COLUMN_WIDTH;
  if (h.select_rect && h.select_rect->x != p) h.select_rect->x = p;
  shell_widget_show(h.arrow_right, x < h.cursor_max);
  shell_widget_show(h.arrow_left, x > (float)SHEET_COLUMN_WIDTH);
  const int32_t column = whole_number(p / (float)SHEET_COLUMN_WIDTH);
  h.last_cursor_x = x;
  // Small stick movements within one column stop here, so they neither make a sound nor update the
  // current monster.
  if (column != h.column) {
    h.column = column;
    shell_sheet_update_current(s, 1);
  }
}

void shell_sheet_update_current(Shell* s, int32_t sound) {
  if (!s) return;
  ShellSheet& h = s->sheet;
  // The inverse of the split made on opening: column 3, row 1 gives monster 7.
  h.current = 2 * h.column + h.row;
  const int32_t selectable = shell_sheet_monster_available(s, h.current) > 0;
  // The alphas are written only when the answer differs from the stored one, or when that is still
  // -1.
  if (!selectable && h.selectable != 0) {
    set_alpha(h.nb_select, 0.25f);
    set_alpha(h.nb_grow, 0.25f);
  } else if (selectable && h.selectable != 1) {
    set_alpha(h.nb_select, 1.0f);
    set_alpha(h.nb_grow, 1.0f);
  }
  h.selectable = selectable;
  // Flipping works only in the blow-up, so its button is dimmed here whatever the monster.
  set_alpha(h.nb_flip, 0.25f);
  if (sound && !h.rollover_sent) {
    shell_push_sound(s, "Rollover");
    h.rollover_sent = 1;
  }
}

void shell_sheet_grid_press(Shell* s, int32_t message, int32_t argument, float dt) {
  if (!s) return;
  ShellSheet& h = s->sheet;
  const float stick = std::fabs(s->held_analog);
  switch (message) {
    case SHELL_BUTTON_BACK: {
      shell_push_sound(s, "Cancel");
      leave_to_select(s);
      return;
    }
    case SHELL_BUTTON_ACCEPT:
      // A taken or unavailable monster ignores the press without a sound.
      if (!h.selectable) return;
      shell_push_sound(s, "Click");
      shell_card_take_monster(s, shell_monster_name(s, h.current));
      leave_to_select(s);
      return;
    case SHELL_BUTTON_EXTRA:
      if (argument != 1 || !h.selectable) return;
      shell_push_sound(s, "Click");
      start_zoom(h, SHEET_TARGET_BLOWUP);
      fill_blowup(s);
      return;
    case SHELL_MSG_TICK:
      if (stick >= SHEET_STICK_DEAD) {
        // The time step is turned into sixtieths of a second, so speed does not depend on the
        // frame rate: a dt of 1/30 moves twice as far as one of 1/60. The sign of the stick gives
        // the direction.
        h.cursor_x += dt / (1.0f / 60.0f) * s->held_analog * SHEET_STICK_SPEED;
        shell_sheet_scroll(s);
      }
      return;
    case SHELL_BUTTON_LEFT:
    case SHELL_BUTTON_RIGHT:
      // While the stick is pushed the tick already moves the cursor, so a column step on top of it
      // is refused.
      if (stick > SHEET_STICK_CENTRE) return;
      // Both directions land on a column start. Were columns 200 wide, left from 450 would go to
      // 400 and left from 400 to 200, since 1 is taken off first; right from either would go to
      // 600. Running past an end is corrected by the scroll's limits.
      if (message == SHELL_BUTTON_LEFT)
        h.cursor_x = (float)((whole_number(h.cursor_x - 1.0f) / SHEET_COLUMN_WIDTH) * SHEET_COLUMN_WIDTH);
      else
        h.cursor_x = (float)((whole_number(h.cursor_x + (float)SHEET_COLUMN_WIDTH) / SHEET_COLUMN_WIDTH) * SHEET_COLUMN_WIDTH);
      shell_sheet_scroll(s);
      return;
    case SHELL_BUTTON_UP:
    case SHELL_BUTTON_DOWN: {
      const int32_t row = message == SHELL_BUTTON_UP ? 0 : 1;
      // Up in the top row or down in the bottom one does nothing; the rows do not wrap round.
      if (row == h.row) return;
      h.row = row;
      if (h.select_rect) h.select_rect->y = (float)(SHEET_ROW_HEIGHT * row);
      shell_sheet_update_current(s, 1);
      return;
    }
    default: return;
  }
}
