// The indirect objects of one PDF file and their serialisation with cross-reference table and trailer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quenlark::pdf {

using ObjectId = std::uint32_t;

// " N 0 R"
void append_ref(std::string& out, ObjectId id);

class ObjectStore {
public:
    // A new object number; its body is given later with put or put_stream.
    ObjectId reserve();
    // The object's body, e.g. "<< /Type /Page ... >>".
    void put(ObjectId id, std::string body);
    // A stream object: `entries` are the dictionary's entries without Length and Filter; the data is
    // Flate-compressed when `compress` is set.
    void put_stream(ObjectId id, std::string_view entries, std::string_view data, bool compress);

    // Header, the objects in number order, cross-reference table and trailer.
    std::string serialize(ObjectId catalog, ObjectId info) const;

private:
    std::vector<std::string> bodies_;  // index = object number - 1
};

}  // namespace quenlark::pdf
