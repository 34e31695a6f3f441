// The main loop's animation pass of a running game, once per frame with its animation time:
// the modules' objects shown, hidden and placed through the attachments, every instance posed
// (instances_update unforced), then the sway of the building each monster stands on added to
// its body's draw items.
#pragma once

struct Game;

// The cloth clock after the pass (see instances_update).
float instances_animate(Game* g, double time);
