/*
 * Pins the exact texts AppError shows to users and checks that an error turned into JSON is a
 * plain string holding that same text.
 */
#include "app/app_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace quillet {
namespace {

TEST(AppError, DisplayTexts) {
    // io_text, file_too_large and message pass the caller's text through unchanged, while network
    // and keychain put a prefix before it. The empty github_api case shows that the prefix keeps
    // its trailing space. In the byte escapes, the space after \x94 also ends the escape.
    const std::pair<AppError, std::string> cases[] = {
        {AppError::io_errno(ENOENT), "No such file or directory (os error 2)"},
        {AppError::io_text("custom"), "custom"},
        {AppError::no_folder_open(), "No folder is currently open"},
        {AppError::path_not_absolute(), "Path must be absolute"},
        {AppError::outside_workspace(), "Path is outside the current workspace"},
        {AppError::not_markdown(), "Only markdown files can be read"},
        {AppError::file_too_large("Too big."), "Too big."},
        {AppError::image_too_large(), "Image data is too large (max ~10MB)"},
        {AppError::github_api(""), "GitHub API error: "},
        {AppError::auth_required(), "GitHub authentication required"},
        {AppError::token_expired(), "GitHub token expired \xE2\x80\x94 please sign in again"},
        {AppError::device_flow_timeout(),
         "Device flow timed out \xE2\x80\x94 authorization was not completed"},
        {AppError::rate_limited(60), "Rate limited \xE2\x80\x94 retry after 60 seconds"},
        {AppError::network("timeout"), "Network error: timeout"},
        {AppError::keychain("locked"), "Keychain error: locked"},
        {AppError::message("Say it, exactly!"), "Say it, exactly!"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.display(), text);
}

TEST(AppError, RejectionIsAJsonString) {
    auto value = AppError::no_folder_open().to_string();
    // Stops the test here if the type is wrong, since get<std::string>() would throw on another
    // type.
    ASSERT_TRUE(value.is_string());
    EXPECT_EQ(value.get<std::string>(), "No folder is currently open");
}

}  // namespace
}  // namespace quillet
