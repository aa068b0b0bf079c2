/*
 * Saves Base64 pictures into temporary folders and checks the names, bytes and errors that come
 * back. save_image_at gets the time as an argument, which makes its file names predictable, while
 * a name from save_image is checked by its prefix. The table of failures uses inputs with more
 * than one fault to show which check answers first.
 */
#include "services/workspace/image_store.h"

#include <gtest/gtest.h>

#include "common/base64.h"
#include "services/ws_fixture.h"

namespace quillet::services {
namespace {

using testing::TempDir;

TEST(ImageStore, SavesUnderATimeNameNeverReplacing) {
    TempDir tmp;
    testing::make_dirs(tmp / "notes");
    const std::string png = "\x89PNG\r\n\x1a\nbytes";
    auto b64 = base64::encode(png);
    auto first = save_image_at(tmp.path(), tmp / "notes", b64, 1700000000123);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(*first, "image-1700000000123.png");
    // A second picture in the same millisecond gets the next free millisecond.
    auto second = save_image_at(tmp.path(), tmp / "notes", base64::encode("other"), 1700000000123);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, "image-1700000000124.png");
    EXPECT_EQ(testing::read_text(tmp / "notes/image-1700000000123.png"), png);
    // "other" is no PNG, yet it is stored as given under a .png name.
    EXPECT_EQ(testing::read_text(tmp / "notes/image-1700000000124.png"), "other");
    auto now = save_image(tmp.path(), tmp / "notes/", b64);
    ASSERT_TRUE(now.ok());
    EXPECT_EQ(now->rfind("image-", 0), 0u);
    EXPECT_TRUE(testing::exists_no_follow(tmp / "notes/" + *now));
}

TEST(ImageStore, ChecksInOrder) {
    TempDir tmp;
    std::string ok_data = base64::encode("x");
    // One character above 10 MiB (10 * 1024 * 1024 = 10,485,760). The limit applies to the Base64
    // text, not to the decoded bytes, and the case outside the workspace shares this input to show
    // that the path is checked before the size.
    std::string too_big(10'485'761, 'A');
    struct Case {
        std::optional<std::string> folder;
        std::string dir, data;
        Error error;
    } cases[] = {
        {std::nullopt, "", ok_data, Error::of(Error::Kind::NoFolderOpen)},
        {tmp.path(), "rel", ok_data, Error::of(Error::Kind::PathNotAbsolute)},
        {tmp / "sub", tmp.path(), too_big, Error::of(Error::Kind::OutsideWorkspace)},
        {tmp.path(), tmp.path(), too_big, Error::of(Error::Kind::ImageTooLarge)},
        {tmp.path(), tmp.path(), "data:image/png;base64," + ok_data,
         Error::message("Invalid symbol 58, offset 4.")},
        {tmp.path(), tmp.path(), "eA==\n", Error::message("Invalid symbol 10, offset 4.")},
        {tmp.path(), tmp.path(), "", Error::message("Image data is empty")},
        {tmp.path(), tmp / "missing", ok_data, Error::io(ENOENT)},
    };
    // Symbol numbers are character codes: 58 is the colon after "data" and 10 the newline after
    // "eA==", so neither a data URL prefix nor a trailing line break is stripped.
    for (const auto& c : cases)
        EXPECT_EQ(save_image_at(c.folder, c.dir, c.data, 1).error(), c.error) << c.dir;
    // The failed saves leave no picture and no temporary file behind.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
    // Exactly 10 MiB of text is accepted when it decodes.
    std::string exact(10'485'760, 'A');
    EXPECT_TRUE(save_image_at(tmp.path(), tmp.path(), exact, 2).ok());
}

}  // namespace
}  // namespace quillet::services
