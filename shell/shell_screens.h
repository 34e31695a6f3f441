// The shell's screen machinery: loading the six screen documents, switching between them with
// fades, turning button presses into screen messages, and the per-frame tick (fades, idle timeout
// to the attract mode, self-running navigation, the card dialog, the loading and victory
// sequences, effect requests of scene widgets, sizer layout).
#pragma once
#include <cstdint>

#include "gui/gui_tree.h"

struct Shell;

// The name of a ShellScreen value ("AttractMode", "MainMenu"...), "" outside 0..5.
const char* shell_screen_title(int32_t screen);

// Loads the six documents and enters the start screen; once per shell, only with "Shell.bdp".
void shell_load_screens(Shell* shell);
// Fades the current screen out and the new one in; 1024 to the old screen when it differs, 512
// to the new one always.
void shell_goto_screen(Shell* shell, int32_t screen);
// One press of a ShellButtons code (256 with its argument) from pad 0..3.
void shell_press(Shell* shell, int button, int argument, int pad);
void shell_press_pad0(Shell* shell, int button, int argument);
// One frame of the shell; dt in seconds (negative counts as 0).
void shell_tick(Shell* shell, float dt);

// Sets the fade rate of a widget in a fade list (+1 in, -1 out); 0 when it is not listed.
int shell_fade_rate(GuiFadeList* list, const GuiNode* widget, float rate);
// Colours a widget: a text widget's text colour (with its flag), any other widget's colour.
void shell_widget_color(GuiNode* widget, float r, float g, float b, float a);
// The first widget of that name below `widget` (null when none or no widget), the child at
// `index` of a widget (null past the last), and a widget shown or hidden (null: nothing).
GuiNode* shell_widget_below(GuiNode* widget, const char* name);
GuiNode* shell_widget_child(GuiNode* widget, int index);
void shell_widget_show(GuiNode* widget, int visible);

// The self-running navigation's counter and pair latch are program-wide; tests reset them.
void shell_self_running_reset();
