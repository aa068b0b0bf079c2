// import_markdown and import_docx: bring a chosen file into the open folder as Markdown.
//
// Both read the open folder once, before the dialog, and hold no lock afterwards. Sources
// are opened without blocking and accepted only when they are regular files; the DOCX size
// is checked on the open descriptor before anything is read. The destination is always a
// new file in the folder's root (services/import_naming), never an existing one; the pictures
// of the document are written into a new folder beside it (services/import_pictures).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "app/commands/commands.h"
#include "app/commands/workspace.h"
#include "dovetext/convert.h"
#include "services/import_naming.h"
#include "services/import_pictures.h"
#include "services/path_guard.h"
#include "services/path_util.h"
#include "services/safe_io.h"
#include "services/utf8.h"

namespace quillet::app::commands {
namespace {

constexpr std::uint64_t kMaxDocxBytes = 104'857'600;    // 100 MiB
constexpr std::uint64_t kMaxPictureBytes = 52'428'800;  // 50 MiB of pictures per import

class Fd {
  public:
    Fd() = default;
    ~Fd() { reset(-1); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

  private:
    int m_fd = -1;
};

// Opens a source without blocking (a FIFO would hang the main thread) and checks that it
// is a regular file; answers its size.
AppResult<std::uint64_t> open_regular(const std::string& path, Fd& fd) {
    if (services::paths::has_nul(path)) return fail_errno(EINVAL);
    fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return fail_errno(errno);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return fail_errno(errno);
    if (S_ISDIR(st.st_mode)) return fail_errno(EISDIR);
    if (!S_ISREG(st.st_mode)) return fail(AppError::io_text(services::kNotRegularFile));
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::string> open_folder(Ctx& ctx) {
    return ctx.state.current_folder.get();
}

// Reads at most `cap` bytes (a file that grew past its fstat size stops there).
AppResult<std::string> read_capped(int fd, std::uint64_t size, std::uint64_t cap) {
    std::string out;
    out.resize(static_cast<std::size_t>(std::min(size, cap)));
    std::size_t have = 0;
    for (;;) {
        if (have == out.size()) {
            if (have >= cap) break;
            out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(cap, have + 65536)));
        }
        ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_errno(errno);
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    out.resize(have);
    return out;
}

int copy_all(int from, int to) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(from, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        if (int err = services::write_all(to, std::string_view(buf, static_cast<std::size_t>(n))))
            return err;
    }
}

AppResult<json> import_markdown(Ctx& ctx) {
    auto folder = open_folder(ctx);
    if (!folder) return fail(AppError::no_folder_open());
    auto chosen = ctx.app.pick_file(
        shell::FileFilter{"Markdown", {"md", "markdown", "mdown", "mkd", "mdx", "txt"}});
    if (!chosen) return json(nullptr);
    if (!chosen->empty() && chosen->front() == '/' && services::is_inside_root(*chosen, *folder))
        return json(*chosen);

    Fd source;
    auto size = open_regular(*chosen, source);
    if (!size.ok()) return fail(size.error());
    if (size.value() > kMaxDocxBytes) {
        auto created =
            services::create_import_file(*folder, services::markdown_copy_name(*chosen),
                                         [&](int fd) { return copy_all(source.get(), fd); });
        if (!created.ok()) return fail(to_app_error(created.error()));
        return json(services::utf8::lossy(created.value()));
    }
    // The local pictures the text refers to come along beside the copy.
    auto text = read_capped(source.get(), size.value(), kMaxDocxBytes);
    if (!text.ok()) return fail(text.error());
    auto pictures = services::local_pictures(*chosen, text.value(), kMaxPictureBytes);
    auto created = services::create_import_file(
        *folder, services::markdown_copy_name(*chosen), [&](int fd, const std::string& path) {
            return services::write_imported_markdown(fd, path, text.value(), pictures);
        });
    if (!created.ok()) return fail(to_app_error(created.error()));
    return json(services::utf8::lossy(created.value()));
}

AppResult<json> import_docx(Ctx& ctx) {
    auto folder = open_folder(ctx);
    if (!folder) return fail(AppError::no_folder_open());
    auto chosen = ctx.app.pick_file(shell::FileFilter{"Word Document", {"docx"}});
    if (!chosen) return json(nullptr);

    Fd source;
    auto size = open_regular(*chosen, source);
    if (!size.ok()) return fail(size.error());
    dovetext::ConvertOptions options;
    options.image_describer = nullptr;
    options.max_total_image_bytes = kMaxPictureBytes;
    options.max_input_bytes = kMaxDocxBytes;
    options.max_uncompressed_zip_bytes = 524'288'000;
    options.extract_images = true;  // the pictures are written beside the Markdown
    options.strict = false;
    if (size.value() > options.max_input_bytes) {
        auto too_large =
            dovetext::ConvertError::input_too_large(size.value(), options.max_input_bytes);
        return fail(AppError::message("DOCX conversion failed: " + too_large.display()));
    }
    auto bytes = read_capped(source.get(), size.value(), options.max_input_bytes + 1);
    if (!bytes.ok()) return fail(bytes.error());

    auto converted = dovetext::convert_bytes(bytes.value(), "docx", options);
    if (!converted.ok())
        return fail(AppError::message("DOCX conversion failed: " + converted.error().display()));
    const std::string& markdown = converted.value().markdown;
    std::vector<services::ImportPicture> pictures;
    for (auto& image : converted.value().images)
        pictures.push_back({std::move(image.name), std::move(image.bytes)});
    auto created = services::create_import_file(
        *folder, services::markdown_file_name(*chosen), [&](int fd, const std::string& path) {
            return services::write_imported_markdown(fd, path, markdown, pictures);
        });
    if (!created.ok()) return fail(to_app_error(created.error()));
    return json(services::utf8::lossy(created.value()));
}

}  // namespace

void register_import_commands(CommandTable& table) {
    table.add<>("import_markdown", Runs::Main, {}, [](Ctx& ctx) { return import_markdown(ctx); });
    table.add<>("import_docx", Runs::Main, {}, [](Ctx& ctx) { return import_docx(ctx); });
}

}  // namespace quillet::app::commands
