// TextCleaner: the fixed sequence of text rewrites run on rendered Markdown before it is
// written (NFC, ligatures, bullets, private-use and U+FFFD removal, page numbers, hyphenated
// words, list markers, CJK lines, paragraph reflow, spaces, newline limit, trim). Each step
// is switched by one field of CleanupOptions.
//
// Linear time: the patterns run on RE2. Input is UTF-8; invalid bytes become U+FFFD in the
// Unicode step. Cannot fail; no exception leaves. Immutable after construction, so one
// cleaner may be shared between threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "leafscan/options.h"

namespace leafscan {

class TextCleaner {
  public:
    explicit TextCleaner(CleanupOptions options);
    ~TextCleaner();
    TextCleaner(TextCleaner&&) noexcept;
    TextCleaner& operator=(TextCleaner&&) noexcept;

    // The enabled steps in order, then the result trimmed of white space at both ends.
    std::string clean(std::string text) const;

    const CleanupOptions& options() const { return m_options; }

  private:
    struct Patterns;
    CleanupOptions m_options;
    std::unique_ptr<Patterns> m_patterns;
};

// Keeps a leading front-matter block ("---\n" ... "\n---\n") out of the cleanup when the
// options say so; otherwise cleaner.clean(text).
std::string clean_document(const TextCleaner& cleaner, std::string text);

}  // namespace leafscan
