#include "street/edibles.h"

// Not built yet: no block gets hidden items, so none is ever made.
Edibles* edibles_new(const EdiblesHostOps*) { return nullptr; }
void edibles_free(Edibles*) {}
int edibles_attach_object(const Edibles*, int, AttachObject*) { return -1; }
int edibles_place_cryotube(Edibles*, int, int, int) { return -1; }
