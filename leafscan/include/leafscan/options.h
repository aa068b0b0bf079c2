// Options of the PDF converter: what to open and parse (PdfOptions, PageSelection) and how to
// render and clean the Markdown (RenderOptions, CleanupOptions). Plain data; the defaults are
// the values the PDF import uses.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace leafscan {

// Which page numbers (counted from 1) are wanted: All, a Range (both ends included) or a
// List (any order, duplicates allowed).
class PageSelection {
  public:
    enum class Kind { All, Range, List };

    PageSelection() = default;
    static PageSelection all() { return PageSelection(); }
    static PageSelection range(std::uint32_t first, std::uint32_t last) {
        PageSelection s;
        s.m_kind = Kind::Range;
        s.m_first = first;
        s.m_last = last;
        return s;
    }
    static PageSelection list(std::vector<std::uint32_t> pages) {
        PageSelection s;
        s.m_kind = Kind::List;
        s.m_pages = std::move(pages);
        return s;
    }

    Kind kind() const { return m_kind; }
    std::uint32_t first() const { return m_first; }                      // Range only
    std::uint32_t last() const { return m_last; }                        // Range only
    const std::vector<std::uint32_t>& pages() const { return m_pages; }  // List only

    bool operator==(const PageSelection&) const = default;

  private:
    Kind m_kind = Kind::All;
    std::uint32_t m_first = 0;
    std::uint32_t m_last = 0;
    std::vector<std::uint32_t> m_pages;
};

// All: true. Range: first <= n <= last. List: the list holds n.
bool page_selection_contains(const PageSelection& selection, std::uint32_t page_number);

struct PdfOptions {
    std::optional<std::string> password;  // read by pdf_parser_open only
    PageSelection pages = PageSelection::all();
    bool skip_failed_pages = false;
    bool extract_images = true;
    std::uint8_t extraction_mode = 0;  // 2: plain-text fallback only, no image pass
    // Asked before each page: true ends the parse with PdfError Cancelled.
    std::function<bool()> cancelled;
};

// One switch per cleanup step, in step order, and the newline limit.
struct CleanupOptions {
    bool normalize_unicode = true;
    bool normalize_bullets = true;
    bool remove_page_numbers = true;
    bool fix_ligatures = true;
    bool join_hyphenated_words = true;
    bool remove_private_use = false;
    bool remove_replacement_chars = true;
    bool reflow_paragraphs = true;
    bool join_list_markers = true;
    bool join_cjk_lines = true;
    bool collapse_spaces = true;
    bool keep_front_matter = true;
    std::uint8_t max_newlines = 2;  // 0 = no limit
};

struct RenderOptions {
    std::string image_prefix;
    PageSelection pages = PageSelection::all();
    std::optional<CleanupOptions> cleanup = CleanupOptions{};  // absent: text only trimmed
    char32_t bullet = U'-';
    bool hard_line_breaks = false;
    bool escape_markdown = true;
    bool html_tables = false;
    std::uint8_t max_heading_level = 6;
};

}  // namespace leafscan
