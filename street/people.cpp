#include "street/people.h"

// Not built yet: no block gets people, so none is ever made.
People* people_new(PeopleClipLengthFn, void*) { return nullptr; }
void people_free(People*) {}
int people_attach_object(const People*, int, AttachObject*) { return -1; }
