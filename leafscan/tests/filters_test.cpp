/*
 * Feeds hand-made bytes to the stream decoding stages and compares the output, first one stage at
 * a time and then through a whole PDF. The stages are qpdf pipelines, so a stage takes input by
 * write, passes its output to the next pipeline and completes it on finish.
 */
#include <gtest/gtest.h>

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>

#include "parser/decode_stages.h"
#include "pdf_builder.h"

namespace leafscan {
namespace {

using namespace std::string_literals;
using detail::PredictorParams;

// Runs one stage into a string. Without finish a row cut short would stay in the stage, which
// cannot know earlier that the input has ended. Exceptions pass through to EXPECT_THROW.
template <class Stage, class... Args>
std::string run_stage(const std::string& input, Args&&... args) {
    std::string out;
    Pl_String sink("sink", nullptr, out);
    Stage stage(&sink, std::forward<Args>(args)...);
    stage.write(reinterpret_cast<const unsigned char*>(input.data()), input.size());
    stage.finish();
    return out;
}

// Takes int, since 0x80 and above in a list of char would be a narrowing error where char is
// signed.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

TEST(FilterStagesTest, LzwExample) {
    // In 9-bit codes this is 256 (clear), 45, 258, 258, 65, 259, 66, 257 (end). Code 258 is used
    // while it is being defined and means two dashes; 259 means three.
    const std::string encoded = bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01});
    EXPECT_EQ(run_stage<detail::LzwStage>(encoded, 1), "-----A---B");
    EXPECT_THROW(run_stage<detail::LzwStage>(bytes({0xFF, 0xFF}), 1), std::runtime_error);
}

// The first byte of a row picks its filter, whatever the predictor number. Average, for example,
// starts with (0 + 11) / 2 = 5, then (5 + 16) / 2 = 10.
TEST(FilterStagesTest, PngRowFilters) {
    PredictorParams p;
    p.predictor = 12;
    p.columns = 3;
    const std::string rows = bytes({1, 10, 5, 5,  // Sub
                                    2, 1,  1, 1,  // Up
                                    3, 0,  0, 0,  // Average
                                    4, 0,  0, 0,  // Paeth
                                    0, 7,  8, 9,  // None
                                    1, 1});       // Sub, cut short: zero padded
    EXPECT_EQ(run_stage<detail::PngPredictorStage>(rows, p),
              bytes({10, 15, 20, 11, 16, 21, 5, 10, 15, 5, 10, 15, 7, 8, 9, 1, 1, 1}));
    EXPECT_THROW(run_stage<detail::PngPredictorStage>(bytes({9, 0, 0, 0}), p), std::runtime_error);
    // qpdf flushes into a stage again after it threw: it keeps failing, without overflow.
    std::string out;
    Pl_String sink("sink", nullptr, out);
    detail::PngPredictorStage stage(&sink, p);
    const std::string bad = bytes({9, 0, 0, 0, 0, 0});
    const auto* data = reinterpret_cast<const unsigned char*>(bad.data());
    EXPECT_THROW(stage.write(data, bad.size()), std::runtime_error);
    EXPECT_THROW(stage.write(data, bad.size()), std::runtime_error);
    stage.finish();
    EXPECT_TRUE(out.empty());
}

TEST(FilterStagesTest, TiffPredictor) {
    PredictorParams rgb;
    rgb.predictor = 2;
    rgb.colors = 3;
    rgb.columns = 2;
    // Differences run per component: red is 10, then 10 + 1 = 11. With 4-bit samples below, 1 1 1
    // 1 adds up to 1 2 3 4.
    EXPECT_EQ(run_stage<detail::TiffPredictorStage>(bytes({10, 20, 30, 1, 2, 3}), rgb),
              bytes({10, 20, 30, 11, 22, 33}));
    PredictorParams nibbles;
    nibbles.predictor = 2;
    nibbles.bits_per_component = 4;
    nibbles.columns = 4;
    EXPECT_EQ(run_stage<detail::TiffPredictorStage>(bytes({0x11, 0x11}), nibbles),
              bytes({0x12, 0x34}));
}

// The limit is inclusive: ten bytes pass, the eleventh throws.
TEST(FilterStagesTest, CapStops) {
    EXPECT_EQ(run_stage<detail::CapStage>("0123456789", std::size_t{10}), "0123456789");
    EXPECT_THROW(run_stage<detail::CapStage>("0123456789A", std::size_t{10}), std::runtime_error);
}

std::string deflate(const std::string& data) {
    std::string out;
    Pl_String sink("sink", nullptr, out);
    Pl_Flate flate("deflate", &sink, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    flate.finish();
    return out;
}

// The registered filters serve qpdf's own stream decoding.
TEST(FilterStagesTest, FiltersThroughTheBackend) {
    const std::string rows = bytes({2, 'B', 'T', ' ', 2, 0, 0, 0});  // Up: "BT " twice
    testing::PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /Contents [4 0 R 5 0 R 6 0 R 7 0 R] >>");
    b.add_stream(deflate(rows),
                 "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 3 >> ");
    b.add_stream(bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01}),
                 "/Filter /LZWDecode ");
    // Length 2 copies three bytes, 254 repeats x 257 - 254 = 3 times, and 128 ends the data.
    b.add_stream(bytes({2, 'E', 'T', '!', 254, 'x', 128}), "/Filter /RunLengthDecode ");
    b.add_stream(deflate("keep"), "/Filter /FlateDecode /DecodeParms << /Predictor 7 >> ");
    const auto parser = testing::open_ok(b.build(1));
    auto content = parser.backend().page_content(ObjectRef{3, 0});
    ASSERT_TRUE(content.ok());
    // An unknown predictor leaves the stream undecoded: its stored bytes.
    EXPECT_EQ(*content, "BT BT  -----A---B ET!xxx " + deflate("keep") + " ");
}

}  // namespace
}  // namespace leafscan
