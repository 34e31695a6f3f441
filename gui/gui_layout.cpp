/*
 * Positions sizer rows and list entries, advances list growth and fades over time, and keeps list
 * selections on visible entries. The templates serve both the front-end and the in-game node
 * types, with small overloads supplying what differs. The layout walk handles a node's own row and
 * list work before descending to its children. List code meets in list_selection, a position among
 * all children, and the recolouring functions turn it into text colours. Fades run separately on
 * their own lists of widgets and rates.
 */
#include "gui/gui_layout.h"

#include "gui/gui_text.h"

#include <cstring>

namespace {

// The argument's type alone picks the constant; its value is ignored. This lets a template compare
// against the right enumeration for its node type.
constexpr int32_t list_type(const GuiNode*) { return GUI_NODE_LIST; }
constexpr int32_t list_type(const GuiGameNode*) { return GUI_GAME_NODE_LIST; }
constexpr int32_t text_type(const GuiNode*) { return GUI_NODE_TEXT; }
constexpr int32_t text_type(const GuiGameNode*) { return GUI_GAME_NODE_TEXT; }

// A horizontal scale replaces the general one for widths, and its sign is dropped because a
// mirrored child takes up as much room.
float child_scale(const GuiNode* c) {
  if (!c->hscale_flag) return c->scale;
  return c->hscale < 0 ? -c->hscale : c->hscale;
}
float child_scale(const GuiGameNode* c) { return c->scale; }

template <typename Node>
int32_t entry_count(const Node* list) {
  int32_t n = 0;
  for (const Node* c = list->first_child; c; c = c->next_sibling) n++;
  return n;
}

template <typename Node>
Node* entry_at(Node* list, int32_t index) {
  // The explicit test is needed: without it, a negative index would fall through the loop and
  // return the first child.
  if (index < 0) return nullptr;
  Node* c = list->first_child;
  while (c && index-- > 0) c = c->next_sibling;
  return c;
}

template <typename Node>
int entry_visible(Node* list, int32_t index) {
  const Node* e = entry_at(list, index);
  return e && e->visible;
}

void set_text_color(float* dst, const float* src) { std::memcpy(dst, src, 4 * sizeof(float)); }

// Selected entry: highlight; a visible entry with text: normal; any other: disabled. Each only
// when the list has that colour.
template <typename Node>
void recolour_three(Node* list) {
  // j counts children of every kind, not just text, because list_selection is a position among all
  // of them.
  int32_t j = 0;
  for (Node* e = list->first_child; e; e = e->next_sibling, j++) {
    if (e->type != text_type(e)) continue;
    const float* color;
    int given;
    // Tested first, so the selected entry takes the highlight colour even when it is hidden or
    // empty.
    if (j == list->list_selection) {
      color = list->highlight_color;
      given = list->highlight_color_flag;
    } else if (e->visible && e->text[0]) {
      color = list->normal_color;
      given = list->normal_color_flag;
    } else {
      color = list->disabled_color;
      given = list->disabled_color_flag;
    }
    if (!given) continue;
    set_text_color(e->text_color, color);
    e->text_color_flag = 1;
  }
}

// Selected entry: highlight; every other text entry: normal (each only when given).
void recolour_two(GuiNode* list) {
  // Hidden and empty entries get the normal colour here as well; the next layout runs
  // recolour_three, which puts the disabled colour back where one is given.
  int32_t j = 0;
  for (GuiNode* e = list->first_child; e; e = e->next_sibling, j++) {
    if (e->type != GUI_NODE_TEXT) continue;
    const int selected = j == list->list_selection;
    const int given = selected ? list->highlight_color_flag : list->normal_color_flag;
    if (!given) continue;
    set_text_color(e->text_color, selected ? list->highlight_color : list->normal_color);
    e->text_color_flag = 1;
  }
}

// The first visible entry from `from` stepping by `step` while inside 0..last; -1 for none.
template <typename Node>
int32_t search_visible(Node* list, int32_t from, int32_t step, int32_t last) {
  // A start outside 0..last gives -1 at once. The step must not be zero, or a hidden entry would
  // be tested forever.
  for (int32_t i = from; i >= 0 && i <= last; i += step)
    if (entry_visible(list, i)) return i;
  return -1;
}

// One sizer row: the first 16 children placed along x.
template <typename Ctx, typename Node>
void layout_row(const Ctx* ctx, Node* sizer) {
  Node* children[GUI_SIZER_MAX_CHILDREN];
  float lo[GUI_SIZER_MAX_CHILDREN], hi[GUI_SIZER_MAX_CHILDREN];
  float before[GUI_SIZER_MAX_CHILDREN], after[GUI_SIZER_MAX_CHILDREN], weight[GUI_SIZER_MAX_CHILDREN];
  int n = 0;
  float total = 0, weights = 0;
  // Children beyond the array size are not measured and keep the x they had.
  for (Node* c = sizer->first_child; c && n < GUI_SIZER_MAX_CHILDREN; c = c->next_sibling, n++) {
    const float k = child_scale(c);
    float a, b;
    gui_node_extent(ctx, c, &a, &b);
    children[n] = c;
    lo[n] = a * k;
    hi[n] = b * k;
    before[n] = c->margin_before;
    after[n] = c->margin_after;
    // The added 1 gives a child of weight 0 a share of the stretch too.
    weight[n] = (float)c->weight + 1.0f;
    total += hi[n] - lo[n];
    weights += weight[n];
  }
  if (n == 0) return;

  float e = 0;
  // Spare width per unit of weight, margins not counted. Three children 100 wide with weight 0 and
  // a stretch of 390 give 30: the first adds 30 after it, the middle 15 on each side and the last
  // 30 before it, so both gaps are 45 and the row is 390 long.
  if ((sizer->sizer_flags & GUI_SIZER_STRETCH) && sizer->stretch > 0 && weights > 0 && total < sizer->stretch)
    e = (sizer->stretch - total) / weights;
  // Each child's share of the stretch: the first's goes after it, the last's before it, a
  // middle one's half and half; a lone child gets none.
  float share_before[GUI_SIZER_MAX_CHILDREN] = {0}, share_after[GUI_SIZER_MAX_CHILDREN] = {0};
  if (n > 1) {
    for (int i = 0; i < n; i++) {
      const float s = weight[i] * e;
      if (i == 0) share_after[i] = s;
      else if (i == n - 1) share_before[i] = s;
      else share_before[i] = share_after[i] = s / 2;
    }
  }

  float pos[GUI_SIZER_MAX_CHILDREN];
  pos[0] = 0;
  float length = hi[0] - lo[0];
  for (int i = 0; i + 1 < n; i++) {
    const float gap = after[i] + before[i + 1] + share_after[i] + share_before[i + 1];
    // Puts the next child's left edge one gap beyond this one's right edge; lo and hi are measured
    // from each child's origin, which need not be its left edge.
    pos[i + 1] = pos[i] + hi[i] + gap - lo[i + 1];
    length += gap + hi[i + 1] - lo[i + 1];
  }

  float offset = 0;
  if (sizer->sizer_flags & GUI_SIZER_ALIGN_MASK) {
    // Centring puts the middle of the row at 0, so a 390 long row spans -195..195; the other flag
    // puts its right end there. With neither, the first child's origin stays at 0.
    if (sizer->sizer_flags & GUI_SIZER_CENTRE) offset = -length / 2 - lo[0];
    else if (sizer->sizer_flags & GUI_SIZER_END_AT_ORIGIN) offset = -lo[0] - length;
  }
  for (int i = 0; i < n; i++) children[i]->x = pos[i] + offset;
}

// The next growth scale of a list entry towards its target.
float grow_step(float g, float target, float grow_rate, float shrink_rate, float dt) {
  if (g == target) return g;
  if (g > target + 0.0001f) {
    float next = g + (target - g) * shrink_rate * dt;
    return next < target ? target : next;
  }
  if (g < target) {
    float next = g + (target - g) * grow_rate * dt;
    float gap = next - target;
    return gap < 0.0001f && gap > -0.0001f ? target : next;
  }
  return g;
}

template <typename Ctx, typename Node>
void layout_list(const Ctx* ctx, Node* list, float dt) {
  recolour_three(list);
  int32_t j = 0;
  for (Node* e = list->first_child; e; e = e->next_sibling, j++) {
    if (e->type != text_type(e)) continue;
    // Only a selected entry that is visible and has text grows; the others head back to 1.
    const int chosen = j == list->list_selection && e->visible && e->text[0];
    const float target = chosen ? list->selected_scale : 1.0f;
    const float g = e->item_scale;
    const float next = grow_step(g, target, list->grow_rate, list->shrink_rate, dt);
    e->item_scale = next;
    // Keep the entry's aligned edge where it was while it grows.
    const float r = g > 0 ? 1.0f / g : 1.0f;
    const float wt = gui_text_width(ctx, e), ht = gui_text_height(ctx, e);
    const float dx = (wt * r - wt * r * next) / 2, dy = (ht * r - ht * r * next) / 2;
    e->item_offset_x = e->halign == 0 ? dx : e->halign == 2 ? -dx : 0.0f;
    e->item_offset_y = e->valign == 0 ? dy : e->valign == 2 ? -dy : 0.0f;
  }
  if (list->list_flags & GUI_LIST_ROW) {
    float run = 0;
    for (Node* e = list->first_child; e; e = e->next_sibling) {
      if (e->type != text_type(e) || !e->visible) continue;
      // run is the left edge of the next entry, and x is set to the entry's left, middle or right
      // according to halign. Hidden entries take no space: after a visible one 80 wide with
      // spacing 10, the next visible one starts at 90.
      const float wd = gui_text_width(ctx, e) * e->scale;
      e->x = e->halign == 1 ? run + wd / 2 : e->halign == 2 ? run + wd : run;
      run += wd + list->list_spacing;
    }
  }
}

// Runs before layout_list so that colours and growth already follow the corrected selection.
// In-game lists have no such step.
void before_list_layout(GuiNode* list) { shell_list_select_visible(list); }
void before_list_layout(GuiGameNode*) {}

template <typename Ctx, typename Node>
void layout(const Ctx* ctx, Node* widget, float dt) {
  for (Node* w = widget; w; w = w->next_sibling) {
    if (w->sizer && (w->sizer_flags & GUI_SIZER_ROW) && w->first_child) layout_row(ctx, w);
    if (w->type == list_type(w)) {
      before_list_layout(w);
      layout_list(ctx, w, dt);
    }
    layout(ctx, w->first_child, dt);
  }
}

template <typename List>
int32_t fade_update(List* list, float dt) {
  if (!list) return 0;
  // The count is held to the array's size, so a stray value cannot lead past its end.
  const int32_t cap = (int32_t)(sizeof list->rates / sizeof list->rates[0]);
  const int32_t count = list->count < 0 ? 0 : list->count > cap ? cap : list->count;
  // A long frame counts as at most 0.1 s, so a fade moves by no more than 0.2 times its rate per
  // call. At rate 1, going from 0 to 1 takes half a second.
  const float step = 2.0f * (dt < 0.1f ? dt : 0.1f);
  for (int32_t i = 0; i < count; i++) {
    auto* w = list->widgets[i];
    // A rate of 0 marks a finished or idle fade, which leaves the widget's alpha and visibility
    // alone.
    if (list->rates[i] == 0 || !w) continue;
    float alpha = list->rates[i] * step + w->alpha;
    if (alpha < 0) {
      alpha = 0;
      list->rates[i] = 0;
    } else if (alpha > 1) {
      alpha = 1;
      list->rates[i] = 0;
    }
    w->alpha = alpha;
    // A widget fading in becomes visible on its first step, and one fading out is hidden when
    // alpha reaches exactly 0.
    w->visible = alpha != 0;
  }
  return count;
}

}  // namespace

void gui_layout_sizer(const GuiContext* ctx, GuiNode* widget, float dt) { layout(ctx, widget, dt); }
void gui_layout_sizer(const GuiGameContext* ctx, GuiGameNode* widget, float dt) { layout(ctx, widget, dt); }

void gui_list_select(GuiNode* list, int32_t index) {
  if (!list) return;
  const int32_t n = entry_count(list);
  if (n == 0) return;
  const int32_t last = n - 1;
  int32_t found;
  if (index <= 0) {
    found = search_visible(list, 0, 1, last);
  } else if (index >= last) {
    found = search_visible(list, last, -1, last);
  } else {
    // Keeps going in the direction of movement past hidden entries, then tries the other way. With
    // entry 3 selected, asking for a hidden 2 lands on 1 if that is visible.
    const int32_t step = index < list->list_selection ? -1 : 1;
    found = search_visible(list, index, step, last);
    if (found < 0) found = search_visible(list, index, -step, last);
    if (found < 0) found = 0;
  }
  // At either end of the range, a list with no visible entry keeps its old selection and colours.
  if (found < 0) return;
  list->list_selection = found;
  recolour_two(list);
}

void gui_list_select(GuiGameNode* list, int32_t index) {
  if (!list) return;
  const int32_t n = entry_count(list);
  int32_t found = 0;
  if (n > 0) {
    const int32_t last = n - 1;
    if (index <= 0) found = search_visible(list, 0, 1, last);
    else if (index >= last) found = search_visible(list, last, -1, last);
    else found = search_visible(list, index, index < list->list_selection ? -1 : 1, last);
    // Unlike the front-end version, this does not search the other way: a failed search, or an
    // empty list, selects entry 0.
    if (found < 0) found = 0;
  }
  list->list_selection = found;
  recolour_three(list);
}

void gui_list_set_item_colors(GuiNode* list, int32_t index) {
  if (!list) return;
  // Stored without a range or visibility check; an index matching no entry leaves every text entry
  // on the normal colour, where one is given.
  list->list_selection = index;
  recolour_two(list);
}

void shell_list_select_visible(GuiNode* list) {
  if (!list) return;
  const int32_t s = list->list_selection;
  const int32_t n = entry_count(list);
  // A selection that is already visible is kept, so repeated calls change nothing.
  if (s >= 0 && entry_visible(list, s)) return;
  // Looks after the current entry first and before it second. A negative selection starts from
  // entry 0, and if nothing is visible the selection stays as it was.
  int32_t found = search_visible(list, s + 1 < 0 ? 0 : s + 1, 1, n - 1);
  if (found < 0 && s > 0 && s <= n) found = search_visible(list, s - 1, -1, n - 1);
  if (found < 0) return;
  list->list_selection = found;
  recolour_two(list);
}

int32_t gui_fade_update(GuiFadeList* list, float dt) { return fade_update(list, dt); }
int32_t gui_fade_update(GuiGameFadeList* list, float dt) { return fade_update(list, dt); }
