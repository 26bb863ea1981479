// Bounds-checked big-endian reads over a font table. Font bytes come from the host and may be malformed:
// every read says whether it was inside the table instead of trusting the table's own lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quenlark_text {

class BeReader {
public:
    BeReader() = default;
    explicit BeReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    // True when the n bytes at offset lie inside the table (no overflow in offset + n).
    bool holds(std::size_t offset, std::size_t n) const { return offset <= bytes_.size() && n <= bytes_.size() - offset; }

    std::optional<std::uint8_t> u8(std::size_t offset) const {
        if (!holds(offset, 1)) return std::nullopt;
        return bytes_[offset];
    }
    std::optional<std::uint16_t> u16(std::size_t offset) const {
        if (!holds(offset, 2)) return std::nullopt;
        return static_cast<std::uint16_t>((bytes_[offset] << 8) | bytes_[offset + 1]);
    }
    std::optional<std::int16_t> i16(std::size_t offset) const {
        auto v = u16(offset);
        if (!v) return std::nullopt;
        return static_cast<std::int16_t>(*v);
    }
    std::optional<std::uint32_t> u32(std::size_t offset) const {
        if (!holds(offset, 4)) return std::nullopt;
        return (std::uint32_t{bytes_[offset]} << 24) | (std::uint32_t{bytes_[offset + 1]} << 16) |
               (std::uint32_t{bytes_[offset + 2]} << 8) | std::uint32_t{bytes_[offset + 3]};
    }
    // The sub-range [offset, offset + n), or an empty reader when it does not fit.
    BeReader slice(std::size_t offset, std::size_t n) const {
        if (!holds(offset, n)) return BeReader{};
        return BeReader{bytes_.subspan(offset, n)};
    }
    // From offset to the end of the table, or empty.
    BeReader tail(std::size_t offset) const {
        if (offset > bytes_.size()) return BeReader{};
        return BeReader{bytes_.subspan(offset)};
    }

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace quenlark_text
