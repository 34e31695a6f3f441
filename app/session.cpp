#include "app/session.h"

#include "app/cmdline.h"
#include "app/game_record.h"
#include "shell/shell.h"
#include "world/world_files.h"

int session_enter_shell(GameRecord* g, const ShellReturnRecord* ret) {
  g->frontend_shell = shell_create(g, ret, nullptr);
  return g->frontend_shell ? 0 : -1;
}

int session_load_city(GameRecord* g, int city_index, int block_index, int) {
  if (city_index < 0 || city_index >= 8) return -1;
  WorldFiles* files = world_files_open(&g->archive, k_city_names[city_index]);
  if (!files) return -1;
  world_files_close(g->city_files);
  g->city_files = files;
  g->city_index = city_index;
  g->current_block = block_index;
  return 0;
}
