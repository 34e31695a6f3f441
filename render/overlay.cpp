/*
 * Draws the flat layer of a frame: quads in a space 480 units high, with 3D views and a movie
 * picture placed among them in item order. render_draw_overlay walks the scene's items, and each
 * uses a bundle texture, the next 3D view, the movie picture or no texture. draw_view switches to
 * a perspective, depth-tested state and ends by calling render_ortho_2d, so that the following
 * quad finds the flat state again. The movie picture and the views' clock are kept in the render
 * state by two setters, called before the overlay is drawn.
 */
#include "render/overlay.h"
#include "render/texture_cache.h"

#include <GL/gl.h>

#include "gui/gui.h"
#include "render/decal_sprite.h"
#include "render/fx/particle_sim.h"
#include "render/mesh_draw.h"
#include "render/renderer.h"
#include "render/render_scene.h"
#include "common/whole_number.h"

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace {

const float HALF_PI = 1.5707964f;

void draw_view(RenderState* state, const OverlayViewport* view, float aspect, double seconds) {
  float proj[16] = {0};
  // A perspective matrix with near plane 1 and far plane about 10000. The factor 2.6666667 makes
  // the view 6 units high at distance 8, and dividing by the aspect widens it to 8 units at 4:3.
  proj[0] = 2.6666667f / aspect;
  proj[5] = 2.6666667f;
  proj[10] = -1.0002f;
  proj[11] = -1.0f;
  proj[14] = -2.0002f;
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(proj);
  RenderCamera camera{};
  camera.y = -1.0f;
  camera.yaw = HALF_PI;
  render_set_camera(&camera);

  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
  glColor4f(1, 1, 1, 1);

  if (view->meshes && view->mesh_count > 0) {
    if (view->lighting) {
      glEnable(GL_LIGHTING);
      float ambient[4] = {view->ambient[0], view->ambient[1], view->ambient[2], 1};
      glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
      for (int i = 0; i < 4; i++) {
        GLenum light = GL_LIGHT0 + i;
        // All four slots are visited, so lights left on by earlier drawing are turned off here.
        if (i >= view->light_count || i >= OVERLAY_MAX_VIEW_LIGHTS) {
          glDisable(light);
          continue;
        }
        const float* d = view->light_directions[i];
        // The fourth component 0 makes the light directional, and the negated vector points
        // towards it: direction (0, 0, -1) gives (0, 0, 1). GL transforms the position by the
        // modelview matrix at this call, so the camera must already be set.
        float position[4] = {-d[0], -d[1], -d[2], 0};
        float diffuse[4] = {view->light_diffuse[i][0], view->light_diffuse[i][1], view->light_diffuse[i][2], 1};
        float amb[4] = {view->light_ambient[i][0], view->light_ambient[i][1], view->light_ambient[i][2], 1};
        float black[4] = {0, 0, 0, 1};
        glLightfv(light, GL_POSITION, position);
        glLightfv(light, GL_DIFFUSE, diffuse);
        glLightfv(light, GL_AMBIENT, amb);
        glLightfv(light, GL_SPECULAR, black);
        glEnable(light);
      }
    } else {
      glDisable(GL_LIGHTING);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    for (int32_t i = 0; i < view->mesh_count; i++) {
      const OverlayMeshEntry* entry = &view->meshes[i];
      if (!entry->mesh) continue;
      glPushMatrix();
      glMultMatrixf(entry->matrix.m);
      render_draw_mesh(state, entry->mesh, nullptr, seconds);
      glPopMatrix();
    }
    // Submesh drawing leaves its arrays enabled, so they are switched off here.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisable(GL_LIGHTING);
  }
  glDisable(GL_CULL_FACE);
  if (view->quads && view->quad_count > 0)
    render_draw_sprites(state, view->quads, view->quad_count, &camera, 0, 0, 0);
  render_ortho_2d(aspect);
}

// The movie picture's texture, uploading a new picture when one was handed in; 0 for none.
uint32_t movie_texture(RenderState* state) {
  // Without a current picture the result is 0 even if the texture object still exists, so an old
  // frame is not shown.
  if (!state->video_pixels || state->video_width <= 0 || state->video_height <= 0) return 0;
  if (!state->video_texture) {
    glGenTextures(1, &state->video_texture);
    glBindTexture(GL_TEXTURE_2D, state->video_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  }
  glBindTexture(GL_TEXTURE_2D, state->video_texture);
  // A picture is uploaded once and then reused until another is handed in. The full glTexImage2D
  // lets the size change between pictures.
  if (state->video_upload_pending) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, state->video_width, state->video_height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 state->video_pixels);
    state->video_upload_pending = 0;
  }
  return state->video_texture;
}

}  // namespace

void render_set_video_frame(RenderState* state, const uint8_t* pixels, int width, int height) {
  if (!state) return;
  // Only the pointer is kept, so the pixels must stay valid until movie_texture has uploaded them.
  // Null pixels zero the size and end the movie.
  state->video_pixels = pixels;
  state->video_width = pixels ? width : 0;
  state->video_height = pixels ? height : 0;
  state->video_upload_pending = pixels ? 1 : 0;
}

void render_set_overlay_time(RenderState* state, double seconds) {
  if (!state) return;
  state->overlay_clock = seconds;
  state->overlay_clock_set = 1;
}

void render_ortho_2d(float a) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The height is always 480 with y downwards, and x is centred on 320. An aspect of 4:3 spans 0
  // to 640, and 16:9 spans about -107 to 747.
  glOrtho(320.0 - 240.0 * a, 320.0 + 240.0 * a, 480.0, 0.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_FOG);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void render_draw_overlay(RenderState* state, int width, int height, double seconds) {
  if (!state || !state->scene) return;
  const RenderScene* scene = state->scene;
  if (!scene->overlay_items || scene->overlay_item_count <= 0) return;
  float aspect = height ? (float)width / (float)height : 1.3333334f;
  double overlay_time = state->overlay_clock_set ? state->overlay_clock : seconds;
  render_ortho_2d(aspect);

  // Width of a 4:3 picture at this height: 1080 lines give about 1440, so a 1920 wide window
  // leaves about 240 at each side. The box is set once, and the scissor test is switched for each
  // item.
  int pillar = whole_number((float)height * 4.0f / 3.0f + 0.5f);
  bool pillarbox = scene->pillarbox && width > pillar;
  if (pillarbox) glScissor((width - pillar) / 2, 0, pillar, height);
  // Depth is cleared once for all views, so where two overlap, the earlier one can hide parts of
  // the later.
  if (scene->overlay_views && scene->overlay_view_count > 0) glClear(GL_DEPTH_BUFFER_BIT);

  state->overlay_pass = 1;
  int view_index = 0;
  for (int32_t i = 0; i < scene->overlay_item_count; i++) {
    const GuiDrawItem* item = &scene->overlay_items[i];
    if (pillarbox && !item->pillarbox_exempt)
      glEnable(GL_SCISSOR_TEST);
    else
      glDisable(GL_SCISSOR_TEST);

    uint32_t texture = 0;
    float color[4] = {item->r, item->g, item->b, item->a};
    if (item->bundle) {
      texture = render_texture(state, item->bundle, (uint32_t)(item->texture < 0 ? 0 : item->texture), 0);
      if (!texture) continue;
    } else if (item->texture == -2) {
      // The counter advances even when the view is missing, so later items keep their own views.
      int n = view_index++;
      if (n < scene->overlay_view_count && scene->overlay_views)
        draw_view(state, &scene->overlay_views[n], aspect, overlay_time);
      continue;
    } else if (item->texture == -1) {
      texture = movie_texture(state);
      // While there is no picture, the movie's place is filled with opaque black, whatever the
      // item's colour.
      if (!texture) {
        color[0] = color[1] = color[2] = 0;
        color[3] = 1;
      }
    }

    render_bind_clamped(texture);
    glColor4f(color[0], color[1], color[2], color[3]);
    glBlendFunc(GL_SRC_ALPHA, item->additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    if (item->corner_form) {
      for (int c = 0; c < 4; c++) {
        glTexCoord2f(item->corner_s[c], item->corner_t[c]);
        glVertex2f(item->corner_x[c], item->corner_y[c]);
      }
    } else {
      glTexCoord2f(item->s0, item->t0);
      // The shear moves only the top edge: x0 100 with shear 20 runs from 120 at the top to 100 at
      // the bottom.
      glVertex2f(item->x0 + item->top_shear, item->y0);
      glTexCoord2f(item->s1, item->t0);
      glVertex2f(item->x1 + item->top_shear, item->y0);
      glTexCoord2f(item->s1, item->t1);
      glVertex2f(item->x1, item->y1);
      glTexCoord2f(item->s0, item->t1);
      glVertex2f(item->x0, item->y1);
    }
    glEnd();
    if (texture) {
      // Wrap modes stay with the texture object, so repeat is put back for other users of the same
      // texture.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
  }
  state->overlay_pass = 0;
  glDisable(GL_SCISSOR_TEST);
  // Leaves blending off and the alpha and depth tests on, undoing what render_ortho_2d set for the
  // flat layer.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_BLEND);
  glEnable(GL_ALPHA_TEST);
  glEnable(GL_DEPTH_TEST);
  glColor4f(1, 1, 1, 1);
  glDisable(GL_TEXTURE_2D);
}
