// Text cleanup: each step on its own, the front-matter rule, and huge inputs.
#include <gtest/gtest.h>

#include "render/cleanup.h"

namespace leafscan {
namespace {

// Starting point for tests of a single step. A new option that is on by default has to be switched
// off here too, or it would act in those tests as well. Zero for max_newlines means no limit, as
// the four newlines kept in the next test show.
CleanupOptions none() {
    CleanupOptions o;
    o.normalize_unicode = o.normalize_bullets = o.remove_page_numbers = o.fix_ligatures = false;
    o.join_hyphenated_words = o.remove_private_use = o.remove_replacement_chars = false;
    o.reflow_paragraphs = o.join_list_markers = o.join_cjk_lines = o.collapse_spaces = false;
    o.keep_front_matter = false;
    o.max_newlines = 0;
    return o;
}

template <class F>
std::string with(F enable, const std::string& text) {
    CleanupOptions o = none();
    enable(o);
    return TextCleaner(o).clean(text);
}

TEST(Cleanup, EverythingOffOnlyTrims) {
    EXPECT_EQ(TextCleaner(none()).clean("  a\n\n\n\nb\u00A0\n"), "a\n\n\n\nb");
    EXPECT_EQ(TextCleaner(CleanupOptions{}).clean(""), "");
}

TEST(Cleanup, Unicode) {
    // e + combining acute composes; the ligature is a compatibility character and stays.
    EXPECT_EQ(with([](auto& o) { o.normalize_unicode = true; }, "e\u0301 \uFB01"), "\u00E9 \uFB01");
    // Both U+FB05 and U+FB06 become st, so the result ends in stst.
    EXPECT_EQ(
        with([](auto& o) { o.fix_ligatures = true; }, "\uFB00\uFB01\uFB02\uFB03\uFB04\uFB05\uFB06"),
        "fffiflffifflstst");
    // Ten shapes turn into the bullet U+2022; the last one, U+25B8, is not among them and stays.
    EXPECT_EQ(with([](auto& o) { o.normalize_bullets = true; },
                   "\u25CF\u25CB\u25A0\u25A1\u25C6\u25C7\u25AA\u25AB\u25BA\u25BB\u25B8"),
              "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u25B8");
    EXPECT_EQ(
        with([](auto& o) { o.remove_private_use = true; }, "a\uE000b\U000F0000c\U0010FFFDd\uF8FF"),
        "abcd");
    EXPECT_EQ(with([](auto& o) { o.remove_replacement_chars = true; }, "a\uFFFDb"), "ab");
    // Invalid bytes never reach the patterns.
    EXPECT_EQ(with([](auto& o) { o.remove_replacement_chars = true; },
                   "a\xFF"
                   "b"),
              "ab");
}

TEST(Cleanup, PageNumbers) {
    const auto run = [](const std::string& t) {
        return with([](auto& o) { o.remove_page_numbers = true; }, t);
    };
    // The blank line around the number goes with it, so one paragraph break is left and not two.
    EXPECT_EQ(run("Para one.\n\n12\n\nPara two."), "Para one.\n\nPara two.");
    EXPECT_EQ(run("Page 12\nx"), "Page 12\nx");
    EXPECT_EQ(run("a\n\u2013 7 \u2014\nb"), "a\n\nb");  // the line goes, its newline stays
    EXPECT_EQ(run("a\n\u0663\u0664\nb"), "a\n\nb");     // Arabic-Indic digits are digits
    EXPECT_EQ(run("in 2023.\nThe"), "in 2023.\nThe");
}

TEST(Cleanup, HyphenatedWords) {
    const auto run = [](const std::string& t) {
        return with([](auto& o) { o.join_hyphenated_words = true; }, t);
    };
    EXPECT_EQ(run("co-\noperate"), "cooperate");
    EXPECT_EQ(run("co- \n  operate"), "cooperate");
    EXPECT_EQ(run("well-known"), "well-known");
    // Suspended hyphens inside a line stay.
    EXPECT_EQ(run("pre- and post-war, long- and short-term"),
              "pre- and post-war, long- and short-term");
    EXPECT_EQ(run("first- or second-hand"), "first- or second-hand");
    // A capital after the break keeps the hyphen and the newline, since the two parts may form a
    // real compound.
    EXPECT_EQ(run("PDF-\nDatei"), "PDF-\nDatei");
    EXPECT_EQ(run("a-\n\nb"), "a-\n\nb");  // a paragraph break is not a line end
}

TEST(Cleanup, ListMarkers) {
    const auto run = [](const std::string& t) {
        return with([](auto& o) { o.join_list_markers = true; }, t);
    };
    EXPECT_EQ(run("\u2022\nItem"), "\u2022 Item");
    EXPECT_EQ(run("-\nItem"), "- Item");
    EXPECT_EQ(run("a\n  -\n\nItem"), "a\n  - Item");
    // A hyphen that ends a paragraph is no bullet: nothing is joined onto what follows.
    EXPECT_EQ(run("per-\n\nceptual"), "per-\n\nceptual");
    EXPECT_EQ(run("the end of a para-\n\n| a | b |"), "the end of a para-\n\n| a | b |");
    EXPECT_EQ(run("\u2022\n\n  Item"), "\u2022 Item");
    // A numbered marker takes in one newline and adds no space, while a bullet takes in the blank
    // line too and adds one. So a number followed by a blank line keeps a newline.
    EXPECT_EQ(run("1.\nItem"), "1.Item");
    EXPECT_EQ(run("x\n12)\nItem"), "x\n12)Item");
    EXPECT_EQ(run("1.\n\nItem"), "1.\nItem");
    // The number does not start its line, so it ends a sentence and is no marker.
    EXPECT_EQ(run("costs 100.\nNext"), "costs 100.\nNext");
    EXPECT_EQ(run("in 2023.\nThe"), "in 2023.\nThe");
    EXPECT_EQ(run("(3)\nItem"), "(3)Item");
    EXPECT_EQ(run("\uAC00.\nItem"), "\uAC00.Item");
    EXPECT_EQ(run("\u2776\nItem"), "\u2776 Item");
}

TEST(Cleanup, CjkLines) {
    const auto run = [](const std::string& t) {
        return with([](auto& o) { o.join_cjk_lines = true; }, t);
    };
    EXPECT_EQ(run("\uD55C\uAD6D\n\uC5B4"), "\uD55C\uAD6D\uC5B4");
    // A join uses up the characters on both sides of the newline, so the next match starts after
    // the second one. With five single-character lines, the first and third newlines go and the
    // second and fourth stay.
    EXPECT_EQ(run("\u6F22\n\u5B57\n\u6F22\n\u5B57\n\u6F22"), "\u6F22\u5B57\n\u6F22\u5B57\n\u6F22");
    EXPECT_EQ(run("\u6F22\u3002\n\u5B57"), "\u6F22\u3002\n\u5B57");
    EXPECT_EQ(run("a\n\n\n\nb\n\nc"), "a\n\nb\n\nc");
}

TEST(Cleanup, Reflow) {
    const auto run = [](const std::string& t) {
        return with([](auto& o) { o.reflow_paragraphs = true; }, t);
    };
    // A line that ends in a full stop is not joined to the next. A heading gets an extra newline
    // in front, which makes three here; the limit of 2 further down takes it back.
    EXPECT_EQ(run("one\ntwo.\nthree\n\n# Head"), "one two.\nthree\n\n\n# Head");
    EXPECT_EQ(run("text\n- item\n1. first\n| a |"), "text \n- item \n1. first \n| a |");
    // Seven hashes are no heading, and 12.x and *z lack the space after the marker, so these lines
    // are joined. An ideographic space or a tab counts as that space.
    EXPECT_EQ(run("a\n####### b\n#\u3000c\n12.x\n12.\ty\n*z"),
              "a ####### b \n#\u3000c 12.x \n12.\ty *z");
    CleanupOptions o = none();
    o.reflow_paragraphs = true;
    o.max_newlines = 2;
    EXPECT_EQ(TextCleaner(o).clean("one\ntwo.\nthree\n\n# Head"), "one two.\nthree\n\n# Head");
}

TEST(Cleanup, SpacesAndNewlineLimit) {
    // Three spaces shrink to two, not one, and tabs are left alone.
    EXPECT_EQ(with([](auto& o) { o.collapse_spaces = true; }, "a   b  c\t\t\td"), "a  b  c\t\t\td");
    EXPECT_EQ(with([](auto& o) { o.max_newlines = 1; }, "a\n\nb\n\n\nc"), "a\nb\nc");
    EXPECT_EQ(with([](auto& o) { o.max_newlines = 2; }, "a\n\nb\n\n\n\nc"), "a\n\nb\n\nc");
}

TEST(Cleanup, FrontMatter) {
    TextCleaner cleaner(CleanupOptions{});
    EXPECT_EQ(clean_document(cleaner, "---\ntitle: x\n---\nBody"), "---\ntitle: x\n---\n\nBody");
    // No closing line after the first four bytes: cleaned as a whole.
    EXPECT_EQ(clean_document(cleaner, "---\n---\n"), "--- ---");
    CleanupOptions off;
    off.keep_front_matter = false;
    EXPECT_NE(clean_document(TextCleaner(off), "---\ntitle: x\n---\nBody"),
              "---\ntitle: x\n---\n\nBody");
}

TEST(Cleanup, FencedCodeStaysAsItIs) {
    // Inside the fence, double spaces, a hyphen at a line end, a run of newlines and a lone number
    // all survive, though the steps would change each of them outside.
    TextCleaner cleaner(CleanupOptions{});
    const std::pair<std::string, std::string> cases[] = {
        {"Some\ntext.\n\n```\nx <- c(1,   2)\n  y-\nz\n\n\n\n1\n```\n\nMore\ntext\n",
         "Some text.\n\n```\nx <- c(1,   2)\n  y-\nz\n\n\n\n1\n```\n\nMore text"},
        {"```\na  b\n```", "```\na  b\n```"},
        // An unclosed fence is text like any other.
        {"```\na\nb", "``` a b"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(clean_document(cleaner, in), out) << in;
}

TEST(Cleanup, DefaultsOnRenderedText) {
    TextCleaner cleaner(CleanupOptions{});
    // Several steps meet here: the lone 3 goes as a page number, para- and graph are joined, and
    // reflow leaves a space before the newline between table rows.
    EXPECT_EQ(cleaner.clean("# Title\n\nFirst line of a\nwell-known para-\ngraph.\n\n3\n\n"
                            "| A | B |\n| --- | --- |\n| C | D |\n\n"),
              "# Title\n\nFirst line of a well-known paragraph.\n\n| A | B | \n| --- | --- | \n"
              "| C | D |");
}

TEST(Cleanup, HugeInputsStayLinear) {
    // 200,000 newlines, digits between them, and long runs that defeat backtracking engines.
    std::string newlines(200000, '\n');
    std::string numbered;
    for (int i = 0; i < 20000; ++i) numbered += "\n\n" + std::to_string(i) + " \n";
    std::string hyphens;
    for (int i = 0; i < 50000; ++i) hyphens += "a-  \t ";
    std::string cjk;
    for (int i = 0; i < 50000; ++i) cjk += "\u6F22\n";
    TextCleaner cleaner(CleanupOptions{});
    // No time is measured; a step with quadratic cost would show as a test that takes far too
    // long. The size check holds because the default steps add nothing to these inputs on balance.
    for (const std::string* t : {&newlines, &numbered, &hyphens, &cjk}) {
        std::string out = cleaner.clean(*t);
        EXPECT_LE(out.size(), t->size());
    }
}

}  // namespace
}  // namespace leafscan
