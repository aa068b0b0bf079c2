// import_pdf: converts a chosen PDF file into a Markdown file in the open folder's root.
//
// The dialog runs on the main thread after the open folder is read once; reading,
// converting and writing run on the import lane, holding no lock. The source is opened
// without blocking and accepted only as a regular file. The note is written whole under the
// shared import naming (services/import/import_writer), never over an existing file; nothing is
// written unless the whole conversion succeeded. Quitting cancels the conversion.
#include <cstdint>
#include <limits>
#include <string>

#include "app/commands/commands.h"
#include "app/commands/import_common.h"
#include "app/commands/workspace.h"
#include "leafscan/convert.h"
#include "services/fs/safe_io.h"
#include "services/import/import_naming.h"
#include "services/import/import_writer.h"

namespace quillet::app::commands {
namespace {

// The PDF path sets no size limit of its own.
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max() / 2;

AppResult<json> convert_pdf(const std::string& folder, const std::string& chosen,
                            const services::CancelCheck& cancelled) {
    auto bytes = services::read_regular_file(chosen, kNoLimit);
    if (!bytes.ok()) return fail(to_app_error(bytes.error()));
    leafscan::PdfOptions options = leafscan::import_pdf_options();
    options.cancelled = cancelled;
    auto converted = leafscan::pdf_to_markdown(bytes.value(), std::move(options),
                                               leafscan::import_render_options());
    if (!converted.ok() && converted.error().kind() == leafscan::PdfError::Kind::Cancelled)
        return fail(AppError::message(services::kImportCancelled));
    if (!converted.ok())
        return fail(AppError::message("PDF parsing failed: " + converted.error().display()));
    const std::string& text = converted.value();
    auto created =
        services::write_import(folder, services::markdown_file_name(chosen), text, {}, cancelled);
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
