// import_pdf: converts a chosen PDF file into a Markdown file in the open folder's root.
//
// The dialog runs on the main thread after the open folder is read once; reading,
// converting and writing run on the import lane, holding no lock. The source is opened
// without blocking and accepted only as a regular file. The destination is created
// exclusively under the shared import naming, so a name taken meanwhile is skipped and no
// file is ever overwritten; nothing is written unless the whole conversion succeeded.
#include <cstdint>
#include <limits>
#include <string>

#include "app/commands/commands.h"
#include "app/commands/import_common.h"
#include "app/commands/workspace.h"
#include "leafscan/convert.h"
#include "services/import_naming.h"
#include "services/safe_io.h"

namespace quillet::app::commands {
namespace {

// The PDF path sets no size limit of its own.
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max() / 2;

AppResult<json> convert_pdf(const std::string& folder, const std::string& chosen) {
    auto bytes = services::read_regular_file(chosen, kNoLimit);
    if (!bytes.ok()) return fail(to_app_error(bytes.error()));
    auto converted = leafscan::pdf_to_markdown(bytes.value(), leafscan::import_pdf_options(),
                                               leafscan::import_render_options());
    if (!converted.ok())
        return fail(AppError::message("PDF parsing failed: " + converted.error().display()));
    const std::string& text = converted.value();
    auto created =
        services::create_import_file(folder, services::markdown_file_name(chosen),
                                     [&](int fd) { return services::write_all(fd, text); });
    if (!created.ok()) return fail(to_app_error(created.error()));
    return import_answer(created.value(), std::nullopt);
}

}  // namespace

void register_import_pdf_commands(CommandTable& table) {
    table.add_main_then_task<>("import_pdf", Lane::Import, {}, [](Ctx& ctx) {
        return choose_import(ctx, shell::FileFilter{"PDF Document", {"pdf"}}, convert_pdf);
    });
}

}  // namespace quillet::app::commands
