/*
 * Gathers the application's identity, main-window settings and content policy into one plain
 * value, which start-up builds on a thread of its own and then passes to the shell's builder.
 */
#include "app/context.h"

namespace quillet::app {

std::string content_security_policy() {
    // No outside origins: the interface fonts are part of the page table.
    return "default-src 'self'; "
           "img-src 'self' asset: https://asset.localhost data: https:; "
           "script-src 'self'; "
           "style-src 'self' 'unsafe-inline'; "
           "font-src 'self' data:";
}

shell::AppContext build_context() {
    shell::AppContext ctx;
    ctx.product_name = kProductName;
    ctx.version = kVersion;
    ctx.identifier = kIdentifier;
    ctx.window.label = "main";
    ctx.window.title = kProductName;
    ctx.window.width = 1200;
    ctx.window.height = 800;
    ctx.window.min_width = 800;
    ctx.window.min_height = 600;
    ctx.window.file_drops = true;
    ctx.csp = content_security_policy();
    // Only the address is kept, so the page table must outlive every context built here.
    ctx.pages = &shell::page_table();
    return ctx;
}

}  // namespace quillet::app
