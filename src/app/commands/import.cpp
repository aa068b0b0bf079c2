// import_markdown and import_docx: bring a chosen file into the open folder as Markdown.
//
// The dialog runs on the main thread after the open folder is read once; the reading,
// converting and writing run on the import lane, holding no lock. Sources are opened
// without blocking and accepted only when they are regular files. The destination is
// always a new file in the folder's root (services/import/import_naming), never an existing one;
// the pictures of the document go into a new folder beside it. The note and its pictures
// are written whole or not at all (services/import/import_writer); quitting cancels the import.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "app/commands/commands.h"
#include "app/commands/import_common.h"
#include "app/commands/workspace.h"
#include "dovetext/convert.h"
#include "leaf/utf8.h"
#include "services/fs/path_guard.h"
#include "services/fs/path_util.h"
#include "services/fs/safe_io.h"
#include "services/import/import_naming.h"
#include "services/import/import_pictures.h"
#include "services/import/import_writer.h"

namespace quillet::app::commands {
namespace {

constexpr std::uint64_t kMaxDocxBytes = 104'857'600;    // 100 MiB
constexpr std::uint64_t kMaxPictureBytes = 52'428'800;  // 50 MiB of pictures per import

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

AppResult<json> copy_markdown(const std::string& folder, const std::string& chosen,
                              const services::CancelCheck& cancelled) {
    // The local pictures the text refers to come along beside the copy; a text too large to
    // hold is copied as it is.
    auto text = services::read_regular_file(chosen, kMaxDocxBytes);
    if (text.ok()) {
        auto pictures = services::local_pictures(chosen, text.value(), kMaxPictureBytes);
        auto created = services::write_import(folder, services::markdown_copy_name(chosen),
                                              text.value(), pictures, cancelled);
        if (!created.ok()) return fail(to_app_error(created.error()));
        return json(leaf::utf8::lossy(created.value()));
    }
    if (text.error().kind != services::Error::Kind::FileTooLarge)
        return fail(to_app_error(text.error()));
    std::uint64_t size = 0;
    auto opened = services::open_regular_file(chosen, size);
    if (!opened.ok()) return fail(to_app_error(opened.error()));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } source{opened.value()};
    auto created = services::write_import_stream(
        folder, services::markdown_copy_name(chosen),
        [&](int fd) { return copy_all(source.fd, fd); }, cancelled);
    if (!created.ok()) return fail(to_app_error(created.error()));
    return json(leaf::utf8::lossy(created.value()));
}

AppResult<json> convert_docx(const std::string& folder, const std::string& chosen,
                             const services::CancelCheck& cancelled) {
    dovetext::ConvertOptions options;
    options.max_total_image_bytes = kMaxPictureBytes;
    options.max_input_bytes = kMaxDocxBytes;
    options.max_uncompressed_zip_bytes = 524'288'000;
    options.extract_images = true;  // the pictures are written beside the Markdown
    options.strict = false;
    options.cancelled = cancelled;
    std::uint64_t size = 0;
    auto bytes = services::read_regular_file(chosen, options.max_input_bytes);
    if (!bytes.ok() && bytes.error().kind == services::Error::Kind::FileTooLarge) {
        std::uint64_t now = 0;
        if (auto again = services::open_regular_file(chosen, now); again.ok()) {
            ::close(again.value());
            size = now;
        }
        auto too_large = dovetext::ConvertError::input_too_large(size, options.max_input_bytes);
        return fail(AppError::message("DOCX conversion failed: " + too_large.display()));
    }
    if (!bytes.ok()) return fail(to_app_error(bytes.error()));

    auto converted = dovetext::convert_bytes(bytes.value(), "docx", options);
    if (!converted.ok() && converted.error().kind() == dovetext::ConvertError::Kind::Cancelled)
        return fail(AppError::message(services::kImportCancelled));
    if (!converted.ok())
        return fail(AppError::message("DOCX conversion failed: " + converted.error().display()));
    const std::string& markdown = converted.value().markdown;
    std::vector<services::ImportPicture> pictures;
    for (auto& image : converted.value().images)
        pictures.push_back({std::move(image.name), std::move(image.bytes)});
    auto created = services::write_import(folder, services::markdown_file_name(chosen), markdown,
                                          pictures, cancelled);
    if (!created.ok()) return fail(to_app_error(created.error()));
    std::optional<std::string> cut_short;
    for (const auto& w : converted.value().warnings)
        if (w.code == dovetext::WarningCode::MalformedXml) cut_short = kCutShortWarning;
    return import_answer(created.value(), cut_short);
}

AppResult<json> import_markdown_work(const std::string& folder, const std::string& chosen,
                                     const services::CancelCheck& cancelled) {
    // A file already inside the folder is not copied.
    if (!chosen.empty() && chosen.front() == '/' && services::is_inside_root(chosen, folder))
        return json(chosen);
    return copy_markdown(folder, chosen, cancelled);
}

}  // namespace

void register_import_commands(CommandTable& table) {
    table.add_main_then_task<>("import_markdown", Lane::Import, {}, [](Ctx& ctx) {
        return choose_import(
            ctx, shell::FileFilter{"Markdown", {"md", "markdown", "mdown", "mkd", "mdx", "txt"}},
            import_markdown_work);
    });
    table.add_main_then_task<>("import_docx", Lane::Import, {}, [](Ctx& ctx) {
        return choose_import(ctx, shell::FileFilter{"Word Document", {"docx"}}, convert_docx);
    });
}

}  // namespace quillet::app::commands
