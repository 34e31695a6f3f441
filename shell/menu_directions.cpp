#include "shell/shell.h"

// The front-end's pad mapping is not built yet: no pad gives menu directions.
int pad_stick_directions(int, float) { return 0; }
