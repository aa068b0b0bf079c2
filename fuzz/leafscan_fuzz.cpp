// libFuzzer target for leafscan: the first byte picks the parser, the rest is its input.
//   0: a whole PDF through opening, the backend, metadata, outline and images, then the
//      whole conversion (layout, tables, rendering, cleanup)
//   1: the converter's own ToUnicode CMap reading and decoding
//   2: the reader-side ToUnicode CMap reading and decoding
//   3: content-stream tokenizing
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "leafscan.h"
#include "parser/content_tokenizer.h"
#include "parser/reader_cmap.h"

namespace {

void run_pdf(std::string_view bytes) {
    auto opened = leafscan::pdf_parser_open(bytes, leafscan::PdfOptions{});
    if (!opened) return;
    const leafscan::PdfParser& parser = *opened;
    const auto& backend = parser.backend();
    (void)leafscan::read_metadata(parser);
    int pages = 0;
    for (const auto& [number, page] : backend.pages()) {
        if (++pages > 8) break;
        (void)backend.page_entry(page, "MediaBox");
        (void)backend.page_fonts(page);
        auto content = backend.page_content(page);
        if (!content) continue;
        auto ops = backend.content_operations(*content);
        if (!ops) continue;
        std::string font;
        int shown = 0;
        for (const auto& op : *ops) {
            if (op.op == "Tf" && !op.operands.empty() && op.operands[0].as_name()) {
                font = *op.operands[0].as_name();
            }
            if ((op.op == "Tj" || op.op == "'") && !op.operands.empty() &&
                op.operands[0].as_string() && ++shown < 256) {
                (void)backend.decode_text(page, font, *op.operands[0].as_string());
            }
        }
    }
    (void)leafscan::read_outline(parser);
    (void)leafscan::extract_images(parser);
    (void)leafscan::pdf_to_markdown(bytes, leafscan::import_pdf_options(),
                                    leafscan::import_render_options());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0:
            run_pdf(input);
            break;
        case 1: {
            const auto map = leafscan::ToUnicodeMap::parse(input);
            (void)map.decode(input.substr(0, 64));
            break;
        }
        case 2:
            if (auto map = leafscan::detail::ReaderCMap::parse(input)) {
                (void)map->decode(input.substr(0, 64));
            }
            break;
        default:
            (void)leafscan::detail::tokenize_content(input);
            break;
    }
    return 0;
}
