/*
 * Turns the shell's 3-D widget items into overlay viewports and keeps their effects running, with
 * all state in one FrontendCache. The model-list pass and the effect pass each collect the items
 * afresh before using them. A mesh item takes its model from the cache, while an effect item is
 * tied by its widget pointer to a track, which names a bank and a running instance. Filling the
 * viewports only reads the tracks, so particles show up only after the effect pass has started
 * their effect. The viewports point into the cache's own arrays, so scenes have to let go of them
 * when the cache is freed.
 */
#include "app/frontend_models.h"

#include "app/game_record.h"
#include "common/rng.h"
#include "common/trace.h"
#include "data/bundle.h"
#include "model/anim_clip.h"
#include "render/fx/effect_library.h"
#include "render/render_scene.h"
#include "shell/shell.h"
#include "shell/shell_draw.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A missing name becomes an empty string, so the callers can compare without a null check.
const char* item_name(const Bundle* b, const BundleItem* it) {
  const char* s = bundle_string(b, it->name);
  return s ? s : "";
}

// The bind-pose clip of the model: the last float-key clip bound to a skeleton of that name.
const BundleItem* find_bind_clip(const Bundle* b, const char* model) {
  const BundleItem* found = nullptr;
  for (uint32_t i = 0; i < b->item_count; i++) {
    const BundleItem* it = &b->items[i];
    if (it->type != BUNDLE_CLIP || it->header_length <= 67) continue;
    AnimClip clip;
    if (anim_clip_open(it, &clip) != 0) continue;
    const char* skeleton = bundle_string(b, clip.skeleton_name);
    // Only the bundle item is remembered, not the opened clip, which is why every clip can be
    // closed before the next pass.
    if (clip.encoding == ANIM_CLIP_FLOAT_KEYS && skeleton && strcasecmp(skeleton, model) == 0) found = it;
    anim_clip_close(&clip);
  }
  return found;
}

// When no skeleton matches, the build fails or memory runs out, bone_matrices stays null and the
// meshes are later placed by the item's world matrix alone.
void load_skeleton(ModelCacheEntry* e) {
  const Bundle* b = e->bundle;
  const BundleItem* skel_item = nullptr;
  for (uint32_t i = 0; i < b->item_count; i++)
    if (b->items[i].type == BUNDLE_SKELETON && strcasecmp(item_name(b, &b->items[i]), e->name) == 0)
      skel_item = &b->items[i];
  if (!skel_item) return;
  if (skel_build(b, skel_item, find_bind_clip(b, e->name), &e->skeleton) != 0 || e->skeleton.bone_count == 0) return;
  const uint32_t n = e->skeleton.bone_count;
  e->bone_matrices = (Mat4*)std::calloc(n, sizeof(Mat4));
  if (!e->bone_matrices) return;
  for (uint32_t i = 0; i < n; i++) {
    const SkeletonNode* node = &e->skeleton.nodes[i];
    Vec3 t{node->position[0], node->position[1], node->position[2]};
    Mat4 local;
    mat4_from_quat_translation(&local, &t, &node->rotation);
    // A parent's world matrix must be finished before it is used, so only parents earlier in the
    // list count. Node 3 with parent 1 is multiplied by matrix 1; with parent -1 or 5 it keeps its
    // local matrix.
    if (node->parent >= 0 && (uint32_t)node->parent < i)
      mat4_multiply(&e->bone_matrices[i], &e->bone_matrices[node->parent], &local);
    else
      e->bone_matrices[i] = local;
  }
}

int last_bone_named(const Skeleton* s, const char* name) {
  int found = -1;
  for (uint32_t i = 0; i < s->bone_count; i++)
    if (s->nodes[i].name && strcasecmp(s->nodes[i].name, name) == 0) found = (int)i;
  return found;
}

// Has to run after load_skeleton, because each mesh looks up its bone in the finished skeleton.
void load_meshes(ModelCacheEntry* e) {
  const Bundle* b = e->bundle;
  const size_t len = std::strlen(e->name);
  for (uint32_t i = 0; i < b->item_count && e->mesh_count < FRONTEND_MODEL_MAX_MESHES; i++) {
    const BundleItem* it = &b->items[i];
    const char* name = item_name(b, it);
    // For the model "door", "Door|Hinge" matches and names the bone "Hinge", while "doorway|Hinge"
    // fails because a 'w' stands where the bar should be. The prefix test comes first, so
    // name[len] is never read past the end of a shorter name.
    if (it->type != BUNDLE_STATIC_SHAPE || strncasecmp(name, e->name, len) != 0 || name[len] != '|') continue;
    SceneMesh* m = &e->meshes[e->mesh_count];
    // mesh_count has not risen yet, so the slot of a shape that fails to decode is reused by the
    // next one.
    if (shape_decode(it, &m->list) != 0) continue;
    m->bundle = b;
    e->mesh_bones[e->mesh_count] = last_bone_named(&e->skeleton, name + len + 1);
    e->mesh_count++;
  }
}

// Releases only what the entry owns; the bundle is borrowed and stays open.
void free_model(ModelCacheEntry* e) {
  for (int32_t i = 0; i < e->mesh_count; i++) mesh_list_free(&e->meshes[i].list);
  skel_free(&e->skeleton);
  std::free(e->bone_matrices);
  e->bone_matrices = nullptr;
}

}  // namespace

void frontend_edge_fade(ParticleQuad* quads, int n, float margin) {
  // Written as a negated comparison so that a NaN margin also leaves the quads alone.
  if (!(margin > 0.0f)) return;
  // A margin of 25 fades over 25 pixels, a margin of 100 over 40, so the fade is complete before
  // the visible margin ends.
  const float width = margin < (float)FRONTEND_EDGE_FADE_WIDTH ? margin : (float)FRONTEND_EDGE_FADE_WIDTH;
  for (int i = 0; i < n; i++) {
    ParticleQuad* q = &quads[i];
    // The projection divides by y + 1, and centres too near or behind the eye are skipped before
    // that division. A centre at x 0.6, y 0 lands at 640 * 0.6 + 320 = 704, which is 64 pixels
    // past the right edge.
    const float depth = q->centre[1] + 1.0f;
    if (!(depth > 0.01f)) continue;
    const float s = 640.0f * q->centre[0] / depth + 320.0f;
    float d;
    if (s < 0.0f) d = -s;
    else if (s > 640.0f) d = s - 640.0f;
    else continue;
    float t = d / width;
    if (t > 1.0f) t = 1.0f;
    // A smooth curve from 1 at the edge to 0 at the full width. With width 40 and a distance of
    // 10, t is 0.25 and k is about 0.84; at 20 pixels k is 0.5.
    const float k = 1.0f - 3.0f * t * t + 2.0f * t * t * t;
    q->color[3] *= k;
    if (q->additive)
      for (int c = 0; c < 3; c++) q->color[c] *= k;
  }
}

namespace {

GuiEffectTrack* find_track(FrontendCache* c, const GuiNode* widget) {
  for (int32_t i = 0; i < c->track_count; i++)
    if (c->tracks[i].widget == widget) return &c->tracks[i];
  return nullptr;
}

// The bank of the bundle, made when missing and room is left: its index when it has a
// manager, else -1.
int32_t bank_for(FrontendCache* c, const Bundle* bundle, const GuiEffectSources* src) {
  // A bank whose loading failed stays in the table without a manager, so the load is not tried
  // again for later widgets of the same bundle.
  for (int32_t i = 0; i < c->bank_count; i++)
    if (c->banks[i].bundle == bundle) return c->banks[i].manager ? i : -1;
  if (c->bank_count >= FRONTEND_MAX_EFFECT_BANKS || !bundle) return -1;
  GuiEffectBank* bank = &c->banks[c->bank_count++];
  std::memset(bank, 0, sizeof *bank);
  bank->bundle = bundle;
  if (src && src->data_path && src->data_path[0]) {
    // The widget's own bundle leads the list, and null game bundles are left out without leaving a
    // gap.
    const Bundle* list[3] = {bundle, nullptr, nullptr};
    int n = 1;
    for (int32_t i = 0; i < src->game_bundle_count && i < 2; i++)
      if (src->game_bundles[i]) list[n++] = src->game_bundles[i];
    bank->library = fxlib_load(src->data_path, list, n);
  }
  if (bank->library) bank->manager = fx_runtime_new(bank->library);
  return bank->manager ? (int32_t)(bank - c->banks) : -1;
}

void normalised_column(const Mat4* m, int col, float* out) {
  // Matrices are stored column by column, four floats each, so column 1 starts at element 4 and
  // the translation at element 12.
  const float* v = &m->m[4 * col];
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len > 0.0f) {
    for (int k = 0; k < 3; k++) out[k] = v[k] / len;
  } else {
    // A column of zero length cannot be normalised and becomes its own unit axis: column 1 gives
    // (0, 1, 0).
    for (int k = 0; k < 3; k++) out[k] = k == col ? 1.0f : 0.0f;
  }
}

// The item's placement: its own world matrix, or its parent model's node when it follows one.
Mat4 placement(FrontendCache* c, const GuiSceneItem* item) {
  Mat4 m = item->world;
  if (!item->attach_node || item->parent < 0 || item->parent >= c->item_count) return m;
  const GuiSceneItem* parent = &c->items[item->parent];
  // This may load the parent's model, since the effect pass can come before any viewport has asked
  // for it.
  const ModelCacheEntry* model = frontend_model_cache_get(c, parent->bundle, parent->name);
  if (!model || !model->bone_matrices) return m;
  for (uint32_t i = 0; i < model->skeleton.bone_count; i++) {
    const char* bone = model->skeleton.nodes[i].name;
    if (bone && strcasecmp(bone, item->attach_node) == 0) {
      // The bone matrix is relative to the model, so the parent's world matrix is applied on top.
      // The item's own world matrix is dropped entirely in this case.
      mat4_multiply(&m, &parent->world, &model->bone_matrices[i]);
      break;
    }
  }
  return m;
}

// Only resets the track's record; a living instance has to be killed first, or nothing could reach
// it any more.
void forget_instance(GuiEffectTrack* t) {
  t->handle = -1;
  t->started = 0;
}

// Moves one widget's track a step on: it starts an idle effect, follows or stops a living one, and
// resets the track of an ended one so that a later pass can start it again.
void run_effect_item(FrontendCache* c, Shell* shell, const GuiEffectSources* src, const GuiSceneItem* item) {
  GuiEffectTrack* t = find_track(c, item->widget);
  if (!t) {
    if (c->track_count >= FRONTEND_MAX_EFFECT_TRACKS) return;
    t = &c->tracks[c->track_count++];
    std::memset(t, 0, sizeof *t);
    t->widget = item->widget;
    // Copying the stamp now keeps the first pass from taking the widget as restarted.
    t->restart_stamp = item->restart_stamp;
    t->handle = -1;
    // The bank is chosen once for the track's life, so a result of -1 also stays.
    t->bank = bank_for(c, item->bundle, src);
  }
  EffectManager* fx = t->bank >= 0 ? c->banks[t->bank].manager : nullptr;
  if (!fx) {
    if (item->stop_request) gui_effect_clear_requests(shell, item->widget);
    return;
  }
  // Clearing the track here lets the start branch below make the new instance in this same pass,
  // provided the effect is on.
  if (item->restart_stamp != t->restart_stamp) {
    fx_kill(fx, t->handle);
    forget_instance(t);
    t->restart_stamp = item->restart_stamp;
  }
  const Mat4 m = placement(c, item);
  const float position[3] = {m.m[12], m.m[13], m.m[14]};
  float axes[9];
  for (int col = 0; col < 3; col++) normalised_column(&m, col, &axes[3 * col]);
  const float* x = &m.m[0];
  // The axes are handed over normalised, so the size travels separately, read from the x column:
  // (0, 0, 2) gives 2. It is passed only at the start; later moves send position and axes alone.
  float scale = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  if (scale == 0.0f) scale = 1.0f;

  // Switching off kills the instance at once, whereas a stop request goes through fx_stop and is
  // watched until the instance is no longer alive.
  if (!item->effect_on) {
    if (t->started) {
      fx_kill(fx, t->handle);
      forget_instance(t);
    }
    return;
  }
  if (t->started && fx_is_alive(fx, t->handle)) {
    // stop_done limits fx_stop to one call per instance, even while the request stays set.
    if (item->stop_request && !t->stop_done) {
      fx_stop(fx, t->handle);
      t->stop_done = 1;
    }
    if (item->viewport_index >= 0) fx_attach(fx, t->handle, position, axes);
  } else if (t->started) {
    gui_effect_clear_requests(shell, item->widget);
    forget_instance(t);
  } else {
    const char* name = item->name ? item->name : "";
    t->handle = fx_start_attached(fx, name, position, axes, scale);
    // Marks that a start was attempted, not that it worked: the handle may still be negative.
    t->started = 1;
    t->stop_done = 0;
    if (trace_on(TRACE_ALL))
      std::printf("  gui effect %s at %.2f %.2f %.2f%s\n", name, position[0], position[1], position[2],
                  t->handle < 0 ? ": none" : "");
    if (t->handle < 0) gui_effect_clear_requests(shell, item->widget);
  }
}

}  // namespace

FrontendCache* frontend_cache(GameRecord* g) {
  // Zeroed memory is a valid empty cache, with every count 0 and every pointer null.
  if (!g->frontend_cache) g->frontend_cache = (FrontendCache*)std::calloc(1, sizeof(FrontendCache));
  return g->frontend_cache;
}

void frontend_free_caches(GameRecord* g) {
  FrontendCache* c = g->frontend_cache;
  if (!c) return;
  for (int32_t i = 0; i < c->model_count; i++) free_model(&c->models[i]);
  for (int32_t i = 0; i < c->bank_count; i++) {
    // The manager was made from the library, so it goes first.
    fx_free(c->banks[i].manager);
    fxlib_free(c->banks[i].library);
  }
  std::free(c);
  g->frontend_cache = nullptr;
  // No scene keeps pointing into the freed views.
  RenderScene* scenes[2] = {&g->frontend_scene, &g->play.world.scene.render};
  for (RenderScene* s : scenes) {
    s->overlay_views = nullptr;
    s->overlay_view_count = 0;
  }
}

ModelCacheEntry* frontend_model_cache_get(FrontendCache* c, const Bundle* bundle, const char* name) {
  char key[FRONTEND_MODEL_NAME_SIZE];
  // Cuts the name to 39 characters for both the search and the stored key, so an overlong name
  // still finds its own entry again.
  std::snprintf(key, sizeof key, "%s", name ? name : "");
  const size_t len = std::strlen(key);
  // "door.qmk" becomes "door"; a name that is nothing but ".qmk" is kept, as its length is not
  // above 4.
  if (len > 4 && strcasecmp(key + len - 4, ".qmk") == 0) key[len - 4] = 0;
  for (int32_t i = 0; i < c->model_count; i++)
    if (c->models[i].bundle == bundle && strcasecmp(c->models[i].name, key) == 0) return &c->models[i];
  if (c->model_count >= FRONTEND_MAX_MODELS || !bundle || !key[0]) return nullptr;
  // The entry is kept even when nothing could be loaded, so a missing model costs one search of
  // the bundle rather than one per frame.
  ModelCacheEntry* e = &c->models[c->model_count++];
  std::memset(e, 0, sizeof *e);
  e->bundle = bundle;
  std::memcpy(e->name, key, sizeof key);
  load_skeleton(e);
  load_meshes(e);
  return e;
}

// Returns one more than the highest viewport index in use, at most 64, so unused indices in
// between count too.
int frontend_fill_viewports(FrontendCache* c, float margin) {
  int b = 0, meshes = 0, quads = 0;
  for (int32_t i = 0; i < c->item_count; i++) {
    const GuiSceneItem* item = &c->items[i];
    const int v = item->viewport_index;
    if (v < 0) continue;
    // b counts the viewports cleared so far. From b = 0, an item with index 2 clears 0 to 2 and
    // sets b to 3; a later item with index 1 then clears nothing, so filled viewports survive.
    if (v >= b && b < FRONTEND_MAX_VIEWPORTS) {
      const int end = v < FRONTEND_MAX_VIEWPORTS ? v + 1 : FRONTEND_MAX_VIEWPORTS;
      std::memset(&c->viewports[b], 0, (size_t)(end - b) * sizeof c->viewports[0]);
      b = end;
    }
    if (v >= FRONTEND_MAX_VIEWPORTS) continue;
    OverlayViewport* view = &c->viewports[v];
    if (item->kind != 0) {
      const GuiEffectTrack* t = find_track(c, item->widget);
      // Without a usable track the viewport stays as cleared, which means it draws no quads.
      if (!t || t->bank < 0) continue;
      view->quads = &c->quads[quads];
      view->quad_count = 0;
      const EffectManager* fx = c->banks[t->bank].manager;
      if (t->handle >= 0 && fx) {
        ParticleQuad* out = &c->quads[quads];
        // All viewports share one quad array, each taking the next run of it. Passing the room
        // left, such as 144 after 6000 quads, keeps the export inside the array.
        const int n = fx_export_instance_particles(fx, t->handle, out, FRONTEND_MAX_QUADS - quads);
        view->quad_count = n;
        if (item->edge_fade && margin > 0.0f) frontend_edge_fade(out, n, margin);
        quads += n;
      }
      continue;
    }
    const ModelCacheEntry* model = frontend_model_cache_get(c, item->bundle, item->name);
    view->meshes = &c->mesh_entries[meshes];
    view->mesh_count = 0;
    for (int32_t k = 0; model && k < model->mesh_count && meshes < FRONTEND_MAX_MESH_ENTRIES; k++) {
      OverlayMeshEntry* entry = &c->mesh_entries[meshes++];
      const int32_t bone = model->mesh_bones[k];
      // The bone places the mesh within the model, then the item's matrix places the model in the
      // view.
      if (bone >= 0 && model->bone_matrices)
        mat4_multiply(&entry->matrix, &item->world, &model->bone_matrices[bone]);
      else
        entry->matrix = item->world;
      entry->mesh = &model->meshes[k];
      view->mesh_count++;
    }
    view->lighting = item->lighting;
    // The lighting arrays are copied whole, whatever light_count says, so the item's arrays must
    // be at least as large as the viewport's.
    std::memcpy(view->ambient, item->ambient, sizeof view->ambient);
    view->light_count = item->light_count;
    std::memcpy(view->light_directions, item->light_direction, sizeof view->light_directions);
    std::memcpy(view->light_diffuse, item->light_diffuse, sizeof view->light_diffuse);
    std::memcpy(view->light_ambient, item->light_ambient, sizeof view->light_ambient);
  }
  return b;
}

void frontend_build_model_list(GameRecord* g, Shell* shell, RenderScene* scene) {
  // Emptied first, so that each early return leaves an empty list instead of last frame's
  // pointers.
  scene->overlay_views = nullptr;
  scene->overlay_view_count = 0;
  if (!shell) return;
  FrontendCache* c = frontend_cache(g);
  if (!c) return;
  c->item_count = gui_collect_scene_items(shell, c->items, FRONTEND_MAX_SCENE_ITEMS);
  const int n = frontend_fill_viewports(c, shell->widescreen_offset);
  scene->overlay_views = n > 0 ? c->viewports : nullptr;
  scene->overlay_view_count = n;
}

void frontend_run_gui_effects(FrontendCache* c, Shell* shell, const GuiEffectSources* src, float step) {
  // Items come before the managers, so an effect started here is already advanced in this pass.
  // Each manager then steps once, however many widgets share it.
  for (int32_t i = 0; i < c->item_count; i++)
    if (c->items[i].kind == 1) run_effect_item(c, shell, src, &c->items[i]);
  for (int32_t i = 0; i < c->bank_count; i++) {
    EffectManager* fx = c->banks[i].manager;
    if (!fx) continue;
    fx_set_timestep(fx, src ? src->step_time : FX_DEFAULT_TIMESTEP);
    fx_update(fx, step, -1e9f);
  }
}

void frontend_update_gui_effects(GameRecord* g, Shell* shell, float step) {
  if (!shell) return;
  FrontendCache* c = frontend_cache(g);
  if (!c) return;
  c->item_count = gui_collect_scene_items(shell, c->items, FRONTEND_MAX_SCENE_ITEMS);
  GuiEffectSources src;
  std::memset(&src, 0, sizeof src);
  src.data_path = g->game_data_path;
  // The extra bundle is added only along with the main effect bundle, so the count is 0, 1 or 2
  // and fits the array.
  if (g->fx_bundle_ok) {
    src.game_bundles[src.game_bundle_count++] = &g->fx_bundle;
    if (g->extra_opened[0]) src.game_bundles[src.game_bundle_count++] = &g->extra_bundles[0];
  }
  // The in-game overlay shell keeps to the simulation's step time; other shells use the default.
  src.step_time = shell == g->play.overlay_shell ? sim_get_step_time() : FX_DEFAULT_TIMESTEP;
  frontend_run_gui_effects(c, shell, &src, step);
}
