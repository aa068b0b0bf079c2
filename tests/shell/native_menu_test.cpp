// Accelerator texts as the menu table writes them.
#include "shell/native_menu.h"

#include <gtest/gtest.h>

namespace {

TEST(Accelerator, ParsesTheMenuTexts) {
    const auto C = GDK_CONTROL_MASK;
    const auto S = GDK_SHIFT_MASK;
    // Letter keys are expected as lower-case key values even when Shift is held:
    // "CmdOrCtrl+Shift+L" gives GDK_KEY_l, with Shift only in the mask. In "Ctrl++" the first plus
    // separates and the second is the key.
    struct Case {
        const char* text;
        guint key;
        unsigned mods;
    } cases[] = {
        {"CmdOrCtrl+O", GDK_KEY_o, C},
        {"CmdOrCtrl+Shift+L", GDK_KEY_l, C | S},
        {"CmdOrCtrl+Shift+Enter", GDK_KEY_Return, C | S},
        {"CmdOrCtrl+2", GDK_KEY_2, C},
        {"CmdOrCtrl+=", GDK_KEY_equal, C},
        {"CmdOrCtrl+-", GDK_KEY_minus, C},
        {"CmdOrCtrl+0", GDK_KEY_0, C},
        {"CmdOrCtrl+,", GDK_KEY_comma, C},
        {"CmdOrCtrl+/", GDK_KEY_slash, C},
        {"Ctrl++", GDK_KEY_plus, C},
        {"ctrl+alt+f4", GDK_KEY_F4, C | GDK_MOD1_MASK},
        {"Super+Space", GDK_KEY_space, GDK_SUPER_MASK},
        {"F11", GDK_KEY_F11, 0},
    };
    for (const auto& c : cases) {
        guint key = 0;
        // Both outputs start at zero, so a match with a nonzero expectation must come from the
        // parser.
        GdkModifierType mods{};
        ASSERT_TRUE(quillet::shell::parse_accelerator(c.text, &key, &mods)) << c.text;
        EXPECT_EQ(key, c.key) << c.text;
        EXPECT_EQ(static_cast<unsigned>(mods), c.mods) << c.text;
    }
}

TEST(Accelerator, RefusesWhatDoesNotParse) {
    // A text needs exactly one known key at its end: "Ctrl+Shift" has only modifiers, "CmdOrCtrl+"
    // ends in a separator, and a lone "+" isn't taken as the plus key.
    for (const char* text : {"", "CmdOrCtrl+", "Hyper+K", "CmdOrCtrl+Foo", "Ctrl+Shift",
                             "CmdOrCtrl+F99", "+", "Ctrl+\xC3\xA9"}) {
        guint key = 0;
        GdkModifierType mods{};
        EXPECT_FALSE(quillet::shell::parse_accelerator(text, &key, &mods)) << text;
    }
}

}  // namespace
