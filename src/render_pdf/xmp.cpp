/*
 * Builds an XMP metadata packet in which title, language and producer appear only when set, each
 * escaped for XML, inside a fixed RDF description that always ends with the PDF format.
 */
#include "render_pdf/xmp.h"

#include "text/utf8.h"
#include "text/xml_char.h"

namespace quenlark::pdf {

std::string xml_escape(std::string_view utf8) {
    std::string out;
    quenlark_text::for_each_char(utf8, [&](const quenlark_text::Utf8Char& ch) {
        switch (ch.c) {
            // The markup characters become entity references, so metadata text can neither end an
            // element nor open a new one.
            case '&': out += "&amp;"; return;
            case '<': out += "&lt;"; return;
            case '>': out += "&gt;"; return;
            case '"': out += "&quot;"; return;
            case '\'': out += "&apos;"; return;
            default: break;
        }
        // A character XML cannot hold at all is dropped, since not even a character reference may
        // stand for it.
        if (!quenlark_text::is_xml_char(ch.c)) return;
        char buf[4];
        out += quenlark_text::encode_utf8(ch.c, buf);
    });
    return out;
}

std::string xmp_packet(const Metadata& m) {
    std::string x =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n";
    // An unset title leaves no dc:title element at all, rather than an empty one.
    if (m.title)
        x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml_escape(*m.title) + "</rdf:li></rdf:Alt></dc:title>\n";
    if (m.language) x += "<dc:language><rdf:Bag><rdf:li>" + xml_escape(*m.language) + "</rdf:li></rdf:Bag></dc:language>\n";
    if (m.producer) x += "<pdf:Producer>" + xml_escape(*m.producer) + "</pdf:Producer>\n";
    x += "<dc:format>application/pdf</dc:format>\n</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n"
         "<?xpacket end=\"w\"?>";
    return x;
}

}  // namespace quenlark::pdf
