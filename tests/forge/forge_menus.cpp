/*
 * Builds the pause and results screens as XML text, along with the strings, textures and a sample
 * input that go with them. Small helpers each return one finished element; larger ones nest those
 * into rows, panels and frames, and screen() wraps the result in a named root with the quit dialog
 * added. forge_menus_add_screens then puts each document into the bundle under its ".ifc" name.
 * Strings are pasted in without escaping, so names and values must not hold characters such as "<"
 * or "&".
 */
#include "tests/forge/forge_menus.h"

#include "tests/forge/forge_gui.h"
#include "tests/forge/forge_hud.h"

#include <cstdio>
#include <vector>

// The position in this array is the type number taken by forge_results_screen, whose cases follow
// the same order. The entry serves both as the document's file name and as its root element's
// name, so a reordering here must be matched in the switch.
const char* const FORGE_RESULTS_SCREENS[8] = {"GameOver",         "Results",         "LevelResults",
                                              "WorldResults",     "KingBlockResults", "KingCityResults",
                                              "KingWorldResults", "TimedRunResults"};

namespace {

// Builds one text element. An empty name leaves out the n attribute and an empty value leaves out
// <v>, so text("", 0, 22) is a bare positioned element. The extra markup goes in just before the
// closing tag, which lets callers add flags or nest whole child elements.
std::string text(const std::string& name, float x, float y, const std::string& value = "",
                 const std::string& extra = "") {
  char pos[64];
  // %g writes whole numbers without decimals, so 22.0f becomes "22".
  std::snprintf(pos, sizeof pos, "<p>%g %g 0</p>", x, y);
  std::string s = "<t";
  if (!name.empty()) s.append(" n=\"").append(name).append("\"");
  s.append(">").append(pos).append("<g>HudFont</g>");
  if (!value.empty()) s.append("<v>").append(value).append("</v>");
  return s.append(extra).append("</t>");
}

// Entries are unnamed texts with y counted from the list's own position: three entries stand at 0,
// 22 and 44. The step repeats the 22 written in <sp>, so the two should change together. The extra
// markup comes after the colours and before the entries.
std::string list(const std::string& name, float x, float y, const std::vector<std::string>& entries,
                 const std::string& extra = "") {
  char pos[64];
  std::snprintf(pos, sizeof pos, "<p>%g %g 0</p>", x, y);
  std::string s = "<lb n=\"" + name + "\">" + pos + "<sp>22</sp><growth>1 1.3 4 16</growth>" +
                  "<c highlight=\"1\">0xFFFF40FF</c><c normal=\"1\">0xFFFFFFFF</c>" + extra;
  for (size_t i = 0; i < entries.size(); i++) s += text("", 0, 22.0f * (float)i, entries[i]);
  return s + "</lb>";
}

// The panel covers x 80 to 560 and y 180 to 280, centred on the 640-wide view. Its two answers
// stand at y 220 and 242, so a third at 264 would nearly fill the panel.
std::string confirm_quit() {
  return "<o n=\"confirmQuit\"><r n=\"cq_rect\"><p>80 180 0</p><d>480 100</d><bkgdColor>0x000000E0</bkgdColor></r>" +
         text("cq_title", 320, 190) + list("cq_list", 320, 220, {"No", "Yes"}) + "</o>";
}

std::string buttons(bool save) {
  // The buttons stand 20 units apart from y 380 down, and the optional SAVE takes the place above
  // them at 360, so the other three never move.
  std::string s = "<o n=\"buttons\">" + text("continue", 560, 380, "CONTINUE") + text("select", 560, 400, "SELECT") +
                  text("quit", 560, 420, "QUIT");
  if (save) s += text("save", 560, 360, "SAVE");
  return s + "</o>";
}

// A text justified "center" or "right" on x.
std::string aligned(const char* justify, const std::string& name, float x, float y, const std::string& value = "") {
  // Unlike text(), this writes the n attribute even when the name is empty, and it takes no extra
  // markup, so it cannot hold children.
  char pos[64];
  std::snprintf(pos, sizeof pos, "<p>%g %g 0</p>", x, y);
  std::string s = "<t n=\"" + name + "\">" + pos + "<g j=\"" + justify + "\">HudFont</g>";
  if (!value.empty()) s += "<v>" + value + "</v>";
  return s + "</t>";
}

std::string centred(const std::string& name, float x, float y, const std::string& value = "") {
  return aligned("center", name, x, y, value);
}

// The broadcast frame of the results screens: a title bar carrying the station and channel, the
// grey data field (holding `field`, which leaves with it), the "LIVE" badge and the orange band
// whose ticker moves with it. The band is a picture one screen wide from its own place, which a
// wide window stretches to its edges: where the outro takes it, to the screen's right edge, none
// of it is left in view. The ticker's words run in the band's right part and turn back before its
// left end, so that once the band has gone they stay beyond a 16:9 window's right edge.
std::string broadcast(const std::string& title, const std::string& field = "") {
  // FORGE_MENUS_BAND is joined to its neighbours as adjacent string literals, so it must stay a
  // macro that expands to a literal. The same macro names the texture in forge_menus_add_textures,
  // which keeps picture and reference in step.
  return "<r n=\"titlebarshadow\"><p>0 4 0</p><d>640 64</d><bkgdColor>0x00000080</bkgdColor></r>"
         "<r n=\"titlebar\"><d>640 64</d><bkgdColor>0x2040A0FF</bkgdColor>" +
         centred("", 320, 14, title) + "</r>" + text("alert", 40, 44, "NEWS") + text("channel", 420, 51, "CHANNEL") +
         text("channelNumber", 503, 53, "7") +
         "<r n=\"grayDataField\"><p>40 80 0</p><d>560 280</d><bkgdColor>0x404040C0</bkgdColor>" + field + "</r>"
         "<o n=\"orangeBand\"><p>60 440 0</p><q><d>640 24</d><b>" FORGE_MENUS_BAND "</b></q>"
         "<o n=\"gGoal\"><p>500 0 0</p>" +
         text("goal1", 503, 6) + text("goal2", 640, 6) + text("goalbase", 0, 6, "", "<F>1</F>") + "</o></o>" +
         "<r n=\"Live\"><p>487 340 0</p><d>56 18</d><bkgdColor>0xC02020FF</bkgdColor>" + text("live", 8, 2, "LIVE") +
         "</r>";
}

// A dark panel over the whole view (wider than the widest screen) for the screens that stop the
// game's picture: game over, the level's end and the world's end.
std::string backdrop() { return "<r n=\"backdrop\"><p>-200 0 0</p><d>1040 480</d><bkgdColor>0x101828E0</bkgdColor></r>"; }

// The block results' point rows, one per score category below the total; the last one's label
// is "challenge", which a boss block relabels.
std::string score_rows() {
  // Each row is an unnamed text without a value that carries its cells as children, so a cell's x
  // is counted from its row. Six rows at a step of 22 end at y 110; under a list placed at 216 the
  // last stands at 326, inside the data field that ends at 360. The "points" and "no" cells share
  // x 370, as a row shows either a number or NONE.
  const char* const labels[6] = {"DESTRUCTION", "EATEN", "MILITARY", "POWER UPS", "TIME BONUS", "CHALLENGE"};
  std::string s;
  for (int i = 0; i < 6; i++) {
    const std::string children = text(i == 5 ? "challenge" : "label", 20, 0, labels[i]) + text("count", 300, 0) +
                                 text("points", 370, 0) + text("no", 370, 0, "NONE", "<F>1</F>");
    s += text("", 0, 22.0f * (float)i, "", children);
  }
  return s;
}

// Rows stand 24 apart, so four take y 0, 24, 48 and 72. Only the second cell's name varies:
// "points" for the block results, "wins" for the city and world results.
std::string player_rows(const std::string& value_name, int count) {
  std::string s;
  for (int i = 0; i < count; i++) s += text("", 0, 24.0f * (float)i, "", text("name", 30, 0) + text(value_name, 300, 0));
  return s;
}

// Adds the quit dialog to the body, so callers must not add their own. The body has to be balanced
// markup, since the root's closing tag follows it.
std::string screen(const std::string& root, const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<o n=\"" + root + "\">\n" + body + "\n" + confirm_quit() + "\n</o>\n";
}

}  // namespace

std::string forge_pause_screen() {
  // Built once and placed in both boss_group and boss_group_foreign, so each boss name occurs
  // twice in the document. A search for one of them has to start from the wanted group; a change
  // here reaches both.
  const std::string boss_texts = text("boss_title", 320, 90) + text("boss_challenge", 120, 110) +
                                 text("boss_objectives", 120, 130) + text("boss_hint", 120, 150) +
                                 "<q n=\"boss_icon\"><p>90 110 0</p><d>24 24</d><F>0x20</F></q>" +
                                 text("boss_completed", 520, 110, "DONE", "<F>1</F>");
  // The tags opened in one literal are often closed several literals later, so moving a piece
  // means checking the balance. The name options_group is used twice, for the outer object and for
  // the one inside it that holds the list boxes, so a search by that name alone can match either
  // level.
  const std::string body =
      "<r n=\"dim\"><d>640 480</d><bkgdColor>0x00000080</bkgdColor></r>\n"
      "<o n=\"pause_group\">" +
      text("city_location", 320, 60) +
      "<o n=\"challenge_group\">" + text("challenge", 320, 100) + text("goal", 320, 120) +
      "<q n=\"icon\"><p>200 110 0</p><d>24 24</d><F>0x20</F></q>" + text("completed", 440, 110, "DONE", "<F>1</F>") +
      "</o><o n=\"boss_group\">" + boss_texts +
      "</o><o n=\"boss_group_foreign\"><r n=\"boss_rect\"><d>400 100</d><o n=\"center\"></o></r>" + boss_texts +
      "</o><o n=\"selection_group\">" + text("pause_title", 320, 200, "PAUSED") +
      list("choices", 320, 240, {"Resume", "Options", "Quit"}) + text("hint", 320, 330, "Enter") +
      "</o><o n=\"controller_group\">" + text("controller", 320, 420, "Pad") +
      "</o></o>\n"
      "<o n=\"options_group\"><r n=\"options_rect\"><p>120 100 0</p><d>400 240</d><bkgdColor>0x202040E0</bkgdColor></r>" +
      text("options_title", 320, 110, "OPTIONS") +
      "<l n=\"line_horizontal\"><p>140 130 0</p><d>360 2</d></l>"
      "<o n=\"options_group\"><p>140 140 0</p><o n=\"listboxes\">" +
      text("sound_title", 0, 10, "Sound:") + "<sl n=\"sound\"><p>250 16 0</p><d>140 10</d></sl>" +
      text("music_title", 0, 40, "Music:") + "<sl n=\"music\"><p>250 46 0</p><d>140 10</d></sl>" +
      text("rumble_title", 0, 70, "Rumble:") + list("rumble", 200, 70, {"ON", "OFF"}, "<a>8</a>") +
      "</o></o><sz n=\"buttonSizer\"><p>180 300 0</p><sflags>1</sflags>" + text("nb_back", 0, 0, "Back") +
      text("nb_accept", 0, 0, "Accept") + "</sz></o>";
  return screen("pause", body);
}

// Chooses the body by type and passes it to screen(). Types 0, 2 and 3 stand on the full backdrop,
// while the others use the broadcast frame.
std::string forge_results_screen(int type) {
  std::string body;
  switch (type) {
    case 0:
      body = backdrop() + centred("title", 320, 120, "GAME OVER") + list("choices", 320, 240, {"CONTINUE", "SELECT", "QUIT"});
      break;
    // The two lines given to broadcast() sit at x 280, the middle of the 560-wide data field,
    // because their positions count from the field's corner. They share y 16, so only one can be
    // read at a time. This is the one screen that asks for the SAVE button.
    case 1:
      // The checkpoint and reveal lines sit at the top of the data field and leave with it.
      body = broadcast("BLOCK REPORT", centred("checkpoint", 280, 16, "CHECKPOINT") +
                                           centred("revealed", 280, 16, "MONSTER REVEALED")) +
             "<o n=\"destruction\"><F>1</F>" + text("points", 300, 100, "0") + "</o>" +
             "<o n=\"pointsList\"><p>60 216 0</p>" + score_rows() + "</o>" + centred("totalScore", 320, 163, "0") +
             centred("TotalDamage", 320, 135, "TOTAL SCORE") + buttons(true);
      break;
    // Captions are right-aligned to x 350 and their values start at 370, so the gap stays 20 units
    // whatever the caption's length.
    case 2: {
      // The level's end: the city, its score against par, and a star row per goal met.
      body = backdrop() + centred("cityName", 320, 60) + centred("destroyed", 320, 90, "COMPLETELY DESTROYED") +
             aligned("right", "TotalDamage", 350, 130, "LEVEL SCORE") +
             aligned("right", "ParScoreTitle", 350, 155, "PAR SCORE") + text("totalScore", 370, 130) +
             text("parScoreValue", 370, 155) + "<o n=\"ratings\"><p>0 205 0</p>" + text("", 0, 0, "RATINGS") + "</o>";
      // Each pair is an element name and its label. The box spans -26 to -10 across from the label
      // and the star -24 to -12, which leaves a 2-unit border all round. All four rows are written
      // at the same place, (236, 245), so the order here does not stack them.
      const char* rows[4][2] = {{"allBlocks", "EVERY BLOCK DESTROYED"},
                                {"parScore", "PAR SCORE BEATEN"},
                                {"challenges", "CHALLENGES COMPLETED"},
                                {"reveal", "MONSTER REVEALED"}};
      // Each rating has its box before it; the box fills with its "star" when the rating is met.
      for (const auto& r : rows)
        body += text(r[0], 236, 245, r[1],
                     "<q><p>-26 -2 0</p><d>16 16</d><c>0x505868FF</c></q>"
                     "<q n=\"star\"><p>-24 0 0</p><d>12 12</d><c>0xF0D020FF</c></q>");
      body += buttons(false);
      break;
    }
    // The "fade" panel covers the same area as the backdrop, x -200 to 840, so a change for wider
    // screens has to be made in both.
    case 3:
      body = backdrop() + centred("titlebar1", 320, 40, "THE WORLD") + centred("totalDestruction", 320, 100, "TOTAL DESTRUCTION") +
             centred("destroyed", 320, 140, "EVERY CITY DESTROYED") + centred("titlebar2", 320, 200, "FINAL RESULTS") +
             "<r n=\"fade\"><p>-200 0 0</p><d>1040 480</d><bkgdColor>0x000000FF</bkgdColor></r>" + buttons(false);
      break;
    // "itsatie" and "playerwins" share one place, as do "replay" and the "continue" button, so one
    // of each pair has to be hidden. "replay" stands outside the buttons object and is not reached
    // by hiding that.
    case 4:
      body = broadcast("BLOCK WINNER") + "<o n=\"pointsList\"><p>60 281 0</p>" + player_rows("points", 4) + "</o>" +
             text("winnerScore", 320, 205, "0") + text("itsatie", 320, 150, "TIE") + text("playerwins", 320, 150) +
             text("winsblock", 320, 170, "WINS THE BLOCK") + text("br_winner", 320, 110, "STANDINGS") +
             "<o n=\"br_list\"><p>65 270 0</p>" + player_rows("points", 4) + "</o>" + buttons(false) +
             text("replay", 560, 380, "REPLAY");
      break;
    case 5:
      body = broadcast("CITY WINNER") + "<o n=\"pointsList\"><p>60 275 0</p>" + player_rows("wins", 4) + "</o>" +
             text("standings_type", 320, 255) + text("playerwins", 320, 150) + text("winscity", 320, 170) + buttons(false);
      break;
    case 6:
      body = broadcast("WORLD WINNER") + "<o n=\"pointsList\"><p>60 275 0</p>" + player_rows("wins", 4) + "</o>" +
             text("playerwins", 320, 150) + text("winsworld", 320, 170, "RULES THE WORLD") + buttons(false);
      break;
    // Type 7 has no case of its own and comes here together with out-of-range numbers. The block
    // and city lines share one place at y 120.
    default:
      body = broadcast("TIMED RUN") + text("block_destroyed", 320, 120, "BLOCK DESTROYED") +
             text("city_destroyed", 320, 120, "CITY DESTROYED") + text("finalTimeRemaining", 320, 150) +
             text("timeRemaining", 320, 200) + text("bonusTime", 320, 230) + text("totalTime", 320, 260) + buttons(false);
      break;
  }
  // An out-of-range type is turned into 7 to match the default case: -1 and 8 both give the
  // TimedRunResults document, and the array is never read outside its bounds.
  return screen(FORGE_RESULTS_SCREENS[type < 0 || type > 7 ? 7 : type], body);
}

void forge_menus_add_screens(ForgeBundle* fb) {
  forge_gui_add_document(fb, "Pause.ifc", forge_pause_screen());
  // The array entry gives the file name, as in "GameOver.ifc" for 0, and forge_results_screen uses
  // the same entry for the root.
  for (int t = 0; t < 8; t++) forge_gui_add_document(fb, std::string(FORGE_RESULTS_SCREENS[t]) + ".ifc", forge_results_screen(t));
}

// Keys and texts are parallel lists of 19 entries, paired by position: "Results_MovingOnTo" is the
// eighth key and "MOVING ON TO " the eighth text. An addition must go at the same place in both,
// or the later keys get the wrong words. The trailing spaces in "MOVING ON TO " and "is King of "
// leave room for a name to follow.
void forge_menus_add_strings(ForgeBundle* fb) {
  std::vector<std::string> keys = {"ConfirmQuit",           "ConfirmQuitShort",       "P1",
                                   "P2",                    "P3",                     "P4",
                                   "Results_CompletlyDestroyed", "Results_MovingOnTo", "Results_IsKingOf",
                                   "Results_WorldStandings", "Results_CityStandings", "Results_WorldDestroyed",
                                   "Results_Points_ChallengeBoss", "Chicago", "Downtown", "Harbor", "Stadium",
                                   "Bruntle", "Skarn"};
  std::vector<std::string> texts = {"Quit and lose your progress?", "Quit?",
                                    "Player 1",        "Player 2",       "Player 3",      "Player 4",
                                    "%s COMPLETELY DESTROYED", "MOVING ON TO ", "is King of ",
                                    "WORLD STANDINGS", "CITY STANDINGS", "THE WORLD IS DESTROYED",
                                    "BOSS POINTS", "CHICAGO", "DOWNTOWN", "HARBOR", "STADIUM",
                                    "BRUNTLE", "SKARN"};
  // The same English column is repeated nine times.
  forge_gui_add_string_table(fb, "MenuText", keys, std::vector<std::vector<std::string>>(9, texts));
}

void forge_menus_add_textures(ForgeBundle* fb) {
  // Alpha runs from 0 to 128 in these textures, so 128 is fully opaque. The two button images
  // differ only in colour, which is what tells them apart on screen.
  const unsigned char b0[4] = {220, 108, 194, 128};
  const unsigned char b1[4] = {0, 240, 156, 128};
  forge_hud_add_solid_texture(fb, "Controller_B0", 16, 16, b0);
  forge_hud_add_solid_texture(fb, "Controller_B1", 16, 16, b1);
  const unsigned char band[4] = {0xE0, 0x80, 0x20, 128};
  forge_hud_add_solid_texture(fb, FORGE_MENUS_BAND, 16, 16, band);
}

ResultsInput forge_results_block_input() {
  // The braces zero the plain fields that are not set below. The winner fields need their -1
  // written out, since they would otherwise hold 0, a valid index into monster_names. With one
  // player, only the first monster name is filled.
  ResultsInput in{};
  in.game_type = 2;
  in.player_count = 1;
  in.block_name = "Block1";
  in.next_block_name = "Block2";
  in.city_name = "Chicago";
  in.monster_names[0] = "Bruntle";
  in.block_winner = in.winner = in.match_winner = -1;
  return in;
}
