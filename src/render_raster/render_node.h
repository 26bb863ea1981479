// Drawing of one scene node, and recursively of a group's children, into a canvas.
#pragma once

#include "core/scene.h"
#include "render_raster/canvas.h"
#include "render_raster/render_cache.h"

namespace quenlark::raster {

// Draws `node` under transform t with an optional coverage mask. A node that cannot be drawn draws nothing;
// a text run whose font bytes are not a font throws InternalError "invalid font data: ...".
void render_node(Canvas& canvas, const quenlark_core::Node& node, const Affine& t, const Mask* mask,
                 const RenderCache* cache);

}  // namespace quenlark::raster
