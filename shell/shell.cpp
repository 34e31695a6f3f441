#include "shell/shell.h"

// The front-end screens are not built yet, so no shell bundle is ever found.
Shell* shell_create(GameRecord*, const ShellReturnRecord*, const ShellProfileView*) { return nullptr; }

void shell_destroy(Shell*) {}
