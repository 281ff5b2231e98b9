/*
 * Copies a resolved frame into the current framebuffer with two glDrawPixels calls, colours first
 * and then depths. Pushed attributes, client pixel-store state and both matrix stacks enclose the
 * work, so the pops must mirror the pushes.
 */
#include "frame_composite.h"

#include <QtGui/qopengl.h>

void compositeResolvedFrame(const ResolvedFrame& frame) {
  if (frame.width <= 0 || frame.height <= 0) return;
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_CURRENT_BIT |
               GL_TRANSFORM_BIT | GL_VIEWPORT_BIT);
  // The frame's own pixels, whatever viewport a tile of a larger picture set.
  glViewport(0, 0, frame.width, frame.height);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glDisable(GL_BLEND);
  glDisable(GL_FOG);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_DITHER);
  glPixelZoom(1.0f, 1.0f);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, frame.width, 0.0, frame.height, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // The raster position passes through the current matrices, and glDrawPixels draws nothing from a
  // clipped one; this projection maps (0, 0) to the viewport's bottom left corner.
  glRasterPos2i(0, 0);
  glDrawPixels(frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
  // Depths pass the test whatever is in the buffer, and write nothing but depth.
  glEnable(GL_DEPTH_TEST);
  // OpenGL writes no depth while the depth test is disabled, so the test is on and set to pass
  // every time.
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_TRUE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDrawPixels(frame.width, frame.height, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, frame.depth.data());
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopClientAttrib();
  glPopAttrib();
}
