// A PDF document under construction: pages, fonts, images, forms, graphics states, structure tree and
// metadata, serialised by finish().
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/scene.h"
#include "render_pdf/pdf_font.h"
#include "render_pdf/pdf_objects.h"
#include "render_pdf/pdf_surface.h"
#include "render_pdf/pdf_types.h"

namespace quenlark::pdf {

struct Settings {
    bool tagging = true;
};

// Form bounding box in the form's own space.
struct Box {
    float x0, y0, x1, y1;
};

class Document {
public:
    explicit Document(Settings settings = {});
    const Settings& settings() const { return settings_; }

    // A font object for the face at font.index of the bytes; the internal error "invalid font data" when
    // they hold no usable face there.
    EmbeddedFont& create_font(const quenlark_core::FontData& font);
    // An image object from straight-alpha RGBA rows; bytes missing from a short buffer read as transparent.
    // None for an image without pixels (nothing can be drawn of it).
    std::optional<XObjectRef> create_image(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                           std::uint32_t height);
    // A form object from recorded content in its own space (y down like a page surface).
    Surface start_form();
    XObjectRef finish_form(Surface&& form, const Box& bbox);

    Surface start_page(float width, float height);
    void finish_page(Surface&& page);

    void set_metadata(Metadata metadata) { metadata_ = std::move(metadata); }
    // A structure tree of one Figure with alternate text, holding the marked content `mcid` of the last page.
    void set_figure_tag(std::string alt, int mcid);

    // The file, or the writer's description of why it cannot be produced.
    std::variant<std::vector<std::uint8_t>, std::string> finish();

    // Used by surfaces: the name of a graphics state with these constant alphas, and a form of raw content.
    std::string graphics_state(float fill_alpha, float stroke_alpha);
    XObjectRef add_form(std::string_view content, const Box& bbox, bool transparency_group);

private:
    struct Page {
        ObjectId id;
        float width, height;
        ObjectId contents = 0;
    };
    struct FigureTag {
        std::string alt;
        int mcid;
        ObjectId page;
    };

    void write_structure(std::string& catalog, const FigureTag& tag);
    void write_metadata(std::string& catalog, ObjectId& info);

    Settings settings_;
    ObjectStore store_;
    ObjectId resources_;
    ObjectId pages_;
    std::vector<Page> pages_list_;
    std::vector<std::unique_ptr<EmbeddedFont>> fonts_;
    std::map<std::string, ObjectId> xobjects_;  // resource name -> object
    std::map<std::pair<float, float>, std::string> gstates_;
    std::optional<Metadata> metadata_;
    std::optional<FigureTag> figure_;
};

}  // namespace quenlark::pdf
