#include "shell/card_dialog.h"

#include "shell/shell.h"

// The memory-card dialog is not built yet: it has no document and never opens, so these do
// nothing and the dialog stays closed.
void card_dialog_setup(Shell* shell) { shell->card.mode = CARD_DIALOG_CLOSED; }

void card_dialog_press(Shell*, int, int, int) {}

void card_dialog_tick(Shell*, float) {}

int card_dialog_idle_timeout(Shell*) { return 0; }

// The name entry never opens while the dialog is not built, so no character is taken.
int shell_type_char(Shell*, int) { return 0; }
