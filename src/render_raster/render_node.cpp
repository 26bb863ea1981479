/*
 * Draws one scene node into a canvas by its kind, and a group's children recursively under the
 * group's transform composed after the caller's. Given a cache, each drawer first looks the node
 * up by address and uses the device geometry or pixels made there for the whole raster; without an
 * entry it builds them from the scene under t. Nested clips multiply their masks, and a group with
 * a layer opacity draws its children into a layer alike to the target before blending it in.
 */
#include "render_raster/render_node.h"

#include <cmath>
#include <string>
#include <vector>

#include "render_raster/glyph_outline.h"
#include "render_raster/image_draw.h"
#include "render_raster/marker_stamp.h"
#include "render_raster/memory_error.h"
#include "render_raster/raster_path.h"
#include "render_raster/visible_glyphs.h"

namespace quenlark::raster {
namespace {

using namespace quenlark_core;

// A node with a cache entry never falls back to the scene path: its shapes are already in
// whole-raster device space, so t goes unused, and a shape the cache could not make simply draws
// nothing for that part.
void draw_path(Canvas& canvas, const PathNode& node, const Affine& t, const Mask* mask, const RenderCache* cache) {
    if (cache) {
        const auto it = cache->paths.find(&node);
        if (it != cache->paths.end()) {
            if (node.fill && it->second.fill) canvas.draw(*it->second.fill, paint_of(*node.fill), mask);
            if (node.stroke && it->second.stroke) canvas.draw(*it->second.stroke, paint_of(node.stroke->color), mask);
            return;
        }
    }
    // to_raster_path gives nullopt for fewer than two verbs or non-finite coordinates, and then
    // neither fill nor stroke is drawn.
    const auto path = to_raster_path(node.path);
    if (!path) return;
    if (node.fill) canvas.fill(*path, paint_of(*node.fill), node.evenodd, t, mask);
    if (node.stroke) canvas.stroke(*path, paint_of(node.stroke->color), to_raster_stroke(*node.stroke), t, mask);
}

void draw_text(Canvas& canvas, const TextNode& node, const Affine& t, const Mask* mask, const RenderCache* cache) {
    RunFonts fonts(node);
    const std::vector<VisibleGlyph>* glyphs = nullptr;
    std::vector<VisibleGlyph> own;
    if (cache) {
        const auto it = cache->text_glyphs.find(&node);
        if (it != cache->text_glyphs.end()) glyphs = &it->second;
    }
    // Uncached, only glyphs reaching this target's rows are gathered: a band starting at raster
    // row 64 with 32 rows asks for the box y 64..96 across the full width.
    if (!glyphs) {
        const Target& target = canvas.target();
        const double first = static_cast<double>(target.row_offset);
        own = visible_glyphs(node, t, {0.0, first, static_cast<double>(target.width), first + target.height}, fonts);
        glyphs = &own;
    }
    const PremulColor paint = paint_of(node.color);
    for (const VisibleGlyph& v : *glyphs) {
        // Cached glyphs cover the whole raster, so each band skips those whose rows miss it.
        if (!canvas.reaches_rows(v.top, v.bottom)) continue;
        const GlyphRun& run = node.runs[v.run];
        const PositionedGlyph& g = run.glyphs[v.glyph];
        const auto [ox, oy] = glyph_origin(node, g);
        if (const auto path = fonts.of_run(v.run).glyph_path(g.glyph_id, run.size, ox, oy))
            canvas.fill(*path, paint, false, t, mask);
    }
}

void draw_image(Canvas& canvas, const ImageNode& node, const Affine& t, const Mask* mask, const RenderCache* cache) {
    // The key holds the target size as well as the pixel buffer, so one image drawn at two sizes
    // has two resampled entries.
    const auto [tw, th] = image_target_size(node, t);
    const Pixmap* pm = nullptr;
    std::optional<Pixmap> own;
    if (cache) {
        const auto it = cache->images.find(ImageKey{node.image.data.get(), tw, th});
        if (it != cache->images.end()) pm = &it->second;
    }
    if (!pm) {
        own = image_pixmap(node.image, tw, th);
        if (!own) return;
        pm = &*own;
    }
    const double w = node.x1 - node.x0, h = node.y1 - node.y0;
    // Maps pixmap pixels onto the node's rectangle, applied before t: a node 100 units wide over a
    // 50 px pixmap scales x by 2 and starts at x0.
    const Affine place{w / pm->width, 0.0, 0.0, h / pm->height, node.x0, node.y0};
    canvas.draw_pixmap(*pm, compose(t, place), 1.0f, mask);
}

// A clip inside another: the product of the two masks.
Mask with_outer(Mask m, const Mask* outer) {
    if (outer) {
        for (std::size_t i = 0; i < m.data.size(); ++i) {
            // Multiplies two 0..255 coverages and divides by 255 with rounding: 255 and 255 give
            // 65153, plus 254, shifted gives 255; 128 and 255 give 32768, plus 128, shifted gives
            // 128. Both masks belong to the same target, so their data have the same length.
            const unsigned p = unsigned{outer->data[i]} * m.data[i] + 128;
            m.data[i] = static_cast<std::uint8_t>((p + (p >> 8)) >> 8);
        }
    }
    return m;
}

Mask clip_mask(Canvas& canvas, const ClipPath& clip, const RasterPath& path, const Affine& t, const Mask* outer) {
    return with_outer(canvas.make_mask(path, clip.evenodd, t), outer);
}

void draw_group(Canvas& canvas, const Group& group, const Affine& t, const Mask* mask, const RenderCache* cache) {
    const Affine inner = compose(t, group.transform);
    std::optional<Mask> own_mask;
    if (group.clip) {
        const Shape* cached = nullptr;
        if (cache) {
            const auto it = cache->clips.find(&group);
            if (it != cache->clips.end()) cached = &it->second;
        }
        // A cached clip is already a device shape, so only its mask is made here and multiplied
        // with the outer mask.
        if (cached) own_mask = with_outer(canvas.make_mask(*cached), mask);
        else if (const auto path = to_raster_path(group.clip->path)) own_mask = clip_mask(canvas, *group.clip, *path, inner, mask);
    }
    // Without a clip, or with a clip path that cannot be drawn, children keep the caller's mask.
    const Mask* child_mask = own_mask ? &*own_mask : mask;
    if (const auto opacity = group.layer_opacity()) {
        // A layer the host has no memory for fails the export rather than silently dropping the group from the
        // picture.
        Pixmap layer;
        const Target& target = canvas.target();
        or_memory_error([&] { layer.data.assign(std::size_t{target.width} * target.height * 4, 0); },
                        [&] { return "cannot allocate a " + std::to_string(target.width) + " x " +
                                     std::to_string(target.height) + " px opacity layer"; });
        layer.width = target.width;
        layer.height = target.height;
        {
            // The layer has the target's size and rows, so the children draw into it under the
            // same whole-raster transforms and mask.
            Canvas layer_canvas(target.alike(layer.data.data()));
            for (const Node& child : group.children) render_node(layer_canvas, child, inner, child_mask, cache);
        }
        // Layer pixels line up with the target's, so they are blended with the identity transform
        // and no mask; the clip was already applied to the children.
        canvas.draw_pixmap(layer, kIdentity, *opacity, nullptr, true);
        return;
    }
    for (const Node& child : group.children) render_node(canvas, child, inner, child_mask, cache);
}

}  // namespace

// Each node kind has its own drawer; the variant alternative fetched always matches the tag.
void render_node(Canvas& canvas, const Node& node, const Affine& t, const Mask* mask, const RenderCache* cache) {
    switch (node.tag()) {
        case Node::Tag::Path: draw_path(canvas, std::get<PathNode>(node.value), t, mask, cache); break;
        case Node::Tag::Text: draw_text(canvas, std::get<TextNode>(node.value), t, mask, cache); break;
        case Node::Tag::Image: draw_image(canvas, std::get<ImageNode>(node.value), t, mask, cache); break;
        case Node::Tag::Markers: draw_markers(canvas, std::get<MarkersNode>(node.value), t, mask, cache); break;
        case Node::Tag::Group: draw_group(canvas, std::get<Group>(node.value), t, mask, cache); break;
    }
}

}  // namespace quenlark::raster
