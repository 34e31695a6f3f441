/*
 * Fills and drains two fixed-size arrays held in a HudRecord, one of events and one of sound
 * requests. The queue functions append at the end and the take functions hand out entries from the
 * front through one shared template, so what is left keeps its order.
 */
#include "hud/ui_events.h"

#include "hud/hud.h"

#include <cstdio>
#include <cstring>

namespace {

// Copies the oldest min(n, *count) entries out and moves the rest to the front.
template <typename T>
int32_t take(T* queue, int32_t* count, T* buffer, int32_t n) {
  if (!buffer || n <= 0 || *count <= 0) return 0;
  const int32_t moved = n < *count ? n : *count;
  std::memcpy(buffer, queue, (size_t)moved * sizeof(T));
  // The two ranges can overlap, so this has to be memmove: with 5 queued and 2 taken, entries 2 to
  // 4 slide down to 0 to 2.
  std::memmove(queue, queue + moved, (size_t)(*count - moved) * sizeof(T));
  *count -= moved;
  return moved;
}

}  // namespace

void ui_queue_event(HudRecord* hud, int32_t kind, float value, int32_t parameter) {
  if (!hud) return;
  if (kind == UI_EV_MUSIC_START)
    for (int32_t i = 0; i < hud->event_count; i++)
      if (hud->events[i].kind == UI_EV_MUSIC_START) return;
  // Merging comes before the full check, so a queue of 48 still takes a newer value for its last
  // kind.
  if (hud->event_count > 0 && hud->events[hud->event_count - 1].kind == kind) {
    hud->events[hud->event_count - 1].value = value;
    hud->events[hud->event_count - 1].parameter = parameter;
    return;
  }
  if (hud->event_count >= UI_EVENT_MAX) return;
  hud->events[hud->event_count++] = UiEvent{kind, value, parameter};
}

void ui_queue_sound_event(HudRecord* hud, const char* name, int32_t value) {
  if (!hud || !name || !name[0] || hud->sound_event_count >= UI_SOUND_EVENT_MAX) return;
  UiSoundEvent* e = &hud->sound_events[hud->sound_event_count++];
  std::snprintf(e->name, sizeof e->name, "%s", name);
  e->value = value;
}

int32_t ui_take_events(HudRecord* hud, UiEvent* buffer, int32_t n) {
  return hud ? take(hud->events, &hud->event_count, buffer, n) : 0;
}

int32_t ui_take_sound_events(HudRecord* hud, UiSoundEvent* buffer, int32_t n) {
  return hud ? take(hud->sound_events, &hud->sound_event_count, buffer, n) : 0;
}
