// Test helper: writes small raw PDF files from object bodies, with a correct xref table, so
// that tests can build exactly the structure they need (broken ones included).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "parser/pdf_parser.h"

namespace leafscan::testing {

class PdfBuilder {
  public:
    // Reserves the next object number; define it later with set().
    int reserve() {
        m_bodies.emplace_back();
        return static_cast<int>(m_bodies.size());
    }
    int add(std::string body) {
        m_bodies.push_back(std::move(body));
        return static_cast<int>(m_bodies.size());
    }
    void set(int number, std::string body) { m_bodies.at(number - 1) = std::move(body); }
    // A stream object with the given extra dictionary entries.
    static std::string stream(const std::string& data, const std::string& extra = "") {
        return "<< /Length " + std::to_string(data.size()) + " " + extra + ">>\nstream\n" + data +
               "\nendstream";
    }
    int add_stream(const std::string& data, const std::string& extra = "") {
        return add(stream(data, extra));
    }

    std::string build(int root, const std::string& trailer_extra = "",
                      const std::string& header = "%PDF-1.7") const {
        std::string out = header + "\n%\xE2\xE3\xCF\xD3\n";
        std::vector<size_t> offsets;
        for (size_t i = 0; i < m_bodies.size(); ++i) {
            offsets.push_back(out.size());
            out += std::to_string(i + 1) + " 0 obj\n" + m_bodies[i] + "\nendobj\n";
        }
        const size_t xref = out.size();
        out += "xref\n0 " + std::to_string(m_bodies.size() + 1) + "\n0000000000 65535 f \n";
        char line[32];
        for (size_t off : offsets) {
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
            out += line;
        }
        out += "trailer\n<< /Size " + std::to_string(m_bodies.size() + 1) + " /Root " +
               std::to_string(root) + " 0 R " + trailer_extra + ">>\nstartxref\n" +
               std::to_string(xref) + "\n%%EOF\n";
        return out;
    }

  private:
    std::vector<std::string> m_bodies;
};

inline std::string ref(int n) {
    return std::to_string(n) + " 0 R";
}

// A one-page document: catalog 1, pages 2, page 3, content 4 (unfiltered), then the fonts in
// order (resource names F1, F2, ...). `page_extra` goes into the page dictionary.
struct OnePage {
    std::string content = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET";
    std::vector<std::string> fonts;
    std::string page_extra;
    std::string trailer_extra;

    std::string build(PdfBuilder& b) const {
        b.add("<< /Type /Catalog /Pages 2 0 R >>");
        b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        const int page = b.reserve();
        b.add_stream(content);
        std::string font_refs;
        for (size_t i = 0; i < fonts.size(); ++i) {
            const int n = b.add(fonts[i]);
            font_refs += "/F" + std::to_string(i + 1) + " " + ref(n) + " ";
        }
        b.set(page, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << " +
                        font_refs + ">> >> " + page_extra + ">>");
        return b.build(1, trailer_extra);
    }
    std::string build() const {
        PdfBuilder b;
        return build(b);
    }
};

inline PdfParser open_ok(const std::string& bytes, PdfOptions options = {}) {
    auto r = pdf_parser_open(bytes, std::move(options));
    if (!r) throw std::runtime_error("open failed: " + r.error().display());
    return std::move(r).value();
}

inline ObjectRef first_page(const PdfParser& p) {
    auto pages = p.backend().pages();
    if (pages.empty()) throw std::runtime_error("no pages");
    return pages.begin()->second;
}

// Decoded strings of every "Tj" operation of one page, joined with "|"; "error: ..." when the
// page's content cannot be read.
inline std::string page_text(const PdfParser& parser, std::uint32_t number) {
    const auto& backend = parser.backend();
    const ObjectRef page = backend.pages().at(number);
    auto content = backend.page_content(page);
    if (!content) return "error: " + content.error().display();
    auto ops = backend.content_operations(*content);
    if (!ops) return "error: " + ops.error().display();
    std::string text, font;
    for (const auto& op : *ops) {
        if (op.op == "Tf" && !op.operands.empty() && op.operands[0].as_name()) {
            font = *op.operands[0].as_name();
        }
        if (op.op == "Tj" && !op.operands.empty() && op.operands[0].as_string()) {
            if (!text.empty()) text += '|';
            text += backend.decode_text(page, font, *op.operands[0].as_string());
        }
    }
    return text;
}

}  // namespace leafscan::testing
