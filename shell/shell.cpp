#include "shell/shell.h"

// The front-end screens are not built yet, so no shell bundle is ever found.
Shell* shell_create(GameRecord*, const ShellReturnRecord*, const ShellProfileView*) { return nullptr; }

void shell_destroy(Shell*) {}

// No shell exists, so no press reaches one and no pad has menu directions.
void shell_press(Shell*, int, int, int) {}
void shell_press_pad0(Shell*, int, int) {}
int shell_card_dialog_open(const Shell*) { return 0; }
int pad_stick_directions(int, float) { return 0; }
