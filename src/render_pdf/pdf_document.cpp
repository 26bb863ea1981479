/*
 * Assembles a PDF in an object store. The resource dictionary and the page tree get their ids at
 * construction, so pages and forms can refer to them before finish() writes them. Every page and
 * form shares that one resource dictionary, which finish() fills from the fonts, images, forms and
 * graphics states gathered by then. A page is open from start_page to finish_page, and finish_page
 * and set_figure_tag both act on the last page started. finish() writes the fonts, the resources,
 * the page dictionaries, the page tree and the catalog, then serialises the store.
 */
#include "render_pdf/pdf_document.h"

#include <new>

#include "common/errors.h"
#include "common/numeric.h"
#include "render_pdf/pdf_syntax.h"
#include "render_pdf/xmp.h"
#include "text/ot_face.h"

namespace quenlark::pdf {

namespace {

// The four corners go into a PDF array in the order x0, y0, x1, y1.
void append_box(std::string& out, const Box& b) {
    out += "[";
    append_operand(out, b.x0);
    append_operand(out, b.y0);
    append_operand(out, b.x1);
    append_operand(out, b.y1);
    out += " ]";
}

// Separates straight-alpha RGBA into colour and alpha planes; pixels past the end of a short buffer are
// transparent black. `opaque` tells whether the alpha plane can be left out.
struct Planes {
    std::string rgb;
    std::string alpha;
    bool opaque = true;
};

// The checked multiplications catch a width × height × 3 that overflows or cannot fit in a string,
// and this is reported as an allocation failure.
Planes split_planes(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
    const auto pixels = quenlark::checked_mul(width, height);
    const auto rgb_len = pixels ? quenlark::checked_mul(*pixels, 3) : std::nullopt;
    if (!rgb_len || *rgb_len > std::string().max_size()) throw std::bad_alloc();
    Planes p;
    p.rgb.assign(static_cast<std::size_t>(*rgb_len), '\0');
    p.alpha.assign(static_cast<std::size_t>(*pixels), '\0');
    // Whole pixels only: a trailing partial pixel is dropped. For example, 2 × 1 pixels with 4
    // bytes copies one pixel, and the second stays zero.
    const std::uint64_t available = std::min<std::uint64_t>(*pixels, rgba.size() / 4);
    for (std::uint64_t i = 0; i < available; ++i) {
        const std::uint8_t* px = rgba.data() + i * 4;
        p.rgb[i * 3] = static_cast<char>(px[0]);
        p.rgb[i * 3 + 1] = static_cast<char>(px[1]);
        p.rgb[i * 3 + 2] = static_cast<char>(px[2]);
        p.alpha[i] = static_cast<char>(px[3]);
        if (px[3] != 255) p.opaque = false;
    }
    // Missing pixels are transparent, so the image cannot be treated as opaque and the alpha plane
    // has to be kept.
    if (available < *pixels) p.opaque = false;
    return p;
}

std::string image_entries(std::uint32_t width, std::uint32_t height, const char* color_space) {
    return " /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
           " /ColorSpace " + color_space + " /BitsPerComponent 8";
}

}  // namespace

// These ids are reserved up front because forms and pages refer to them long before finish()
// stores their contents.
Document::Document(Settings settings) : settings_(settings) {
    resources_ = store_.reserve();
    pages_ = store_.reserve();
}

EmbeddedFont& Document::create_font(const quenlark_core::FontData& font) {
    // The font data is checked before an id is reserved or a name is taken, so a bad font leaves
    // the font list unchanged.
    quenlark_text::open_or_throw(font);
    std::string name = "F";
    name += std::to_string(fonts_.size());
    fonts_.push_back(std::make_unique<EmbeddedFont>(font, name, store_.reserve()));
    return *fonts_.back();
}

std::optional<XObjectRef> Document::create_image(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                 std::uint32_t height) {
    // An image with no pixels returns here, before any object is reserved.
    if (width == 0 || height == 0) return std::nullopt;
    const Planes planes = split_planes(rgba, width, height);
    const ObjectId id = store_.reserve();
    std::string entries = image_entries(width, height, "/DeviceRGB");
    if (!planes.opaque) {
        // The alpha plane becomes its own grey image, linked as the soft mask of the colour image.
        const ObjectId mask = store_.reserve();
        store_.put_stream(mask, image_entries(width, height, "/DeviceGray"), planes.alpha, true);
        entries += " /SMask";
        append_ref(entries, mask);
    }
    store_.put_stream(id, entries, planes.rgb, true);
    // Images and forms number their names from the one map's size, and each call adds one entry,
    // so every new name gets a fresh number.
    const std::string name = "/Im" + std::to_string(xobjects_.size());
    xobjects_.emplace(name, id);
    return XObjectRef{name};
}

XObjectRef Document::add_form(std::string_view content, const Box& bbox, bool transparency_group) {
    const ObjectId id = store_.reserve();
    std::string entries = " /Type /XObject /Subtype /Form /BBox ";
    append_box(entries, bbox);
    entries += " /Resources";
    // A form takes the shared resource dictionary, so it can use fonts, images and states that are
    // only added later.
    append_ref(entries, resources_);
    if (transparency_group) entries += " /Group << /S /Transparency /CS /DeviceRGB >>";
    store_.put_stream(id, entries, content, true);
    const std::string name = "/Fm" + std::to_string(xobjects_.size());
    xobjects_.emplace(name, id);
    return XObjectRef{name};
}

// A form draws in its own space with no prologue, so it starts from the identity matrix with zero
// size.
Surface Document::start_form() { return Surface(*this, quenlark_core::kIdentity, std::string(), 0.0f, 0.0f); }

XObjectRef Document::finish_form(Surface&& form, const Box& bbox) { return add_form(form.finish(), bbox, false); }

Surface Document::start_page(float width, float height) {
    // The page id is reserved now so that set_figure_tag can record it. The content stream gets
    // its id in finish_page.
    pages_list_.push_back({store_.reserve(), width, height});
    // Drawing space: points from the top-left corner, y down.
    std::string prologue = "1 0 0 -1 0";
    append_operand(prologue, height);
    prologue += " cm\n";
    return Surface(*this, {1.0, 0.0, 0.0, -1.0, 0.0, static_cast<double>(height)}, std::move(prologue), width, height);
}

void Document::finish_page(Surface&& page) {
    // This writes to the last page started, so each call has to follow its own start_page.
    Page& p = pages_list_.back();
    p.contents = store_.reserve();
    store_.put_stream(p.contents, "", page.finish(), true);
}

void Document::set_figure_tag(std::string alt, int mcid) {
    if (pages_list_.empty()) return;
    figure_ = FigureTag{std::move(alt), mcid, pages_list_.back().id};
}

std::string Document::graphics_state(float fill_alpha, float stroke_alpha) {
    // States are keyed by the exact pair of floats. The first new pair is named G0 and the next
    // G1, and asking again for a known pair returns its existing name.
    const auto [it, inserted] = gstates_.try_emplace({fill_alpha, stroke_alpha}, std::string());
    if (inserted) it->second = "/G" + std::to_string(gstates_.size() - 1);
    return it->second;
}

// The tree is root → Document → Figure. The parent tree maps key 0, which the figure's page names
// through /StructParents 0, to the figure, so that marked content mcid on that page resolves to
// it.
void Document::write_structure(std::string& catalog, const FigureTag& tag) {
    const ObjectId root = store_.reserve();
    const ObjectId document = store_.reserve();
    const ObjectId figure = store_.reserve();
    std::string r = "<< /Type /StructTreeRoot /K";
    append_ref(r, document);
    r += " /ParentTree << /Nums [0 [";
    append_ref(r, figure);
    r += " ]] >> /ParentTreeNextKey 1 >>";
    store_.put(root, std::move(r));
    std::string d = "<< /Type /StructElem /S /Document /P";
    append_ref(d, root);
    d += " /K [";
    append_ref(d, figure);
    d += " ] >>";
    store_.put(document, std::move(d));
    std::string f = "<< /Type /StructElem /S /Figure /P";
    append_ref(f, document);
    f += " /Alt ";
    append_text_string(f, tag.alt);
    f += " /Pg";
    append_ref(f, tag.page);
    f += " /K " + std::to_string(tag.mcid) + " >>";
    store_.put(figure, std::move(f));
    catalog += " /MarkInfo << /Marked true >> /StructTreeRoot";
    append_ref(catalog, root);
}

// An info dictionary is written even when it holds no entries. A title also asks viewers to show
// it in place of the file name.
void Document::write_metadata(std::string& catalog, ObjectId& info) {
    const Metadata& m = *metadata_;
    info = store_.reserve();
    std::string i = "<<";
    if (m.title) {
        i += " /Title ";
        append_text_string(i, *m.title);
        catalog += " /ViewerPreferences << /DisplayDocTitle true >>";
    }
    if (m.producer) {
        i += " /Producer ";
        append_text_string(i, *m.producer);
    }
    i += " >>";
    store_.put(info, std::move(i));
    if (m.language) {
        catalog += " /Lang ";
        append_text_string(catalog, *m.language);
    }
    const ObjectId xmp = store_.reserve();
    store_.put_stream(xmp, " /Type /Metadata /Subtype /XML", xmp_packet(m), false);
    catalog += " /Metadata";
    append_ref(catalog, xmp);
}

std::variant<std::vector<std::uint8_t>, std::string> Document::finish() {
    // Fonts are written first, and the shared resource dictionary then lists every graphics state,
    // XObject and font gathered, with /ca as the fill alpha and /CA as the stroke alpha.
    for (const auto& font : fonts_) font->write(store_);

    std::string resources = "<< /ProcSet [/PDF /Text /ImageB /ImageC]";
    if (!gstates_.empty()) {
        resources += " /ExtGState <<";
        for (const auto& [alphas, name] : gstates_) {
            resources += " " + name + " << /Type /ExtGState /ca";
            append_operand(resources, alphas.first);
            resources += " /CA";
            append_operand(resources, alphas.second);
            resources += " >>";
        }
        resources += " >>";
    }
    if (!xobjects_.empty()) {
        resources += " /XObject <<";
        for (const auto& [name, id] : xobjects_) {
            resources += " " + name;
            append_ref(resources, id);
        }
        resources += " >>";
    }
    if (!fonts_.empty()) {
        resources += " /Font <<";
        for (const auto& font : fonts_) {
            resources += " /" + font->resource_name();
            append_ref(resources, font->id());
        }
        resources += " >>";
    }
    resources += " >>";
    store_.put(resources_, std::move(resources));

    std::string kids;
    for (const Page& p : pages_list_) {
        append_ref(kids, p.id);
        std::string page = "<< /Type /Page /Parent";
        append_ref(page, pages_);
        page += " /MediaBox [0 0";
        append_operand(page, p.width);
        append_operand(page, p.height);
        page += " ] /Resources";
        append_ref(page, resources_);
        page += " /Contents";
        append_ref(page, p.contents);
        // Only the page that holds the figure gets /StructParents 0, which matches key 0 in the
        // parent tree.
        if (figure_ && figure_->page == p.id) page += " /StructParents 0";
        page += " >>";
        store_.put(p.id, std::move(page));
    }
    store_.put(pages_, "<< /Type /Pages /Kids [" + kids + " ] /Count " + std::to_string(pages_list_.size()) + " >>");

    std::string catalog = "<< /Type /Catalog /Pages";
    append_ref(catalog, pages_);
    if (figure_) write_structure(catalog, *figure_);
    // When there is no metadata, info stays 0 and is passed to serialize as it is.
    ObjectId info = 0;
    if (metadata_) write_metadata(catalog, info);
    catalog += " >>";
    // The catalog id is reserved last because the catalog's entries are only known once the
    // structure tree and metadata are written.
    const ObjectId catalog_id = store_.reserve();
    store_.put(catalog_id, std::move(catalog));

    const std::string file = store_.serialize(catalog_id, info);
    return std::vector<std::uint8_t>(file.begin(), file.end());
}

}  // namespace quenlark::pdf
