// import_pdf: converts a chosen PDF file into a Markdown file in the open folder's root.
//
// Reads the open folder once, before the dialog, and holds no lock afterwards. The source is
// opened without blocking and accepted only as a regular file. The destination is created
// exclusively under the shared import naming, so a name taken meanwhile is skipped and no
// file is ever overwritten; nothing is written unless the whole conversion succeeded.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "app/commands/commands.h"
#include "app/commands/workspace.h"
#include "leafscan/convert.h"
#include "services/import_naming.h"
#include "services/path_util.h"
#include "services/safe_io.h"
#include "services/utf8.h"

namespace quillet::app::commands {
namespace {

// Reads a whole regular file; a FIFO or device would block or never end.
AppResult<std::string> read_regular_file(const std::string& path) {
    if (services::paths::has_nul(path)) return fail_errno(EINVAL);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail_errno(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) return fail_errno(errno);
    if (S_ISDIR(st.st_mode)) return fail_errno(EISDIR);
    if (!S_ISREG(st.st_mode)) return fail(AppError::io_text(services::kNotRegularFile));
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_errno(errno);
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

AppResult<json> import_pdf(Ctx& ctx) {
    auto folder = ctx.state.current_folder.get();
    if (!folder) return fail(AppError::no_folder_open());
    auto chosen = ctx.app.pick_file(shell::FileFilter{"PDF Document", {"pdf"}});
    if (!chosen) return json(nullptr);

    auto markdown = [&]() -> AppResult<std::string> {
        auto bytes = read_regular_file(*chosen);
        if (!bytes.ok()) return fail(std::move(bytes).error());
        auto converted = leafscan::pdf_to_markdown(bytes.value(), leafscan::import_pdf_options(),
                                                   leafscan::import_render_options());
        if (!converted.ok()) {
            return fail(AppError::message("PDF parsing failed: " + converted.error().display()));
        }
        return std::move(converted).value();
    }();
    if (!markdown.ok()) return fail(std::move(markdown).error());

    const std::string& text = markdown.value();
    auto created =
        services::create_import_file(*folder, services::markdown_file_name(*chosen),
                                     [&](int fd) { return services::write_all(fd, text); });
    if (!created.ok()) return fail(to_app_error(created.error()));
    return json(services::utf8::lossy(created.value()));
}

}  // namespace

void register_import_pdf_commands(CommandTable& table) {
    table.add<>("import_pdf", Runs::Main, {}, [](Ctx& ctx) { return import_pdf(ctx); });
}

}  // namespace quillet::app::commands
