// The GUI toolkit's records: widgets, documents, the toolkit context, texture references
// and cached bitmap fonts. The toolkit comes in two variants over the same format: the
// front-end one (GuiNode, GuiDocument, GuiContext) and the smaller in-game one used by the
// HUD and the in-game menus (GuiGameNode, GuiGameDocument, GuiGameContext).
#pragma once
#include <cstdint>

struct Bundle;

enum : int32_t {
  GUI_NAME_SIZE = 32,             // widget and font names: 31 characters kept
  GUI_TEXT_SIZE = 640,            // front-end widget text: 639 characters kept
  GUI_GAME_TEXT_SIZE = 256,       // in-game widget text: 255 characters kept
  GUI_SCENE_NAME_SIZE = 40,
  GUI_MAX_BUNDLES = 12,           // front-end context
  GUI_GAME_MAX_BUNDLES = 8,       // in-game context
  GUI_MAX_FONTS = 8,
  GUI_LANGUAGE_COUNT = 9,
  GUI_GAME_MAX_NODES = 160,       // an in-game document's fixed widget count
  GUI_GLYPH_COUNT = 256,
};

// Front-end widget kinds.
enum GuiNodeType : int32_t {
  GUI_NODE_GROUP = 0,
  GUI_NODE_BACKDROP = 1,
  GUI_NODE_IMAGE = 2,
  GUI_NODE_TEXT = 3,
  GUI_NODE_SLIDER = 4,
  GUI_NODE_BOX = 5,
  GUI_NODE_LIST = 6,
  GUI_NODE_LINE = 7,
  GUI_NODE_SCENE = 8,
};

// In-game widget kinds (no backdrop, no scene objects).
enum GuiGameNodeType : int32_t {
  GUI_GAME_NODE_GROUP = 0,
  GUI_GAME_NODE_IMAGE = 1,
  GUI_GAME_NODE_TEXT = 2,
  GUI_GAME_NODE_SLIDER = 3,
  GUI_GAME_NODE_BOX = 4,
  GUI_GAME_NODE_LIST = 5,
  GUI_GAME_NODE_LINE = 6,
};

// Scene kinds of front-end scene objects (type 8).
enum : int32_t {
  GUI_SCENE_TRANSFORM = 0,
  GUI_SCENE_EFFECT = 1,
  GUI_SCENE_MESH = 2,
  GUI_SCENE_LIGHT_SET = 3,
  GUI_SCENE_LIGHT = 4,
};

// Widget flag bits (flags word, element "F").
enum : uint32_t {
  GUI_FLAG_HIDDEN = 0x1,
  GUI_FLAG_ONLY_IF_FOUND = 0x20,
  GUI_FLAG_PULSE = 0x400,
};
// Second flags word (element "Q").
enum : uint32_t {
  GUI_FLAG2_CENTRE_X = 0x2,
  GUI_FLAG2_CENTRE_Y = 0x4,
};
// Third flags word (element "M").
enum : uint32_t {
  GUI_FLAG3_ADDITIVE = 0x80,
  GUI_FLAG3_NO_IMAGE = 0x200,
};
// Scene flags (element "E").
enum : uint32_t {
  GUI_SCENE_FLAG_MANUAL = 0x1,
  GUI_SCENE_FLAG_EFFECT_ON = 0x200,
  GUI_SCENE_FLAG_START_REQUESTED = 0x400,
  GUI_SCENE_FLAG_STOP_ASKED = 0x800,
  GUI_SCENE_FLAG_STOP_REQUEST = 0x1000,
};

// A texture found by name: the renderer finds it by bundle and index.
struct GuiTextureRef {
  const Bundle* bundle;
  int32_t index;          // bundle_find_name's index of the texture's name
  float used_width;       // texels
  float used_height;
  float u_scale;          // used size / full size (1 when the full size is 0)
  float v_scale;
};

struct GuiGlyph {
  int32_t present;
  float u_left, u_right, v_top, v_bottom;  // full-texture coordinates
  float left_bearing, width, right_bearing; // the advance is their sum
  float height;
};

struct GuiFont {
  int32_t loaded;
  GuiTextureRef texture;
  float line_height;
  float average_glyph_height;
  int32_t char_spacing;
  int32_t line_spacing;
  int32_t shadow_x;
  int32_t shadow_y;
  int32_t slant;
  uint32_t shadow_color;   // packed bytes red, green, blue, alpha as in the file
  uint32_t text_color;
  GuiGlyph glyphs[GUI_GLYPH_COUNT];
};

// One front-end widget. Fields stand in their documented order.
struct GuiNode {
  int32_t type;                        // GuiNodeType
  char name[GUI_NAME_SIZE];
  float x, y, z;
  float scale;                         // 1
  float rotation[4];                   // normalised 2x2, element "x"
  int32_t transform_2d;
  float hscale;                        // horizontal scale override, 1; set by screen code
  int32_t hscale_flag;
  float width, height;
  int32_t size_flag;
  float color[4];                      // 1, 1, 1, 1
  uint32_t flags;                      // "F"
  uint32_t flags2;                     // "Q"
  uint32_t flags3;                     // "M"
  GuiTextureRef image;
  int32_t image_found;
  char text[GUI_TEXT_SIZE];
  GuiFont* font;
  int32_t halign;                      // 0 left, 1 centre, 2 right
  int32_t valign;                      // 0 top, 1 middle, 2 bottom
  int32_t char_spacing;
  int32_t char_spacing_flag;
  int32_t line_spacing;
  int32_t line_spacing_flag;
  float text_scale;                    // 1
  float max_width;
  float wrap_width;
  int32_t line_mode;                   // 3
  int32_t slant_flag;
  float slant;
  float text_color[4];
  int32_t text_color_flag;
  float shadow_color[4];               // drop shadow
  int32_t shadow_dx, shadow_dy;
  int32_t shadow_flag;
  float slider_value;                  // 100
  float slider_min;                    // 0
  float slider_max;                    // 100
  int32_t mask_bar;
  float bar_color[4];                  // white
  float mask_color[4];                 // white
  GuiTextureRef side_image;            // "st"
  GuiTextureRef corner_image;          // "ct"
  int32_t side_found;
  int32_t corner_found;
  float background_color[4];           // 0, "bkgdColor"
  float border_color[4];               // white, "bc"
  float border;                        // "B", 5
  float background_bias;               // "bbias"
  float highlight_color[4];
  float normal_color[4];
  float disabled_color[4];
  float selector_color[4];
  int32_t highlight_color_flag;
  int32_t normal_color_flag;
  int32_t disabled_color_flag;
  GuiTextureRef highlight_image;
  GuiTextureRef endcap_image;
  int32_t highlight_found;
  int32_t endcap_found;
  float highlight_width, highlight_height;
  int32_t list_selection;              // -1
  int32_t list_changed;
  int32_t list_first;
  uint32_t list_flags;                 // "a"
  float list_spacing;                  // "sp"
  float selected_scale;                // 1
  float grow_rate;                     // 4
  float shrink_rate;                   // 16
  float item_scale;                    // 1
  float item_offset_x, item_offset_y;
  float line_x0, line_y0, line_x1, line_y1;
  int32_t end_points_flag;
  float line_width;                    // 3
  int32_t sizer;
  uint32_t sizer_flags;                // "sflags"
  float margin_before, margin_after;   // "si"
  float stretch;
  int32_t weight;
  int32_t visible;                     // 1
  int32_t video;
  int32_t scene_kind;
  char scene_name[GUI_SCENE_NAME_SIZE];
  char attach_node[GUI_NAME_SIZE];     // "k"
  char light_set[GUI_NAME_SIZE];       // "la"
  float matrix[9];                     // identity
  float scale_3d;                      // 1
  int32_t transform_3d;
  uint32_t scene_flags;                // "E"
  int32_t collected_frames;
  int32_t restart_stamp;
  float ambient[4];                    // 0, 0, 0, 1
  float diffuse[4];                    // 128/255 x 3, 1
  float specular[4];                   // 0, 0, 0, 1
  float world[16];
  float alpha;                         // 1
  GuiNode* parent;
  GuiNode* first_child;
  GuiNode* next_sibling;
};

// One in-game widget: the front-end fields less the drop shadow, the horizontal scale
// override, the video flag and the scene fields, with the list and line fields reordered
// and a clip span set by menu code.
struct GuiGameNode {
  int32_t type;                        // GuiGameNodeType
  char name[GUI_NAME_SIZE];
  float x, y, z;
  float scale;
  int32_t transform_2d;
  float rotation[4];
  float width, height;
  int32_t size_flag;
  float color[4];
  uint32_t flags;
  uint32_t flags2;
  uint32_t flags3;
  GuiTextureRef image;
  int32_t image_found;
  char text[GUI_GAME_TEXT_SIZE];
  GuiFont* font;
  int32_t halign;
  int32_t valign;
  int32_t char_spacing;
  int32_t char_spacing_flag;
  int32_t line_spacing;
  int32_t line_spacing_flag;
  float text_scale;
  float max_width;
  float wrap_width;
  int32_t line_mode;
  int32_t slant_flag;
  float slant;
  float text_color[4];
  int32_t text_color_flag;
  float slider_value;
  float slider_min;
  float slider_max;
  int32_t mask_bar;
  float bar_color[4];
  float mask_color[4];
  GuiTextureRef side_image;
  GuiTextureRef corner_image;
  int32_t side_found;
  int32_t corner_found;
  float background_color[4];
  float border_color[4];
  float border;                        // 0
  float background_bias;
  float highlight_color[4];
  float normal_color[4];
  float disabled_color[4];
  float selector_color[4];
  int32_t highlight_color_flag;
  int32_t normal_color_flag;
  int32_t disabled_color_flag;
  GuiTextureRef highlight_image;
  GuiTextureRef endcap_image;
  int32_t highlight_found;
  int32_t endcap_found;
  float highlight_width, highlight_height;
  float selected_scale;
  float grow_rate;
  float shrink_rate;
  float item_scale;
  float item_offset_x, item_offset_y;
  int32_t list_selection;
  int32_t list_changed;
  uint32_t list_flags;
  float list_spacing;
  int32_t sizer;
  uint32_t sizer_flags;
  float margin_before, margin_after;
  float stretch;
  int32_t weight;
  int32_t clip;
  float clip_min_x, clip_max_x;
  float line_x0, line_y0, line_x1, line_y1;
  int32_t end_points_flag;
  float line_width;
  int32_t visible;
  float alpha;
  GuiGameNode* parent;
  GuiGameNode* first_child;
  GuiGameNode* next_sibling;
};

// A front-end document: a node array sized from the text. The caller owns it
// (gui_free_document frees the array and the record).
struct GuiDocument {
  GuiNode* nodes;
  int32_t node_count;
  int32_t capacity;
  GuiNode* root;
  const Bundle* bundle;
};

// An in-game document of a fixed 160 widgets (free with gui_free_document).
struct GuiGameDocument {
  GuiGameNode nodes[GUI_GAME_MAX_NODES];
  int32_t node_count;
  GuiGameNode* root;
};

struct GuiContext {
  Bundle* bundles[GUI_MAX_BUNDLES];    // searched in order; the first match wins
  int32_t bundle_count;
  GuiFont fonts[GUI_MAX_FONTS];
  char font_names[GUI_MAX_FONTS][GUI_NAME_SIZE];
  int32_t font_count;
  int32_t language;                    // 0..8, the string-table column
};

struct GuiGameContext {
  Bundle* bundles[GUI_GAME_MAX_BUNDLES];
  int32_t bundle_count;
  GuiFont fonts[GUI_MAX_FONTS];
  char font_names[GUI_MAX_FONTS][GUI_NAME_SIZE];
  int32_t font_count;
  int32_t language;
};

// A new widget with its defaults appended to the document, or null when it is full.
GuiNode* gui_new_node(GuiDocument* doc, int32_t type);
GuiGameNode* gui_new_node(GuiGameDocument* doc, int32_t type);

// Frees a document made by the loader (null is ignored).
void gui_free_document(GuiDocument* doc);
void gui_free_document(GuiGameDocument* doc);
