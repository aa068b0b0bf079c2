// Test helper: a PdfBackend whose pages are lists of content operations given directly, and
// small builders for spans and operations.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "layout/layout.h"
#include "model/backend.h"

namespace leafscan::testing {

// Serves pages from memory through the PdfBackend interface, so layout code can be tested without
// a PDF. add_page gives out the references, page_content turns a reference into the page's index
// written as text, and content_operations turns that text back into the stored operations. The
// free functions shorten the writing of operands, operations and spans.
inline Operand num(double v) {
    return Operand::real(static_cast<float>(v));
}
inline Operand str(std::string s) {
    return Operand::string(std::move(s));
}
inline Operand nm(std::string s) {
    return Operand::name(std::move(s));
}
inline ContentOperation op(std::string name, std::vector<Operand> operands = {}) {
    return ContentOperation{std::move(name), std::move(operands)};
}

class FakeBackend : public PdfBackend {
  public:
    struct Page {
        std::vector<PageFont> fonts;
        std::vector<ContentOperation> ops;
        bool broken = false;  // content_operations fails
    };

    void add_page(Page page) {
        const auto n = static_cast<std::uint32_t>(m_pages.size() + 1);
        // Page numbers start at 1 and object numbers at 101: the first page is 1 -> 101 at index
        // 0, hence the 101 subtracted below. The number must be taken before the push.
        m_map[n] = ObjectRef{n + 100, 0};
        m_pages.push_back(std::move(page));
    }

    const std::map<std::uint32_t, ObjectRef>& pages() const override { return m_map; }
    Result<std::vector<PageFont>, PdfError> page_fonts(ObjectRef page) const override {
        return m_pages.at(page.number - 101).fonts;
    }
    Result<std::string, PdfError> page_content(ObjectRef page) const override {
        return std::to_string(page.number - 101);
    }
    Result<std::vector<ContentOperation>, PdfError> content_operations(
        const std::string& content) const override {
        const Page& p = m_pages.at(std::stoul(content));
        // Only this step fails for a broken page; its fonts and content can still be fetched.
        if (p.broken) return Err{PdfError::parse("bad content")};
        return p.ops;
    }
    // Strings are UTF-8 already.
    std::string decode_text(ObjectRef, const std::string&,
                            const std::string& bytes) const override {
        return bytes;
    }

  private:
    std::map<std::uint32_t, ObjectRef> m_map;
    std::vector<Page> m_pages;
};

// Width keeps its default; tests that depend on it set it afterwards.
inline TextSpan span(std::string text, float x, float y, float size = 10.0f) {
    TextSpan s;
    s.text = std::move(text);
    s.x = x;
    s.y = y;
    s.size = size;
    return s;
}

}  // namespace leafscan::testing
