// libFuzzer target for the DOCX converter: the bytes go through convert_bytes as a package,
// and the same bytes through the four XML readers as a part, so that mutations reach the
// tokenizer and the walker without having to survive the ZIP layer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "converter/body_walker.h"
#include "converter/relationships.h"
#include "converter/styles.h"
#include "dovetext/convert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    dovetext::ConvertOptions options;
    options.max_input_bytes = 4u << 20;
    options.max_uncompressed_zip_bytes = 32u << 20;
    (void)dovetext::convert_bytes(bytes, "docx", options);

    if (bytes.size() > 4 && bytes.substr(0, 2) != "PK") {
        auto styles = dovetext::docx::parse_styles(bytes);
        auto numbering = dovetext::docx::parse_numbering(bytes);
        auto rels = dovetext::docx::parse_relationships(bytes);
        std::uint64_t counter = 0;
        (void)dovetext::docx::convert_document_body(bytes, styles, rels, numbering, counter);
    }
    return 0;
}
