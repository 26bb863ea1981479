/*
 * Keeps each PDF object's body by number and writes the whole file in one pass. reserve hands out
 * numbers, and put or put_stream fill them in any order. serialize emits the header, the bodies in
 * number order, the cross-reference table and the trailer, noting each object's byte offset as it
 * goes. A number reserved but never filled is written as null.
 */
#include "render_pdf/pdf_objects.h"

#include <charconv>

#include "common/errors.h"
#include "render_pdf/flate.h"
#include "render_pdf/pdf_syntax.h"

namespace quenlark::pdf {

namespace {

template <class Int>
void append_int(std::string& out, Int v) {
    // 24 characters hold any 64-bit integer in decimal, sign included.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Ten-digit zero-padded byte offset of a cross-reference entry.
void append_offset10(std::string& out, std::uint64_t v) {
    char buf[10];
    // Digits are written from the right and leading places are left as zeros; e.g. 1234 gives
    // 0000001234.
    for (int i = 9; i >= 0; --i) {
        buf[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    out.append(buf, 10);
}

// Two 64-bit FNV-1a hashes of the body text, as the file identifier's 32 hexadecimal digits.
std::string file_identifier(const std::string& text) {
    // Each byte updates both hashes. The second starts from another seed and adds 1 after each
    // multiply, so the two halves differ.
    std::uint64_t h1 = 0xcbf29ce484222325ull, h2 = 0x84222325cbf29ce4ull;
    for (const char c : text) {
        h1 = (h1 ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        h2 = (h2 ^ static_cast<unsigned char>(c)) * 0x100000001b3ull + 1;
    }
    std::string out;
    // Each hash gives four 16-bit groups, high to low, making sixteen hex digits.
    for (std::uint64_t h : {h1, h2})
        for (int s = 48; s >= 0; s -= 16) append_hex16(out, static_cast<unsigned>((h >> s) & 0xFFFF));
    return out;
}

}  // namespace

void append_ref(std::string& out, ObjectId id) {
    out.push_back(' ');
    append_int(out, id);
    out += " 0 R";
}

ObjectId ObjectStore::reserve() {
    bodies_.emplace_back();
    // Numbers start at 1: the first reserve returns 1 and occupies bodies_[0].
    return static_cast<ObjectId>(bodies_.size());
}

void ObjectStore::put(ObjectId id, std::string body) {
    // A number of 0 or one not yet reserved throws; a second put to the same number replaces the
    // body.
    if (id == 0 || id > bodies_.size()) throw quenlark::InternalError("PDF object number out of range");
    bodies_[id - 1] = std::move(body);
}

void ObjectStore::put_stream(ObjectId id, std::string_view entries, std::string_view data, bool compress) {
    std::string packed = compress ? flate_compress(data) : std::string();
    // Length is the size of what is stored, which is the compressed bytes when compressing.
    const std::string_view payload = compress ? std::string_view(packed) : data;
    std::string body = "<<";
    body += entries;
    if (compress) body += " /Filter /FlateDecode";
    body += " /Length ";
    append_int(body, payload.size());
    body += " >>\nstream\n";
    body += payload;
    body += "\nendstream";
    put(id, std::move(body));
}

std::string ObjectStore::serialize(ObjectId catalog, ObjectId info) const {
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::uint64_t> offsets;
    offsets.reserve(bodies_.size());
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
        // Each offset is taken before the N 0 obj header is written, because the cross-reference
        // entry must point at that header.
        offsets.push_back(out.size());
        append_int(out, i + 1);
        out += " 0 obj\n";
        out += bodies_[i].empty() ? std::string("null") : bodies_[i];
        out += "\nendobj\n";
    }
    // The identifier hashes the header and all bodies, so identical content gives an identical
    // file.
    const std::string id = file_identifier(out);
    const std::uint64_t xref_at = out.size();
    out += "xref\n0 ";
    append_int(out, bodies_.size() + 1);
    // Each entry is exactly 20 bytes, hence the two-character line end; entry 0 heads the free
    // list.
    out += "\n0000000000 65535 f\r\n";
    for (const std::uint64_t at : offsets) {
        append_offset10(out, at);
        out += " 00000 n\r\n";
    }
    out += "trailer\n<< /Size ";
    append_int(out, bodies_.size() + 1);
    out += " /Root";
    append_ref(out, catalog);
    // An info of 0 leaves out the Info entry.
    if (info != 0) {
        out += " /Info";
        append_ref(out, info);
    }
    out += " /ID [<" + id + "> <" + id + ">] >>\nstartxref\n";
    append_int(out, xref_at);
    out += "\n%%EOF\n";
    return out;
}

}  // namespace quenlark::pdf
