/*
 * Walks the shell's documents once per request and writes what they show into a caller's or the
 * shell's quad array. The quad and scene-item entries each zero a fresh draw context and hand it
 * to the same walk, so both follow one order and one set of visibility rules.
 */
#include "shell/shell_draw.h"

#include "gui/gui_frontend_draw.h"
#include "shell/shell.h"

#include <cstring>

namespace {

// The root itself is not drawn: it only supplies the visible flag and the alpha its children start
// from.
void draw_document(GuiDrawContext* dc, Shell* s, const GuiDocument* doc) {
  if (!doc || !doc->root || !doc->root->visible) return;
  dc->document = doc;
  gui_draw_tree(dc, &s->gui, doc->root->first_child, &GUI_IDENTITY, 0, doc->root->alpha, nullptr);
}

// An active victory sequence replaces everything else, the card dialog included.
void draw_all(GuiDrawContext* dc, Shell* s) {
  dc->widescreen_offset = s->widescreen_offset;
  dc->time = s->gui_clock;
  dc->movie_picture = s->movie_picture;
  if (s->victory.active) {
    draw_document(dc, s, s->victory.document);
    return;
  }
  const ShellLoading& l = s->loading;
  const GuiNode* fading = l.text ? l.text : l.image;
  // The screens are skipped only once the loading text, or the picture when there is no text, is
  // fully opaque in phase 3. With neither widget they go on being drawn underneath.
  const int covered = l.active && l.document && l.phase >= 3 && fading && fading->alpha >= 1.0f;
  if (!covered)
    for (int i = 0; i < SHELL_SCREEN_COUNT; i++) draw_document(dc, s, s->screens[i]);
  if (s->card.mode != CARD_DIALOG_CLOSED || s->card.autosave_icon) draw_document(dc, s, s->card.document);
  if (l.active) draw_document(dc, s, l.document);
}

}  // namespace

void gui_set_widescreen_offset(Shell* s, float offset) {
  if (s) s->widescreen_offset = offset > 0.0f ? offset : 0.0f;
}

int gui_draw_documents(Shell* s, GuiQuad* quads, int capacity) {
  if (!s || !quads || capacity <= 0) return 0;
  GuiDrawContext dc;
  std::memset(&dc, 0, sizeof dc);
  dc.quads = quads;
  dc.capacity = capacity;
  draw_all(&dc, s);
  return dc.count;
}

int gui_build_draw_items(Shell* s, GuiDrawItem* items, int capacity) {
  if (!s || !items || capacity <= 0) return 0;
  // The shell's own buffer holds GUI_FRONTEND_MAX_QUADS, so a larger item capacity must not widen
  // the quad pass.
  const int room = capacity < GUI_FRONTEND_MAX_QUADS ? capacity : GUI_FRONTEND_MAX_QUADS;
  const int n = gui_draw_documents(s, s->quads, room);
  return gui_quads_to_items(s->quads, n, items, capacity);
}

int gui_collect_scene_items(Shell* s, GuiSceneItem* items, int capacity) {
  if (!s || !items || capacity < 1 || !s->quads) return 0;
  GuiNode* widgets[GUI_MAX_SCENE_ITEMS];
  const GuiDocument* documents[GUI_MAX_SCENE_ITEMS];
  GuiDrawContext dc;
  std::memset(&dc, 0, sizeof dc);
  dc.quads = s->quads;  // scratch
  dc.capacity = GUI_FRONTEND_MAX_QUADS;
  dc.scene_widgets = widgets;
  dc.scene_documents = documents;
  dc.scene_capacity = capacity < GUI_MAX_SCENE_ITEMS ? capacity : GUI_MAX_SCENE_ITEMS;
  draw_all(&dc, s);
  // Lists hidden documents and null entries too, because effects that were not drawn are looked
  // for here.
  const GuiDocument* all[SHELL_SCREEN_COUNT + 3];
  int count = 0;
  for (int i = 0; i < SHELL_SCREEN_COUNT; i++) all[count++] = s->screens[i];
  all[count++] = s->card.document;
  all[count++] = s->loading.document;
  all[count++] = s->victory.document;
  return gui_scene_items_fill(widgets, documents, dc.scene_count, all, count, items, capacity);
}

void gui_effect_clear_requests(Shell* s, GuiNode* w) {
  if (!s || !w || w->type != GUI_NODE_SCENE || w->scene_kind != GUI_SCENE_EFFECT) return;
  w->scene_flags &= ~(GUI_SCENE_FLAG_EFFECT_ON | GUI_SCENE_FLAG_STOP_REQUEST);
}
