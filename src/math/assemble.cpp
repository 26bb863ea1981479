// Joining a math list into one box: TeX's binary-operator rule and its table of inter-atom spaces.
#include <cstdlib>

#include "math/box.h"
#include "math/engine.h"

namespace quenlark_math::layout {
namespace {

// Rows: left atom class, columns: right atom class. 1 thin, 2 medium, 3 thick; negative only at level 0.
constexpr int kSpacing[8][8] = {
    {0, 1, -2, -3, 0, 0, 0, -1},       // Ord
    {1, 1, 0, -3, 0, 0, 0, -1},        // Op
    {-2, -2, 0, 0, -2, 0, 0, -2},      // Bin
    {-3, -3, 0, 0, -3, 0, 0, -3},      // Rel
    {0, 0, 0, 0, 0, 0, 0, 0},          // Open
    {0, 1, -2, -3, 0, 0, 0, -1},       // Close
    {-1, -1, 0, -1, -1, -1, -1, -1},   // Punct
    {-1, 1, -2, -3, -1, 0, -1, -1},    // Inner
};

bool makes_bin_ord_before(AtomClass c) {
    return c == AtomClass::Op || c == AtomClass::Bin || c == AtomClass::Rel || c == AtomClass::Open ||
           c == AtomClass::Punct;
}

// Works left to right in place, so a Bin already turned into Ord counts as Ord for the next one.
// In "+ + x" the first + has nothing before it and becomes Ord, and the second + then stays Bin.
// Items with no_space are skipped when finding neighbours.
void bin_to_ord(std::vector<Item>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].cls != AtomClass::Bin || items[i].no_space) continue;
        bool before_forces = true;  // no earlier atom
        for (std::size_t j = i; j-- > 0;) {
            if (items[j].no_space) continue;
            before_forces = makes_bin_ord_before(items[j].cls);
            break;
        }
        const Item* after = nullptr;
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            if (!items[j].no_space) {
                after = &items[j];
                break;
            }
        }
        if (after == nullptr || after->cls == AtomClass::Rel || after->cls == AtomClass::Close ||
            after->cls == AtomClass::Punct || before_forces) {
            items[i].cls = AtomClass::Ord;
        }
    }
}

}  // namespace

static float inter_atom_space(AtomClass left, AtomClass right, std::uint32_t level, float size) {
    // The class values index the table directly, so they must follow its row order.
    const int m = kSpacing[static_cast<int>(left)][static_cast<int>(right)];
    // Negative entries apply only at level 0. Thin, medium and thick are 3, 4 and 5 eighteenths of
    // size, which is 3, 4 and 5 at size 18.
    if (m == 0 || (m < 0 && level != 0)) return 0.0f;
    const int k = std::abs(m);
    return size * static_cast<float>(k + 2) / 18.0f;
}

Layout Engine::assemble(std::vector<Item>&& items, std::uint32_t level, float size) const {
    if (items.empty()) return Layout{};
    bin_to_ord(items);
    Hbuild h;
    float x = 0.0f;
    std::optional<AtomClass> previous;
    for (auto& item : items) {
        // An explicit space item passes on no class, so the atom after it gets no automatic space.
        if (item.no_space) {
            previous.reset();
        } else {
            if (previous) {
                const float space = inter_atom_space(*previous, item.cls, level, size);
                if (space != 0.0f) x = x + space;
            }
            previous = item.cls;
        }
        // The width is read before the layout is moved out.
        const float w = item.layout.width;
        h.append(std::move(item.layout), x);
        x = x + w;
    }
    // The total width includes the inserted spaces.
    return std::move(h).finish(x);
}

}  // namespace quenlark_math::layout
