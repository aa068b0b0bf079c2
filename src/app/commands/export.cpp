// export_html, export_pdf and export_docx: write a document the page built (HTML) or the
// DOCX package of its Markdown.
//
// The two save commands ask for the destination first (on the main thread), so a cancelled
// dialog answers null and builds nothing; building and writing run on the export lane. The
// file is replaced whole through a fsynced temporary sibling (services::replace_file), so a
// failed write leaves an existing file as it was. export_pdf, on the export lane too,
// writes the print page directly in the temporary directory, refusing anything at that name
// that is not the user's own regular file, and starts the opener without waiting for it.
// No lock is held.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/commands.h"
#include "app/commands/workspace.h"
#include "common/base64.h"
#include "common/log.h"
#include "common/spawn.h"
#include "docx_export/docx_export.h"
#include "docx_export/export_image.h"
#include "services/export/html_pictures.h"
#include "services/fs/path_guard.h"
#include "services/fs/safe_io.h"
#include "shell/asset_url.h"
#include "shell/content_type.h"

namespace quillet::app {

using docx_export::ExportImage;

namespace {

Result<ExportImage, std::string> read_export_image(const json& v) {
    auto f = record::Fields::open(v, "ExportImage", {"data", "width", "height"}, 3);
    if (!f) return make_err(f.error());
    for (std::size_t i = 0; i < 3; ++i)
        if (!f->get(i)) return make_err(f->missing(i));
    ExportImage image;
    f->read(0, true, image.data, record::read_string)
        .read(1, true, image.width, record::read_u32)
        .read(2, true, image.height, record::read_u32);
    if (f->error()) return make_err(*f->error());
    return image;
}

}  // namespace

// A list of pictures: each an object {data, width, height} (other keys ignored) or an
// array [data, width, height]; sizes are JSON integers from 0 to 4294967295.
template <>
struct ArgKind<std::vector<ExportImage>> {
    static Result<std::vector<ExportImage>, std::string> read(const json& v) {
        return record::read_list(v, read_export_image);
    }
};

namespace commands {
namespace {

constexpr const char* kTarget = "quillet::commands::import_export";
constexpr std::string_view kBodyEnd = "</body>";
constexpr std::string_view kPrintScript =
    "<script>window.onload=function(){setTimeout(function(){window.print()},400)}</script>";

AppResult<json> save_to(const std::string& path, std::string_view bytes) {
    auto written = services::replace_file(path, bytes);
    if (!written.ok()) return fail(to_app_error(written.error()));
    return json(path);
}

// TMPDIR when it names an absolute directory path, else "/tmp".
std::string temp_dir() {
    const char* env = std::getenv("TMPDIR");
    if (env && env[0] == '/') return env;
    return "/tmp";
}

// The last component of a name, so the page lands directly in the temporary directory.
std::string last_component(std::string_view name) {
    while (!name.empty() && name.back() == '/') name.remove_suffix(1);
    std::size_t slash = name.rfind('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

std::string with_print_script(std::string_view html) {
    std::string out;
    out.reserve(html.size() + 256);
    std::size_t at = 0;
    for (std::size_t hit; (hit = html.find(kBodyEnd, at)) != std::string_view::npos;
         at = hit + kBodyEnd.size()) {
        out.append(html.substr(at, hit - at));
        out.append(kPrintScript);
        out.append(kBodyEnd);
    }
    out.append(html.substr(at));
    return out;
}

// Creates or reuses `path` in a shared directory: never follows a link, never blocks on a
// FIFO, and accepts an existing entry only when it is the user's own, singly linked file.
AppResult<json> write_print_page(const std::string& path, std::string_view html) {
    if (path.find('\0') != std::string::npos) return fail_errno(EINVAL);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return fail_errno(errno);
    auto close_with = [fd](int err) {
        ::close(fd);
        return fail_errno(err);
    };
    struct stat st;
    if (::fstat(fd, &st) != 0) return close_with(errno);
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1)
        return close_with(EEXIST);
    if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, 0) != 0) return close_with(errno);
    if (int err = services::write_all(fd, html)) return close_with(err);
    if (::close(fd) != 0) return fail_errno(errno);
    return json(nullptr);
}

// Starts the opener on `path` sharing our standard streams, without waiting for it.
AppResult<json> start_opener(const std::string& path) {
    auto started = proc::spawn_detached({"xdg-open", path}, proc::Streams::Shared);
    if (!started.ok())
        return fail(AppError::message("Failed to open browser: " +
                                      AppError::io_errno(started.error()).display()));
    return json(nullptr);
}

constexpr std::uint64_t kMaxPictureBytes = 10 * 1024 * 1024;
constexpr std::uint64_t kMaxPicturesBytes = 64 * 1024 * 1024;

// The page with its local pictures as data URIs. A picture is local when its src is an asset
// URL; it is read when it is an image file inside the open folder of at most
// kMaxPictureBytes and the page's pictures stay within kMaxPicturesBytes; otherwise its alt
// text takes its place. Other sources stay as written.
std::string with_local_pictures(std::string_view html, const std::optional<std::string>& folder) {
    using services::PictureChange;
    std::map<std::string, std::string> uris;  // by path
    std::uint64_t total = 0;
    return services::rewrite_pictures(html, [&](const std::string& src) -> PictureChange {
        auto path = shell::asset_path_from_uri(src);
        if (!path) return {};
        if (auto known = uris.find(*path); known != uris.end())
            return {PictureChange::Kind::SetSrc, known->second};
        std::string_view type = shell::content_type_for(*path);
        std::optional<std::string> bytes;
        if (type.starts_with("image/") && services::guard_path(*path, folder).ok()) {
            auto read = services::read_regular_file(*path, kMaxPictureBytes);
            if (read.ok() && total + read.value().size() <= kMaxPicturesBytes)
                bytes = std::move(read).value();
        }
        if (!bytes) {
            QLOG_WARN(kTarget, "Picture left out of the export: {}", *path);
            return {PictureChange::Kind::AltText, {}};
        }
        total += bytes->size();
        std::string uri = "data:" + std::string(type) + ";base64," + base64::encode(*bytes);
        return {PictureChange::Kind::SetSrc, uris.emplace(*path, std::move(uri)).first->second};
    });
}

AppResult<TaskWork> export_html(Ctx& ctx, std::string content, const std::string& default_name) {
    auto path = ctx.app.save_file(shell::FileFilter{"HTML Files", {"html"}}, default_name);
    if (!path) return TaskWork{};
    return TaskWork(
        [path = *path, content = std::move(content), folder = ctx.state.current_folder.get()] {
            return save_to(path, with_local_pictures(content, folder));
        });
}

AppResult<json> export_pdf(const std::string& html, const std::string& default_name) {
    std::string dir = temp_dir();
    std::string path =
        dir + (dir.back() == '/' ? "" : "/") + last_component(default_name) + ".html";
    auto written = write_print_page(path, with_print_script(html));
    if (!written.ok()) return written;
    QLOG_INFO(kTarget, "Opening print page {}", path);
    return start_opener(path);
}

AppResult<TaskWork> export_docx(Ctx& ctx, std::string markdown, const std::string& default_name,
                                std::vector<ExportImage> images) {
    auto path = ctx.app.save_file(shell::FileFilter{"Word Document", {"docx"}}, default_name);
    if (!path) return TaskWork{};
    auto images_held = std::make_shared<std::vector<ExportImage>>(std::move(images));
    return TaskWork(
        [path = *path, markdown = std::move(markdown), images_held]() -> AppResult<json> {
            auto package = docx_export::markdown_to_docx(markdown, *images_held);
            if (!package.ok()) return fail(AppError::message(package.error().display()));
            return save_to(path, package.value());
        });
}

}  // namespace

void register_export_commands(CommandTable& table) {
    table.add_main_then_task<std::string, std::string>(
        "export_html", Lane::Export, {"content", "defaultName"},
        [](Ctx& ctx, std::string content, std::string name) {
            return export_html(ctx, std::move(content), name);
        });
    table.add_task<std::string, std::string>(
        "export_pdf", Lane::Export, {"htmlContent", "defaultName"},
        [](Ctx&, std::string html, std::string name) { return export_pdf(html, name); });
    table.add_main_then_task<std::string, std::string, std::vector<ExportImage>>(
        "export_docx", Lane::Export, {"markdownContent", "defaultName", "images"},
        [](Ctx& ctx, std::string markdown, std::string name, std::vector<ExportImage> images) {
            return export_docx(ctx, std::move(markdown), name, std::move(images));
        });
}

}  // namespace commands
}  // namespace quillet::app
