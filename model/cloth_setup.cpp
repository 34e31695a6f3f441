// Cloth instances from properties; see cloth_setup.h.
#include "model/cloth_setup.h"

#include "data/names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/trace.h"
#include "data/bundle.h"
#include "data/shape.h"
#include "model/cloth.h"
#include "model/cloth_mesh.h"
#include "model/instance.h"

namespace {

// Turns the cloth bits listed in an object's properties into simulated, drawable instances. For
// each bit, cloth_attach_bits resolves the definition that names the shape, combines the bit's
// offset with the object's placement and hands both to cloth_create_from_props. That builds the
// cloth from one bundle item and its mesh pieces from another, then joins them in a skin state
// whose cloth_map gives the particle behind each drawn vertex. Temporary pieces are copied and
// freed; the mesh list and the skin end up in the instance table. Everything that can fail comes
// before the table's counts advance.
enum { OFFSET_NUMBERS = 12 };

// Returns the first item of the type whose name matches without regard to case; the pointer leads
// into the bundle's own item array.
const BundleItem* find_item(const Bundle* b, const char* name, uint8_t type) {
  for (uint32_t i = 0; i < b->item_count; i++)
    if (b->items[i].type == type && names_equal_nocase(bundle_string(b, b->items[i].name), name)) return &b->items[i];
  return nullptr;
}

// Null stands for an absent source, a zero count or a failed allocation, so callers that also
// store a count must set it to 0 on null.
template <typename T>
T* copy_array(const T* src, size_t n) {
  if (!src || n == 0) return nullptr;
  T* out = (T*)malloc(n * sizeof(T));
  if (out) memcpy(out, src, n * sizeof(T));
  return out;
}

// A big-endian shape is decoded; each vertex follows its nearest particle.
void pieces_from_decoded(const ClothObject* cloth, const BundleItem* shape, std::vector<ClothMesh>* pieces) {
  ShapeMeshList list = {};
  // A shape that fails to decode leaves the piece list empty, which later makes the creation
  // return -1.
  if (shape_decode(shape, &list) != 0) return;
  for (uint32_t k = 0; k < list.mesh_count; k++) {
    const ShapeMesh* sm = &list.meshes[k];
    ClothMesh m = {};
    m.material = (uint16_t)sm->material;
    m.vertex_count = sm->vertex_count;
    // Asks for at least one element, so that null means a failed allocation and not an empty mesh.
    m.vertex_map = (uint32_t*)calloc(sm->vertex_count ? sm->vertex_count : 1, sizeof(uint32_t));
    for (uint32_t v = 0; m.vertex_map && v < sm->vertex_count; v++) {
      Vec3 p = {sm->positions[3 * v], sm->positions[3 * v + 1], sm->positions[3 * v + 2]};
      // The search covers the whole cloth, not only piece k. The -1 of a cloth without particles
      // survives the cast and is -1 again once stored in cloth_map.
      m.vertex_map[v] = (uint32_t)cloth_nearest_vertex(cloth, &p);
    }
    m.texcoords = copy_array(sm->texcoords, 2 * (size_t)sm->vertex_count);
    m.triangles = copy_array(sm->triangles, 3 * (size_t)sm->triangle_count);
    m.triangle_count = m.triangles ? (int32_t)sm->triangle_count : 0;
    pieces->push_back(m);
  }
  mesh_list_free(&list);
}

void free_pieces(std::vector<ClothMesh>* pieces) {
  for (ClothMesh& m : *pieces) cloth_mesh_free(&m);
  pieces->clear();
}

}  // namespace

// The result stays the identity unless the set's "ClothOffset" list holds exactly twelve numbers.
void cloth_offset_from_props(Mat4* out, PropertySet set) {
  mat4_identity(out);
  PropertySet list = props_find_set(set, "ClothOffset");
  // One slot more than needed, so that a list of 13 numbers is not mistaken for one of 12.
  Property numbers[OFFSET_NUMBERS + 1];
  if (props_list_kind2(list, numbers, OFFSET_NUMBERS + 1) != OFFSET_NUMBERS) return;
  // The numbers fill four groups of three. Elements 3, 7, 11 and 15 are skipped and keep their
  // identity values; the last three numbers land in 12 to 14, the translation.
  static const int at[OFFSET_NUMBERS] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
  for (int i = 0; i < OFFSET_NUMBERS; i++) out->m[at[i]] = props_value_distance(numbers[i]);
}

int cloth_create_from_props(const Bundle* world_bundle, InstanceTable* table, const char* shape, PropertySet wind,
                            const Mat4* placement, SkinState** out_skin) {
  if (out_skin) *out_skin = nullptr;
  if (!world_bundle || !table || !shape || !placement) return -1;
  const Bundle* b = world_bundle;
  char name[256];
  // A shape called "banner" needs two items: "banner|cloth" with the particle data and "banner|"
  // with the mesh. Both lookups share the buffer, so the first must finish before the name is
  // rewritten.
  snprintf(name, sizeof name, "%s|cloth", shape);
  const BundleItem* data = find_item(b, name, BUNDLE_SKIN_DATA);
  snprintf(name, sizeof name, "%s|", shape);
  const BundleItem* shape_item = find_item(b, name, BUNDLE_STATIC_SHAPE);
  if (!data || !shape_item) return -1;
  ClothObject* cloth = cloth_build(data->header_data, data->header_length);
  if (!cloth) return -1;

  // The pieces of the mesh.
  std::vector<ClothMesh> pieces;
  // cloth_mesh_bind loads little-endian values straight from the item, so a big-endian shape has
  // to take the decoding route.
  if (shape_item->big_endian) {
    pieces_from_decoded(cloth, shape_item, &pieces);
  } else {
    // A refused header gives -1 and the loop does not run. A piece that fails to bind is left out
    // while the others are kept; its record is already cleared, so nothing leaks.
    int n = shape_piece_count(shape_item->header_data, shape_item->header_length);
    for (int k = 0; k < n; k++) {
      ClothMesh m;
      if (cloth_mesh_bind(cloth, k, shape_item->header_data, shape_item->header_length, shape_item->bulk_data,
                          shape_item->bulk_length, &m) == 0)
        pieces.push_back(m);
    }
  }

  // One submesh per piece with vertices; positions and normals come from the cloth each frame.
  ShapeMeshList list = {};
  size_t used = 0;
  for (const ClothMesh& m : pieces) used += m.vertex_count > 0;
  if (used) list.meshes = (ShapeMesh*)calloc(used, sizeof(ShapeMesh));
  for (const ClothMesh& m : pieces) {
    // Skipping empty pieces here matches the count in used, which keeps mesh_count within the
    // allocation.
    if (!m.vertex_count || !list.meshes) continue;
    ShapeMesh* sm = &list.meshes[list.mesh_count++];
    sm->material = m.material;
    sm->vertex_count = m.vertex_count;
    sm->positions = (float*)calloc(3 * (size_t)m.vertex_count, sizeof(float));
    sm->normals = (float*)calloc(3 * (size_t)m.vertex_count, sizeof(float));
    sm->texcoords = copy_array(m.texcoords, 2 * (size_t)m.vertex_count);
    sm->triangles = copy_array(m.triangles, 3 * (size_t)m.triangle_count);
    sm->triangle_count = sm->triangles ? (uint32_t)m.triangle_count : 0;
  }
  SkinState* skin = list.mesh_count ? skin_state_new(&list) : nullptr;
  // The tests run in order and stop at the first failure, so skin is known to be non-null when
  // cloth_map is allocated. The cloth is not yet attached to the skin on this exit and is freed
  // separately.
  if (!skin || instance_table_grow_instances(table) != 0 || instance_table_grow_meshes(table) != 0 ||
      instance_table_grow_draw_items(table) != 0 ||
      !(skin->cloth_map = (int32_t*)malloc((skin->vertex_count ? skin->vertex_count : 1) * sizeof(int32_t)))) {
    skin_state_free(skin);
    mesh_list_free(&list);
    free_pieces(&pieces);
    cloth_free(cloth);
    return -1;
  }

  const int index = table->instance_count++;
  ModelInstance* inst = &table->instances[index];
  memset(inst, 0, sizeof *inst);
  inst->world_matrix = *placement;
  instance_set_posed_every_frame(table, inst);

  skin->cloth = cloth;
  uint32_t base = 0;
  for (const ClothMesh& m : pieces) {
    // Entries run through the pieces in the order of the submeshes: pieces of 4, 0 and 6 vertices
    // fill 0 to 3 and 4 to 9. The skin's vertex_count must therefore cover the sum of all pieces.
    // A piece without a map gets -1.
    for (uint32_t v = 0; v < m.vertex_count; v++)
      skin->cloth_map[base + v] = m.vertex_map ? (int32_t)m.vertex_map[v] : -1;
    base += m.vertex_count;
  }
  free_pieces(&pieces);
  skin->wind_on = 1;
  // The wind set's numbers, NaN giving the default: frequencies within 1000 a second (real
  // ones are a few), forces within the data's distances, angles in radians within a hundred
  // turns and the time offset within the data's seconds.
  const float rate = 1000.0f, turns = 628.3185f;
  ClothWind* w = &skin->wind;
  w->direction_frequency = props_find_float_within(wind, "HorizontalWindDirFreq", 1.0f, -rate, rate);
  w->horizontal_force = props_find_distance(wind, "HorizontalWindForce", 10.0f);
  w->force_frequency = props_find_float_within(wind, "HorizontalWindForceFreq", 3.0f, -rate, rate);
  w->min_angle = props_find_float_within(wind, "HorizontalWindMinAngle", 0.0f, -turns, turns);
  w->max_angle = props_find_float_within(wind, "HorizontalWindMaxAngle", 6.28f, -turns, turns);
  w->vertical_frequency = props_find_float_within(wind, "VerticalWindFreq", 2.0f, -rate, rate);
  w->vertical_force = props_find_distance(wind, "VerticalWindForce", 10.0f);
  w->time_offset = props_find_seconds(wind, "TimeOffset", 0.0f);

  const int mesh = table->mesh_count++;
  // The list is copied by value, so its arrays now belong to the table's record and must not be
  // freed here.
  table->meshes[mesh].list = list;
  table->meshes[mesh].bundle = b;
  DrawItem* d = &table->draw_items[table->draw_item_count++];
  d->mesh = (uint32_t)mesh;
  d->instance = index;
  d->node = -1;
  d->matrix = *placement;
  d->skin = skin;

  if (trace_on(TRACE_ALL))
    printf("flag %s at %.1f %.1f %.1f\n", shape, inst->world_matrix.m[12], inst->world_matrix.m[13],
           inst->world_matrix.m[14]);
  if (out_skin) *out_skin = skin;
  return index;
}

void cloth_attach_bits(const PropertySetFinder* finder, const Bundle* world_bundle, InstanceTable* table,
                       PropertySet object, const Mat4* placement) {
  if (!finder || !finder->find || !world_bundle || !table || !placement) return;
  Property bits[CLOTH_MAX_BITS];
  PropertySet owner = object;
  // The call may replace owner, and the bits found have to be read against that set, not against
  // object.
  uint32_t n = props_find_all(object, "ClothBit|", &owner, bits, CLOTH_MAX_BITS);
  for (uint32_t i = 0; i < n; i++) {
    PropertySet bit = props_value_set(owner, bits[i]);
    const char* def_name = props_find_string(bit, "ClothRef|Name");
    if (!def_name) continue;
    PropertySet def;
    finder->find(&def, finder->user, def_name);
    // An offset of 0 means that no definition was found; the bit is skipped and the rest still get
    // their turn.
    if (!def.offset) continue;
    const char* shape = props_find_string(def, "Shape|Shape");
    if (!shape) continue;
    Mat4 offset, at;
    cloth_offset_from_props(&offset, bit);
    // The order of the factors matters: swapping them would misplace a bit on a turned object.
    // Without an offset list, at equals placement.
    mat4_multiply(&at, placement, &offset);
    // The bit itself also serves as the wind set. The result is ignored, so one failed cloth does
    // not stop the others.
    cloth_create_from_props(world_bundle, table, shape, bit, &at, nullptr);
  }
}
