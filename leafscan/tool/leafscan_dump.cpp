// leafscan-dump: prints what the backend sees in a PDF: metadata, pages, fonts, content
// operations and decoded strings.
//
//   leafscan-dump [--text] [-v] FILE.pdf
//     --text  only the decoded strings, one line each, per page
//     -v      debug log on standard error
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "leafscan.h"

namespace {

// A log sink that ignores the level and the context pointer. It writes to standard error, so -v
// leaves the dump on standard output unmixed.
void log_to_stderr(leafscan::log::Level, std::string_view target, std::string_view message, void*) {
    std::cerr << target << ": " << message << '\n';
}

// Works byte by byte and escapes quotes, backslashes and control bytes, so each string stays on
// one output line: a newline becomes \x0A. Bytes from 0x80 up pass through unchanged, which keeps
// UTF-8 text readable.
void append_quoted(std::string& out, const std::string& bytes) {
    out += '"';
    // The loop variable must be unsigned: with a signed char, 0xC3 would be negative, pass the c <
    // 0x20 test and be escaped.
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Writes one operand in PDF-like syntax and calls itself for array items, so nested arrays come
// out nested. Each accessor is dereferenced only under its matching kind.
void append_operand(std::string& out, const leafscan::Operand& op) {
    using K = leafscan::Operand::Kind;
    char buf[64];
    switch (op.kind()) {
        case K::Integer:
            out += std::to_string(*op.as_integer());
            break;
        case K::Real:
            // %g keeps six significant digits, so 0.1234567 prints as 0.123457.
            std::snprintf(buf, sizeof buf, "%g", static_cast<double>(*op.as_real()));
            out += buf;
            break;
        case K::Name:
            out += '/';
            for (unsigned char c : *op.as_name()) {
                // PDF names write special bytes as # and two hex digits: a space becomes #20. The
                // # itself becomes #23, so a literal one can't be mistaken for an escape.
                if (c <= 0x20 || c >= 0x7F || c == '#') {
                    std::snprintf(buf, sizeof buf, "#%02X", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
            }
            break;
        case K::String:
            // Shows the raw, undecoded bytes in hex: the bytes of "Hi" print as <4869>. The
            // decoded form appears on the operation's text lines.
            out += '<';
            for (unsigned char c : *op.as_string()) {
                std::snprintf(buf, sizeof buf, "%02X", c);
                out += buf;
            }
            out += '>';
            break;
        case K::Array: {
            out += '[';
            bool first = true;
            for (const auto& item : *op.as_array()) {
                if (!first) out += ' ';
                first = false;
                append_operand(out, item);
            }
            out += ']';
            break;
        }
        case K::Other:
            out += '?';
            break;
    }
}

// The strings an operation shows: Tj, ', " and the strings of a TJ array.
std::vector<const std::string*> shown_strings(const leafscan::ContentOperation& op) {
    // The pointers lead into op's own operands, so they hold only while op lives unchanged.
    // Missing or non-string operands are skipped, and other operators give an empty list.
    std::vector<const std::string*> out;
    auto str_at = [&](size_t i) {
        if (i < op.operands.size() && op.operands[i].as_string()) {
            out.push_back(op.operands[i].as_string());
        }
    };
    if (op.op == "Tj" || op.op == "'") {
        str_at(0);
    } else if (op.op == "\"") {
        // The " operator takes word spacing and character spacing before its string, hence index
        // 2.
        str_at(2);
    } else if (op.op == "TJ" && !op.operands.empty() && op.operands[0].as_array()) {
        for (const auto& item : *op.operands[0].as_array()) {
            // A TJ array mixes strings with numeric position adjustments. Only the strings are
            // collected, so [(A) 120 (B)] yields A and B as two entries.
            if (item.as_string()) out.push_back(item.as_string());
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    bool text_only = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--text") == 0) {
            text_only = true;
        } else if (std::strcmp(argv[i], "-v") == 0) {
            leafscan::log::set_sink(log_to_stderr, nullptr, leafscan::log::Level::Debug);
        } else if (!path) {
            path = argv[i];
        } else {
            // A second path clears the first and ends the loop, so the check below prints the
            // usage and returns 2.
            path = nullptr;
            break;
        }
    }
    if (!path) {
        std::cerr << "usage: leafscan-dump [--text] [-v] FILE.pdf\n";
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "leafscan-dump: cannot read " << path << '\n';
        return 1;
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    const std::string bytes = buf.str();

    auto opened = leafscan::pdf_parser_open(bytes, leafscan::PdfOptions{});
    if (!opened) {
        std::cerr << "leafscan-dump: " << opened.error().display() << '\n';
        return 1;
    }
    // A reference into opened, which therefore has to stay in scope until the dump is finished.
    const leafscan::PdfParser& parser = *opened;
    const auto& backend = parser.backend();

    std::string out;
    if (!text_only) {
        const auto meta = leafscan::read_metadata(parser);
        out += "version " + meta.pdf_version + "\n";
        out += "pages " + std::to_string(meta.page_count) + "\n";
        out += std::string("encrypted ") + (meta.encrypted ? "yes" : "no") + "\n";
        if (meta.title) {
            out += "title ";
            append_quoted(out, *meta.title);
            out += '\n';
        }
    }
    // Becomes 1 once a page's content or operations fail. The loop still goes on to the remaining
    // pages, and a font error alone leaves the status as it is.
    int status = 0;
    for (const auto& [number, ref] : backend.pages()) {
        // Page headings and error lines are printed with --text too, so the strings can be told
        // apart by page.
        out += "page " + std::to_string(number) + " object " + std::to_string(ref.number) + " " +
               std::to_string(ref.generation) + "\n";
        auto fonts = backend.page_fonts(ref);
        if (!fonts) {
            out += "  error " + fonts.error().display() + "\n";
        } else if (!text_only) {
            for (const auto& f : *fonts) {
                out += "  font ";
                // Wrapped as a name operand so that the resource name gets the same slash and #
                // escapes as names in the operations below.
                append_operand(out, leafscan::Operand::name(f.resource_name));
                out += " " + f.base_font + "\n";
            }
        }
        auto content = backend.page_content(ref);
        if (!content) {
            out += "  error " + content.error().display() + "\n";
            status = 1;
            continue;
        }
        auto ops = backend.content_operations(*content);
        if (!ops) {
            out += "  error " + ops.error().display() + "\n";
            status = 1;
            continue;
        }
        // The font resource name set by the latest Tf on this page. It starts empty on each page
        // and carries over from one operation to the next, because the show operators don't name
        // their font.
        std::string font;
        for (const auto& op : *ops) {
            // Tf takes the font name first and the size second. The name is stored before this
            // operation's strings are decoded.
            if (op.op == "Tf" && !op.operands.empty() && op.operands[0].as_name()) {
                font = *op.operands[0].as_name();
            }
            const auto strings = shown_strings(op);
            if (!text_only) {
                out += "  op " + op.op;
                for (const auto& operand : op.operands) {
                    out += ' ';
                    append_operand(out, operand);
                }
                out += '\n';
            }
            for (const std::string* s : strings) {
                out += text_only ? "" : "    text ";
                append_quoted(out, backend.decode_text(ref, font, *s));
                out += '\n';
            }
            // Flushes once more than 1 MiB has gathered, so a large document isn't held in memory
            // as text. The test runs after each complete operation, so the buffer can pass the
            // limit by one operation's output.
            if (out.size() > (1u << 20)) {
                std::fwrite(out.data(), 1, out.size(), stdout);
                out.clear();
            }
        }
    }
    // Writes what is left since the last flush, including the lines of pages that ended in an
    // error.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return status;
}
