// Small helpers of the shell tests: a shell that is destroyed with its scope, the queued events
// taken at once, and the record of a shell made after a game.
#pragma once
#include "shell/shell.h"

#include <vector>

struct ShellPtr {
  Shell* s;
  explicit ShellPtr(Shell* shell) : s(shell) {}
  ~ShellPtr() { shell_destroy(s); }
  ShellPtr(const ShellPtr&) = delete;
  ShellPtr& operator=(const ShellPtr&) = delete;
  Shell* operator->() const { return s; }
  operator Shell*() const { return s; }
};

inline std::vector<ShellEvent> take_all(Shell* s) {
  std::vector<ShellEvent> out(SHELL_MAX_EVENTS);
  out.resize((size_t)shell_take_events(s, out.data(), SHELL_MAX_EVENTS));
  return out;
}

// Back from a campaign game quit to the menu, with `idle` seconds left on the idle timer.
inline ShellReturnRecord returned_with(float idle) {
  ShellReturnRecord r{};
  r.returned = 1;
  r.quit_to_menu = 1;
  r.ranking = -1;
  r.idle_timer = idle;
  r.game.type = GAME_TYPE_CAMPAIGN;
  r.game.players = 1;
  return r;
}
