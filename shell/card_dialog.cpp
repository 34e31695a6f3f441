/*
 * Runs the memory card dialog, whose profile list, on-screen keyboard and message box are panels
 * of one document sharing the state in s->card. Presses go to the panel of the current mode; a box
 * only records its answer, and card_dialog_tick hands that to take_answer once the box has been up
 * long enough. Loads and saves are a pending_operation that card_dialog_step carries forward tick
 * by tick: it shows a box, pushes a request event and waits for request_pending to clear.
 * card_dialog_setup has to run first, since nothing opens without the document.
 */
#include "shell/card_dialog.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "gui/gui_layout.h"
#include "gui/gui_markup.h"
#include "gui/gui_resources.h"
#include "gui/gui_text.h"
#include "gui/gui_tree.h"
#include "shell/shell.h"

namespace {

// Stands for "nothing yet" both in `answer` and in box_counter. Real answers are 18 for select, 19
// for cancel and 20 for the extra button.
constexpr int32_t ANSWER_NONE = 15;
constexpr int32_t BOX_SHOWN = 17;       // the fade counter of a box without buttons once shown
constexpr int32_t MEMORY_CARD_BUNDLE = 4;
constexpr int32_t NAME_MAX = SHELL_NAME_SIZE - 1;
// Seconds a box stays up before its answer is taken or, for a box without buttons, before the
// operation may finish.
constexpr float BOX_SHORT = 0.25f;
constexpr float BOX_LONG = 1.0f;

// Declared here because card_keyboard_open uses them ahead of their definitions. Both unnamed
// namespaces of a source are one and the same, so these match the later ones.
GuiNode* key_row(Shell* s, int row);
GuiNode* key_at(GuiNode* row, int column);
void paint_key(GuiNode* key, const float color[4]);

GuiNode* root(Shell* s) { return s->card.document ? s->card.document->root : nullptr; }

// A null parent gives null, so lookups can be chained; show and set_text then skip a missing
// widget.
GuiNode* child(GuiNode* parent, const char* name) { return parent ? gui_find_node(parent->first_child, name) : nullptr; }

GuiNode* top(Shell* s, const char* name) { return child(root(s), name); }

void show(GuiNode* w, int visible) {
  if (w) w->visible = visible;
}

void set_text(GuiNode* w, const char* text) {
  if (w) std::snprintf(w->text, sizeof w->text, "%s", text ? text : "");
}

void sound(Shell* s, const char* name) { shell_push_sound(s, name); }

// The box's text of a key, with "%d" filled with the space a profile needs.
void localized(Shell* s, const char* key, char* out, size_t size) {
  const char* text = key ? gui_lookup_string(&s->gui, key) : nullptr;
  if (!key) {
    out[0] = 0;
    return;
  }
  if (!text) {
    // A key without a text is shown itself, so the gap can be seen on screen.
    std::snprintf(out, size, "0x %s x0", key);
    return;
  }
  // The text is split at the mark instead of being used as a format string, so any other percent
  // sign in it is printed as it stands.
  const char* mark = std::strstr(text, "%d");
  if (mark) std::snprintf(out, size, "%.*s%d%s", (int)(mark - text), text, SHELL_CARD_PROFILE_KB, mark + 2);
  else std::snprintf(out, size, "%s", text);
}

const char* player_text(int player) {
  static const char* const TEXT[] = {"P1:", "P2:", "P3:", "P4:"};
  // Players count from 0, so 0 gives "P1:"; numbers outside 0 to 3 are clamped.
  return TEXT[player < 1 ? 0 : player > 3 ? 3 : player];
}

void list_fill(Shell* s) {
  GuiNode* profiles = top(s, "profiles");
  GuiNode* list = child(profiles, "profile_list");
  if (!list) return;
  int index = 0;
  const int stored = s->view.save_file_found ? 1 : 0;
  for (GuiNode* e = list->first_child; e; e = e->next_sibling, index++) {
    // Entry 0 leads to the keyboard for a new profile and is hidden for purpose 2. Entry 1 is the
    // stored profile when there is one, and all later entries are hidden, as at most one is known.
    if (index == 0) {
      e->visible = s->card.purpose != 2;
    } else if (index <= stored) {
      e->visible = 1;
      set_text(e, s->view.found_name[0] ? s->view.found_name : "Profile");
      show(child(e, "loc"), 0);
    } else {
      e->visible = 0;
    }
  }
  gui_list_select(list, stored ? 1 : 0);
  list->list_first = 0;
}

void keyboard_refresh(Shell* s) {
  GuiNode* keyboard = top(s, "keyboard");
  GuiNode* name = child(keyboard, "profile_name");
  set_text(name, s->card.typed_name);
  GuiNode* caret = child(keyboard, "caret");
  // The width is measured from the widget, so its text has to be set first.
  if (caret) caret->x = name ? gui_text_width(&s->gui, name) : 0.0f;
}

// The dialog's two effect widgets: the save icon (first) and the autosave icon (second); null
// when missing or not an effect.
GuiNode* icon(Shell* s, int second) {
  GuiNode* w = top(s, second ? "AutoSaveIcon" : "SaveIcon");
  return w && w->type == GUI_NODE_SCENE && w->scene_kind == GUI_SCENE_EFFECT ? w : nullptr;
}

// All request bits. They are cleared before a new start is set, so an earlier stop request can't
// remain beside it.
const uint32_t ICON_REQUESTS =
    GUI_SCENE_FLAG_START_REQUESTED | GUI_SCENE_FLAG_STOP_ASKED | GUI_SCENE_FLAG_STOP_REQUEST;

// Asks an icon's effect to start; a restart also starts a running one again from its beginning.
void icon_start(GuiNode* w, int restart) {
  if (!w) return;
  // Without `restart`, an icon already starting or running is left alone. With it, the raised
  // stamp marks the request as a new start.
  if (restart) w->restart_stamp++;
  else if (w->scene_flags & (GUI_SCENE_FLAG_EFFECT_ON | GUI_SCENE_FLAG_START_REQUESTED)) return;
  w->scene_flags = (w->scene_flags & ~ICON_REQUESTS) | GUI_SCENE_FLAG_START_REQUESTED;
}

// Asks an icon's effect to stop when it is starting or running; it then plays out its end.
void icon_stop(GuiNode* w) {
  if (!w || !(w->scene_flags & (GUI_SCENE_FLAG_EFFECT_ON | GUI_SCENE_FLAG_START_REQUESTED))) return;
  w->scene_flags = (w->scene_flags & ~(GUI_SCENE_FLAG_START_REQUESTED | GUI_SCENE_FLAG_STOP_ASKED)) |
                   GUI_SCENE_FLAG_STOP_ASKED;
}

void icons_stop(Shell* s) {
  icon_stop(icon(s, 1));
  icon_stop(icon(s, 0));
}

// Closes the dialog: mode 0, its flow and marks cleared, both save icons asked to stop.
void reset_closed(Shell* s) {
  ShellCardDialog* c = &s->card;
  c->mode = CARD_DIALOG_CLOSED;
  c->pending_operation = 0;
  c->overwrite_confirmed = 0;
  c->error_shown = 0;
  c->create = 0;
  // card_dialog_retry has no case for 1, so a retry with this value just finishes the dialog.
  c->last_operation = 1;
  c->request_pending = 0;
  c->autosave_icon = 0;
  icons_stop(s);
}

void request(Shell* s, int32_t kind, int32_t value, const char* name) {
  // The flag and the cleared result come before the event, so step 3 can't take the result of an
  // earlier request for this one.
  s->card.request_pending = 1;
  s->card.operation_result = 0;
  shell_push_event(s, kind, value, 0.0f, name);
}

}  // namespace

void card_dialog_setup(Shell* s) {
  ShellCardDialog* c = &s->card;
  static const float NORMAL[4] = {1, 1, 1, 1}, SELECTED[4] = {1, 1, 0, 1};
  // White and yellow remain in use when the document lacks the two widgets that carry the colours.
  std::memcpy(c->color_normal, NORMAL, sizeof NORMAL);
  std::memcpy(c->color_selected, SELECTED, sizeof SELECTED);
  c->mode = CARD_DIALOG_CLOSED;
  c->answer = ANSWER_NONE;
  c->last_operation = 1;
  if (!c->document && s->bundle_loaded[MEMORY_CARD_BUNDLE])
    c->document = gui_load_document(&s->gui, &s->bundles[MEMORY_CARD_BUNDLE], "MemoryCard.ifc", 0);
  GuiNode* r = root(s);
  if (!r) return;
  GuiNode* normal = gui_find_node(r, "color_normal");
  GuiNode* selected = gui_find_node(r, "color_selected");
  if (normal) std::memcpy(c->color_normal, normal->color, sizeof c->color_normal);
  if (selected) std::memcpy(c->color_selected, selected->color, sizeof c->color_selected);
  GuiNode* rect = child(top(s, "messages"), "message_rect");
  // Taken before any box has changed the height; card_message_box uses it as the smallest height.
  c->base_height = rect ? rect->height : 0.0f;
  static const char* const PANELS[3] = {"profiles", "keyboard", "messages"};
  for (const char* panel : PANELS) gui_set_player_colors(top(s, panel), "btn_select", "btn_cancel", "btn_button0", nullptr);
  show(top(s, "profiles"), 0);
  show(top(s, "keyboard"), 0);
  show(top(s, "messages"), 0);
  r->visible = 0;
}

void card_dialog_open(Shell* s, int purpose, int player) {
  ShellCardDialog* c = &s->card;
  if (!c->document) return;
  c->mode = CARD_DIALOG_LIST;
  c->purpose = purpose;
  c->pad = player;
  // last_operation tells card_dialog_retry what to repeat: 3 the list, 4 the keyboard, 5 a save
  // that asks before overwriting, 6 the use of a stored profile, 7 a save that doesn't ask.
  c->last_operation = 3;
  c->pending_operation = 0;
  root(s)->visible = 1;
  show(top(s, "profiles"), 1);
  GuiNode* back = top(s, "background_quad");
  show(back, 1);
  if (back) back->alpha = 0.6f;
  // Sets the entries and the selection, from which card_list_refresh below places the bar and
  // fills in the name.
  list_fill(s);
  set_text(child(top(s, "profiles"), "profile_id"), player_text(player));
  card_list_refresh(s);
}

void card_keyboard_open(Shell* s) {
  ShellCardDialog* c = &s->card;
  if (!c->document) return;
  c->mode = CARD_DIALOG_KEYBOARD;
  c->last_operation = 4;
  if (c->create == 0) c->create = 1;  // outside the autosave flow a typed name makes a new profile
  c->typed_name[0] = 0;
  c->typed_length = 0;
  show(top(s, "keyboard"), 1);
  GuiNode* back = top(s, "background_quad");
  show(back, 1);
  if (back) back->alpha = 0.6f;
  set_text(child(top(s, "keyboard"), "profile_id"), player_text(c->pad));
  c->key_row = c->key_column = 0;
  // Every key is repainted, as the one highlighted when the keyboard was last used would otherwise
  // stay lit beside the first key.
  for (int r = 0; r < 4; r++)
    for (GuiNode* k = key_row(s, r) ? key_row(s, r)->first_child : nullptr; k; k = k->next_sibling)
      paint_key(k, c->color_normal);
  paint_key(key_at(key_row(s, 0), 0), c->color_selected);
  keyboard_refresh(s);
}

void card_name_put_char(Shell* s, int ch) {
  ShellCardDialog* c = &s->card;
  // A name can't begin with a space, so trimming the end in card_name_confirm never empties a name
  // typed here.
  if (ch == ' ' && c->typed_length == 0) {
    sound(s, "Cancel");
    return;
  }
  // With the name full the character is dropped, yet the click still sounds.
  if (c->typed_length < NAME_MAX) {
    c->typed_name[c->typed_length++] = (char)ch;
    c->typed_name[c->typed_length] = 0;
  }
  sound(s, "Click");
  keyboard_refresh(s);
}

// Trims spaces at the end, so "AB  " becomes "AB", and refuses an empty name. The operation's
// first step runs at once, so its box replaces the keyboard without waiting for a tick.
void card_name_confirm(Shell* s) {
  ShellCardDialog* c = &s->card;
  while (c->typed_length > 0 && c->typed_name[c->typed_length - 1] == ' ') c->typed_name[--c->typed_length] = 0;
  if (c->typed_length == 0) {
    sound(s, "Cancel");
    return;
  }
  sound(s, "Click");
  c->overwrite_confirmed = 0;
  c->pending_operation = 5;
  c->step = 0;
  card_dialog_step(s);
}

int shell_type_char(Shell* s, int ch) {
  // Returns 1 when the character was used and 0 when the dialog has no use for it, so the caller
  // can tell the two apart.
  if (!s || s->card.mode != CARD_DIALOG_KEYBOARD) return 0;
  ShellCardDialog* c = &s->card;
  if (ch == 8) {
    if (c->typed_length > 0) c->typed_name[--c->typed_length] = 0;
    sound(s, "Click");
    keyboard_refresh(s);
    return 1;
  }
  if (ch == 10 || ch == 13) {
    card_name_confirm(s);
    return 1;
  }
  // Lower case letters are stored as capitals, and only letters, digits, space and - [ ] _ are let
  // through. Characters from the on-screen keys go to card_name_put_char directly and skip this
  // test.
  if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
  const int ok = (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == ' ' || ch == '-' || ch == '[' ||
                 ch == ']' || ch == '_';
  if (!ok) return 0;
  card_name_put_char(s, ch);
  return 1;
}

int card_name_exists(const Shell* s, const char* name) {
  return s->view.save_file_found && name && std::strcmp(s->view.found_name, name) == 0;
}

// Fills the box and starts its timer and fade. `kind` decides what take_answer does with the
// answer, and a null button key hides that button.
void card_message_box(Shell* s, int kind, const char* title, const char* text, float value, int dim,
                      const char* select, const char* cancel, const char* extra) {
  ShellCardDialog* c = &s->card;
  c->mode = CARD_DIALOG_MESSAGE;
  c->kind = kind;
  // During a profile creation or an autosave the box is shown whatever the caller asked for.
  if (c->create) dim = 1;
  GuiNode* messages = top(s, "messages");
  // With `dim` 0 the panel is hidden, but the mode, timer and fade run on, so a silent save passes
  // through the same steps as a visible one.
  show(messages, dim);
  GuiNode* back = top(s, "background_quad");
  show(back, dim);
  if (back) back->alpha = c->create == 3 ? 1.0f : 0.6f;
  GuiNode* rect = child(messages, "message_rect");
  show(rect, 1);
  show(child(messages, "autosave_rect"), 0);
  show(child(messages, "nodata_rect"), 0);
  localized(s, title, c->title_text, sizeof c->title_text);
  localized(s, text, c->message_text, sizeof c->message_text);
  set_text(child(rect, "message_title"), c->title_text);
  set_text(child(rect, "message_text"), c->message_text);
  const char* keys[3] = {select, cancel, extra};
  static const char* const BUTTONS[3] = {"btn_select", "btn_cancel", "btn_button0"};
  c->box_buttons = 0;
  float e = 0.0f;
  for (int i = 0; i < 3; i++) {
    // Only the pointer is kept, so a key has to outlive the box; the callers pass string literals.
    c->button_keys[i] = keys[i];
    GuiNode* b = child(rect, BUTTONS[i]);
    if (keys[i]) {
      // Bit 0 is select, bit 1 cancel and bit 2 the extra button; card_dialog_press accepts only
      // buttons whose bit is set.
      c->box_buttons |= 1 << i;
      if (b) {
        gui_set_text_key(&s->gui, b, keys[i]);
        const float h = gui_text_height(&s->gui, b) - 5.0f;
        if (h > e) e = h;
      }
    }
    show(b, keys[i] != nullptr);
  }
  // `e` is the height of the tallest button, at least 30 when there is any button and 0 when there
  // is none.
  if (c->box_buttons && e < 30.0f) e = 30.0f;
  show(child(rect, "bottom_bar"), c->box_buttons != 0);
  GuiNode* body = child(rect, "message_text");
  if (rect) {
    // The box grows with its text (a long one wraps over several lines) and its buttons.
    const float h = body ? body->y + gui_text_height(&s->gui, body) + 20.0f + e : 0.0f;
    // With the text at y 40 and 60 high, and buttons of 30, h is 40 + 60 + 20 + 30 = 150. Over a
    // base height of 120 the box becomes 150 high and its buttons start at 150 - 30 - 5 = 115.
    rect->height = h > c->base_height ? h : c->base_height;
    GuiNode* group = child(rect, "button_group");
    if (group) group->y = rect->height - e - 5.0f;
  }
  c->box_value = value;
  c->box_timer = value;
  c->box_counter = ANSWER_NONE;
  // When the time is up the counter takes this value. A box without buttons reaches BOX_SHOWN,
  // which lets step 2 of the operation finish; one with buttons stays at 15.
  c->box_target = c->box_buttons ? ANSWER_NONE : BOX_SHOWN;
  c->answer = ANSWER_NONE;
  // The box fades in from nothing each time, and step 1 of an operation waits until it is fully
  // visible.
  if (messages) messages->alpha = 0.0f;
}

void card_show_error(Shell* s, int code) {
  ShellCardDialog* c = &s->card;
  icon_stop(icon(s, 0));
  // Until the dialog closes, this turns an unasked save into one that asks first.
  c->error_shown = 1;
  // Stops the operation, which the next tick would otherwise carry on behind the error box.
  c->pending_operation = 0;
  // Any other code is shown as the general case, with the text "mcCorrupt".
  if (code != 7 && code != 11 && code != 18 && code != 24) code = 2;
  c->error_code = code;
  const char* title = "mcErrorTitle";
  switch (code) {
    case 7:
      card_message_box(s, 7, title, c->last_operation == 6 ? "mcRemovedOnLoad" : "mcGeneralIOError", BOX_SHORT, 1,
                       "MC_BUTTON_RETRY", "MC_BUTTON_DONTSAVE", nullptr);
      break;
    case 11:
      // From the list, the only button answers 18, which card_dialog_retry turns into opening the
      // list again.
      if (c->last_operation == 3)
        card_message_box(s, 7, title, "mcNoSpace", BOX_SHORT, 1, "MC_BUTTON_CONTINUE", nullptr, nullptr);
      else
        card_message_box(s, 7, title, "mcNoSpace", BOX_SHORT, 1, "MC_BUTTON_RETRY", "MC_BUTTON_DONTSAVE", nullptr);
      break;
    case 18:
      card_message_box(s, 7, "mcCorruptTitle", "mcCorrupt", BOX_SHORT, 1, "MC_BUTTON_RETRY", "MC_BUTTON_CANCEL", nullptr);
      break;
    case 24:
      // Overwrite sits on the cancel button here (answer 19) and on the extra button below (answer
      // 20). take_answer picks between the two by the same test of `create`, so both places have
      // to change together.
      if (c->create == 1)
        card_message_box(s, 7, title, "mcDuplicate", BOX_SHORT, 1, "MC_BUTTON_CANCEL", "MC_BUTTON_OVERWRITE", nullptr);
      else
        card_message_box(s, 7, title, "mcDuplicate", BOX_SHORT, 1, "MC_BUTTON_RETRY", "MC_BUTTON_DONTSAVE",
                         "MC_BUTTON_OVERWRITE");
      break;
    default:
      card_message_box(s, 7, title, "mcCorrupt", BOX_SHORT, 1, "MC_BUTTON_RETRY", "MC_BUTTON_DONTSAVE", nullptr);
  }
}

// Advances the pending operation by at most one step per call. Step 0 shows a box, step 1 waits
// for its fade, checks and sends the request, step 3 waits for the result, and step 2 waits until
// the box has had its time and closes the dialog. The order is therefore 0, 1, 3, 2.
void card_dialog_step(Shell* s) {
  ShellCardDialog* c = &s->card;
  const int op = c->pending_operation;
  if (!op) return;
  // Kept apart from pending_operation because an error clears that one, and a retry still has to
  // know what failed.
  if (op == 5 || op == 7) c->last_operation = op;
  if (op == 6 && c->step == 0) c->last_operation = 6;
  GuiNode* messages = top(s, "messages");
  switch (c->step) {
    case 0:
      if (op == 6) {
        card_message_box(s, 6, "mcLoadingTitle", "mcLoading", BOX_LONG, 1, nullptr, nullptr, nullptr);
      } else if (c->error_shown || (op == 5 && c->create)) {
        card_message_box(s, 4, "mcCheckingTitle", "mcChecking", BOX_SHORT, 1, nullptr, nullptr, nullptr);
      } else {
        // When this is set the saving box is asked to stay hidden; card_message_box shows it all
        // the same when `create` is set.
        const int calm = op == 7 ? s->view.autoload : s->view.saved;
        card_message_box(s, 5, "mcSavingTitle", "mcSaving", BOX_LONG, !calm, nullptr, nullptr, nullptr);
        icon_start(icon(s, 0), 0);
      }
      c->step = 1;
      break;
    case 1:
      // Nothing touches the card until the player can fully see the box.
      if (messages && messages->alpha < 1.0f) break;
      if (op == 6) {
        // Purpose 2 only sends the choice on with its pad, slot and name. No request is made, so
        // step 3 with its wait for a result is passed over.
        if (c->purpose == 2) {
          shell_push_event(s, SHELL_EV_REBUILD_CARDS, c->pad, (float)c->selected_slot, c->typed_name);
          c->step = 2;
        } else {
          request(s, SHELL_EV_CARD_LOAD, c->selected_slot, "");
          c->step = 3;
        }
        break;
      }
      // Operation 6 has left the switch by now, so the space is checked for saves only.
      if (c->free_kb < SHELL_CARD_PROFILE_KB) {
        card_show_error(s, 11);
        break;
      }
      // A checked save asks before it replaces the stored profile: one of the same name, and
      // also one of another name, as the card holds a single profile that the save would lose.
      if (op == 5 && !c->overwrite_confirmed &&
          (card_name_exists(s, c->typed_name) || s->view.save_file_found)) {
        card_show_error(s, 24);
        break;
      }
      // Opens the saving box afresh. Its timer of one second is what step 2 waits for, however
      // fast the card answers.
      if (op == 5 || (op == 7 && c->error_shown))
        card_message_box(s, 5, "mcSavingTitle", "mcSaving", BOX_LONG, c->error_shown || c->create, nullptr, nullptr,
                         nullptr);
      // Only a new profile uses the create request, which carries the pad for purpose 2 and 0
      // otherwise.
      if (c->create == 1) request(s, SHELL_EV_CARD_CREATE, c->purpose == 2 ? c->pad : 0, c->typed_name);
      else request(s, SHELL_EV_CARD_SAVE, 0, c->typed_name);
      c->step = 3;
      break;
    case 3:
      if (c->request_pending) break;
      if (c->operation_result) card_show_error(s, c->operation_result);
      else c->step = 2;
      break;
    case 2:
      // The counter gets there when the box's time is up, so a quick result doesn't make the box
      // flash past.
      if (c->box_counter < BOX_SHOWN) break;
      card_dialog_finish(s, 0);
      break;
    default: break;
  }
}

// A dialog opened for one player's card gives the menus back to every pad when it closes.
static void release_pads(Shell* s) {
  if (s->card.purpose == 2 && s->card.mode != CARD_DIALOG_CLOSED) s->active_pads = 0xFFFFFFFFu;
}

void card_dialog_finish(Shell* s, int answer) {
  ShellCardDialog* c = &s->card;
  // With nothing open and nothing pending, profile_prompt_pending has to stay as it is.
  if (c->mode == CARD_DIALOG_CLOSED && !c->pending_operation) return;
  // Has to come before reset_closed, which clears the mode that release_pads tests.
  release_pads(s);
  // The warning box and answer 3 close the dialog without settling the profile prompt, so it stays
  // pending.
  const int keep_prompt = (c->mode == CARD_DIALOG_MESSAGE && c->kind == 0) || answer == 3;
  if (!keep_prompt) s->profile_prompt_pending = 0;
  reset_closed(s);
  show(top(s, "profiles"), 0);
  show(top(s, "keyboard"), 0);
  show(top(s, "messages"), 0);
  if (root(s)) root(s)->visible = 0;
}

void card_dialog_leave(Shell* s) {
  ShellCardDialog* c = &s->card;
  // With autoload on and nothing saved yet, leaving asks first and the dialog stays open;
  // take_answer then goes back or really closes.
  if (!c->already_saved && s->view.autoload) {
    if (s->view.on_file)
      card_message_box(s, 1, "mcWarnContinueTitle", "mcWarnContinue", BOX_SHORT, 1, "MC_BUTTON_BACK",
                       "MC_BUTTON_DONTSAVE", nullptr);
    else
      card_message_box(s, 1, "mcWarnContinueTitle (NoProfile)", "mcWarnContinue (NoProfile)", BOX_SHORT, 1,
                       "MC_BUTTON_BACK", "MC_BUTTON_CONTINUE", nullptr);
    return;
  }
  release_pads(s);
  reset_closed(s);
  if (root(s)) root(s)->visible = 0;
}

void card_dialog_retry(Shell* s) {
  ShellCardDialog* c = &s->card;
  switch (c->last_operation) {
    case 3: card_dialog_open(s, c->purpose, c->pad); break;
    case 4: card_keyboard_open(s); break;
    case 5:
    case 6:
      c->pending_operation = c->last_operation;
      c->step = 0;
      card_dialog_step(s);
      break;
    case 7:
      // After an error the save is repeated as operation 5, which asks before it replaces a stored
      // profile.
      c->pending_operation = c->error_shown ? 5 : 7;
      c->step = 0;
      card_dialog_step(s);
      break;
    default: card_dialog_finish(s, 0);
  }
}

void card_autosave_begin(Shell* s) {
  ShellCardDialog* c = &s->card;
  // Autosaving needs autoload on and must not take over a dialog that is already open.
  if (!c->document || !s->view.autoload || c->mode != CARD_DIALOG_CLOSED) return;
  root(s)->visible = 1;
  icon_start(icon(s, 0), 1);
  c->already_saved = 0;
  // Marks the autosave flow: boxes are always shown, and accepting a stored profile in the list
  // saves to it instead of loading it.
  c->create = 2;
  c->overwrite_confirmed = 0;
  // Without a current profile on the card and its name there is nothing to save under, so the
  // player picks one from the list.
  if (!s->view.on_file || !s->view.name[0]) {
    card_dialog_open(s, 1, 0);
    return;
  }
  std::snprintf(c->typed_name, sizeof c->typed_name, "%s", s->view.name);
  c->typed_length = (int32_t)std::strlen(c->typed_name);
  c->pending_operation = c->error_shown ? 5 : 7;
  c->step = 0;
  card_dialog_step(s);
}

void shell_start_autosave(Shell* s) {
  if (!s) return;
  s->card.autosave = 1;
  card_autosave_begin(s);
}

namespace {

GuiNode* key_row(Shell* s, int row) {
  char name[8];
  std::snprintf(name, sizeof name, "row%d", row);
  return child(top(s, "keyboard"), name);
}

int key_count(GuiNode* row) {
  int n = 0;
  for (GuiNode* k = row ? row->first_child : nullptr; k; k = k->next_sibling) n++;
  return n;
}

// Gives null past the end or for a null row. card_list_refresh uses it for list entries too, which
// are chained in the same way.
GuiNode* key_at(GuiNode* row, int column) {
  GuiNode* k = row ? row->first_child : nullptr;
  for (int i = 0; k && i < column; i++) k = k->next_sibling;
  return k;
}

void paint_key(GuiNode* key, const float color[4]) {
  if (!key) return;
  // A text key is coloured through its text colour, which needs the flag set; other keys take the
  // widget colour.
  if (key->type == GUI_NODE_TEXT) {
    std::memcpy(key->text_color, color, sizeof key->text_color);
    key->text_color_flag = 1;
  } else {
    std::memcpy(key->color, color, sizeof key->color);
  }
}

void list_press(Shell* s, int button) {
  ShellCardDialog* c = &s->card;
  GuiNode* list = child(top(s, "profiles"), "profile_list");
  if (button == SHELL_BUTTON_UP || button == SHELL_BUTTON_DOWN) {
    if (!list) return;
    const int before = list->list_selection;
    gui_list_select(list, before + (button == SHELL_BUTTON_UP ? -1 : 1));
    // The selection may not move, for example at an end of the list, and then there is no sound.
    if (list->list_selection != before) sound(s, "Rollover");
    card_list_refresh(s);
  } else if (button == SHELL_BUTTON_BACK) {
    sound(s, "Cancel");
    card_dialog_leave(s);
  } else if (button == SHELL_BUTTON_ACCEPT) {
    sound(s, "Click");
    const int entry = list ? list->list_selection : 0;
    if (entry > 0) {
      // Entry 0 is the one for a new profile, so list entry 1 is slot 0.
      c->selected_slot = entry - 1;
      std::snprintf(c->typed_name, sizeof c->typed_name, "%s", s->view.found_name);
      c->typed_length = (int32_t)std::strlen(c->typed_name);
      // In the autosave flow the chosen profile is saved over, asking first if an error was shown;
      // otherwise it is loaded.
      c->pending_operation = c->create == 2 ? (c->error_shown ? 5 : 7) : 6;
      c->step = 0;
      card_dialog_step(s);
    } else if (c->free_kb > SHELL_CARD_PROFILE_KB) {
      card_keyboard_open(s);
    } else {
      card_show_error(s, 11);
    }
  }
}

void keyboard_press(Shell* s, int button) {
  ShellCardDialog* c = &s->card;
  GuiNode* row = key_row(s, c->key_row);
  if (button == SHELL_BUTTON_LEFT || button == SHELL_BUTTON_RIGHT || button == SHELL_BUTTON_UP ||
      button == SHELL_BUTTON_DOWN) {
    GuiNode* old_key = key_at(row, c->key_column);
    if (button == SHELL_BUTTON_LEFT || button == SHELL_BUTTON_RIGHT) {
      const int n = key_count(row);
      // Moves around the row: with 10 keys, left from column 0 gives (0 + 9) % 10 = 9, and right
      // from 9 gives 0.
      if (n > 0) c->key_column = (c->key_column + (button == SHELL_BUTTON_LEFT ? n - 1 : 1)) % n;
    } else {
      // A row without a key at the column is passed over (two, then three rows away): the column never wraps.
      const int d = button == SHELL_BUTTON_UP ? 3 : 1;  // one row up or down, cyclic over four
      // Up from row 0 tries rows 3, 2 and 1; down tries 1, 2 and 3. If none has a key at this
      // column, the row doesn't change.
      const int tries[3] = {(c->key_row + d) % 4, (c->key_row + 2 * d) % 4, (c->key_row + 3 * d) % 4};
      for (int t : tries)
        if (key_count(key_row(s, t)) > c->key_column) {
          c->key_row = t;
          break;
        }
    }
    row = key_row(s, c->key_row);
    const int n = key_count(row);
    if (n > 0) c->key_column %= n;
    // The old key is painted first, so that a move ending on the same key leaves it highlighted.
    paint_key(old_key, c->color_normal);
    paint_key(key_at(row, c->key_column), c->color_selected);
    sound(s, "Rollover");
  } else if (button == SHELL_BUTTON_BACK) {
    sound(s, "Cancel");
    show(top(s, "keyboard"), 0);
    card_dialog_open(s, c->purpose, c->pad);
  } else if (button == SHELL_BUTTON_ACCEPT) {
    GuiNode* key = key_at(row, c->key_column);
    if (!key) return;
    // Three keys are known by widget name; any other key types the first character of its text.
    if (std::strcmp(key->name, "DONE") == 0) card_name_confirm(s);
    else if (std::strcmp(key->name, "BACKSPACE") == 0) shell_type_char(s, 8);
    else if (std::strcmp(key->name, "SPACE") == 0) card_name_put_char(s, ' ');
    else if (key->text[0]) card_name_put_char(s, (unsigned char)key->text[0]);
  }
}

// Closes the dialog from a box whose answer goes on; the save icon stays to fade out.
void close_going_on(Shell* s) {
  ShellCardDialog* c = &s->card;
  if (c->purpose == 2) s->active_pads = 0xFFFFFFFFu;
  reset_closed(s);
  // Set after reset_closed, which clears it. While it is set, card_dialog_tick keeps the document
  // up until the panels and the save icon have faded.
  c->autosave_icon = c->document != nullptr;
}

void restart(Shell* s, int op) {
  s->card.pending_operation = op;
  s->card.step = 0;
  card_dialog_step(s);
}

// Acts on the answer by the kind of box: 0 the autosave warning, 1 leaving without saving, 2
// confirming an overwrite, 3 no space after the warning, 7 an error. Kinds 4, 5 and 6 only show
// progress, and the tick never sends them here.
void take_answer(Shell* s, int answer) {
  ShellCardDialog* c = &s->card;
  switch (c->kind) {
    case 0:
      icon_stop(icon(s, 1));
      // With no stored profile and no room for a new one, the player hears of it now; otherwise
      // `proceed` lets the attract sequence go on.
      if (s->view.save_file_found < 1 && c->free_kb <= SHELL_CARD_PROFILE_KB) {
        card_message_box(s, 3, "mcErrorTitle", "mcNoSpace", BOX_SHORT, 1, "MC_BUTTON_RETRY", "MC_BUTTON_DONTSAVE",
                         nullptr);
      } else {
        c->proceed = 1;
        close_going_on(s);
      }
      break;
    case 1:
      if (answer == 18) {
        card_dialog_retry(s);
      } else if (answer == 19) {
        // Going on without saving also turns autoload and autosave status off, and the event
        // passes that on.
        s->view.autoload = s->view.saved = 0;
        shell_push_event(s, SHELL_EV_CLEAR_AUTOLOAD, 0, 0.0f, "");
        s->profile_prompt_pending = 0;
        close_going_on(s);
      }
      break;
    case 2:
      if (answer == 19) {
        // Lets the repeated save past the check in step 1 that brought up this question.
        c->overwrite_confirmed = 1;
        restart(s, 5);
      } else if (answer == 18) {
        if (c->create == 2) restart(s, c->error_shown ? 5 : 7);
        else card_dialog_open(s, c->purpose, c->pad);
      }
      break;
    case 3:
      // Both ways on set `proceed`, but answer 3 keeps the profile prompt pending and answer 1
      // drops it. A retry with still too little space changes nothing, and the box stays.
      if (answer == 19) {
        c->proceed = 1;
        card_dialog_finish(s, 3);
      } else if (answer == 18 && c->free_kb > SHELL_CARD_PROFILE_KB) {
        c->proceed = 1;
        card_dialog_finish(s, 1);
      }
      break;
    case 7:
      if (c->error_code == 24) {
        const int ask = c->create == 1 ? 19 : 20;
        if (answer == ask) {
          card_message_box(s, 2, "mcConfirmOverwriteTitle", "mcConfirmOverwrite", BOX_SHORT, 1, "MC_BUTTON_NO",
                           "MC_BUTTON_YES", nullptr);
        } else if (c->create == 1 || answer == 18) {
          if (c->create == 1) card_dialog_open(s, c->purpose, c->pad);
          else restart(s, 5);
        } else {
          card_dialog_leave(s);
        }
      } else if (c->error_code == 18) {
        if (answer == 19) card_dialog_open(s, c->purpose, c->pad);
        else if (answer == 18) restart(s, 6);
      } else if (answer == 19) {
        card_dialog_leave(s);
      } else if (answer == 18) {
        card_dialog_retry(s);
      }
      break;
    default: break;
  }
}

}  // namespace

int card_list_refresh(Shell* s) {
  GuiNode* profiles = top(s, "profiles");
  GuiNode* list = child(profiles, "profile_list");
  GuiNode* bar = child(profiles, "profile_bar");
  GuiNode* selected = list && list->list_selection >= 0 ? key_at(list, list->list_selection) : nullptr;
  if (bar && selected) bar->y = selected->y + 2.0f;
  set_text(child(profiles, "profile_name"), selected ? selected->text : "");
  show(bar, 1);
  const int scroll = list ? list->list_first : 0;
  int entries = 0;
  // Hidden entries don't count, so the down arrow shows only while visible ones remain below the
  // rows on screen.
  for (GuiNode* e = list ? list->first_child : nullptr; e; e = e->next_sibling) entries += e->visible != 0;
  show(child(profiles, "profile_arrow_up"), scroll > 0);
  show(child(profiles, "profile_arrow_down"), entries - scroll > CARD_LIST_ROWS);
  return scroll;
}

void card_dialog_press(Shell* s, int button, int argument, int) {
  ShellCardDialog* c = &s->card;
  if (c->mode == CARD_DIALOG_LIST) {
    list_press(s, button);
    return;
  }
  if (c->mode == CARD_DIALOG_KEYBOARD) {
    keyboard_press(s, button);
    return;
  }
  if (c->mode != CARD_DIALOG_MESSAGE) return;
  int answer = 0;
  // The warning box has no buttons, so accept answers it without a look at box_buttons.
  if (c->kind == 0) answer = button == SHELL_BUTTON_ACCEPT ? 18 : 0;
  else if (button == SHELL_BUTTON_BACK && (c->box_buttons & 2)) answer = 19;
  else if (button == SHELL_BUTTON_ACCEPT && (c->box_buttons & 1)) answer = 18;
  else if (button == SHELL_BUTTON_EXTRA && argument == 0 && (c->box_buttons & 4)) answer = 20;
  if (!answer) return;
  // Only recorded here: a press made before the box's time is up still counts once it is.
  c->answer = answer;
  sound(s, "Click");
}

void card_dialog_tick(Shell* s, float dt) {
  ShellCardDialog* c = &s->card;
  GuiNode* panels[3] = {top(s, "profiles"), top(s, "keyboard"), top(s, "messages")};
  int faded = 1;
  for (int i = 0; i < 3; i++) {
    GuiNode* p = panels[i];
    if (!p) continue;
    // Relies on the list, keyboard and message modes having the values 1, 2 and 3, in the order of
    // `panels`.
    const float target = c->mode == i + 1 ? 1.0f : 0.0f;
    // Four units per second make a full fade take 0.25 s; a tick of 0.05 s moves the alpha by 0.2,
    // and the clamp keeps it from passing its target.
    p->alpha = target > p->alpha ? std::fmin(target, p->alpha + 4.0f * dt) : std::fmax(target, p->alpha - 4.0f * dt);
    if (target == 0.0f && p->alpha <= 0.0f) p->visible = 0;
    if (p->alpha > 0.0f) faded = 0;
  }
  // A dialog opened again while the icon still shows takes the document over: its boxes must
  // be answered and its steps run.
  if (c->mode != CARD_DIALOG_CLOSED) c->autosave_icon = 0;
  if (c->autosave_icon) {
    // The icon stays up until the panels have faded out and the save icon's effect has ended.
    const GuiNode* save = icon(s, 0);
    const uint32_t live = GUI_SCENE_FLAG_EFFECT_ON | GUI_SCENE_FLAG_START_REQUESTED | GUI_SCENE_FLAG_STOP_ASKED;
    if (faded && (!save || !(save->scene_flags & live))) {
      c->autosave_icon = 0;
      if (root(s)) root(s)->visible = 0;
    }
    return;
  }
  if (c->mode == CARD_DIALOG_MESSAGE) {
    c->box_timer -= dt;
    if (c->box_timer <= 0.0f) c->box_counter = c->box_target;
    if (c->answer >= 18 && c->box_timer <= 0.0f && c->kind != 4 && c->kind != 5 && c->kind != 6) {
      const int answer = c->answer;
      // Cleared first, since not every answer opens a new box or closes this one; a retry that
      // changes nothing would otherwise be taken again on each tick.
      c->answer = ANSWER_NONE;
      take_answer(s, answer);
    }
  }
  card_dialog_step(s);
}

int card_dialog_idle_timeout(Shell* s) {
  ShellCardDialog* c = &s->card;
  // Only the pending profile prompt and the warning box may close by themselves; a list the player
  // opened, the keyboard and the other boxes stay. Answer 3 leaves the prompt pending.
  const int list_prompt = c->mode == CARD_DIALOG_LIST && s->profile_prompt_pending;
  const int plain_box = c->mode == CARD_DIALOG_MESSAGE && c->kind == 0;
  if (!list_prompt && !plain_box) return 0;
  card_dialog_finish(s, 3);
  return 1;
}
