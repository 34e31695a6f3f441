// Stub: the flow director is not built yet. No block has one (the world's pointer stays
// null), so these answer as for a missing director and change nothing.
#include "world/flow_director.h"

int32_t flow_state(const FlowDirector*) { return 0; }
int32_t flow_level_complete(const FlowDirector*) { return 0; }
int32_t flow_current_block(const FlowDirector*) { return 0; }
const char* flow_block_name(const FlowDirector*, int) { return nullptr; }
void flow_set_choice(FlowDirector*, int) {}
void flow_force_end(FlowDirector*) {}
