// Pipeline stages behind the capped stream filters: a pass-through cap, the PNG and TIFF
// predictor decoders and an LZW decoder. Each throws std::runtime_error on bad data or when
// the cap is passed; qpdf then treats the stream as undecodable.
#pragma once

#include "parser/qpdf_headers.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace leafscan::detail {

// Passes bytes on and throws once more than `cap` bytes went through.
class CapStage final : public Pipeline {
  public:
    CapStage(Pipeline* next, std::size_t cap) : Pipeline("leafscan cap", next), m_cap(cap) {}
    void write(unsigned char const* data, size_t len) override;
    void finish() override { getNext()->finish(); }

  private:
    std::size_t m_cap;
    std::size_t m_total = 0;
};

struct PredictorParams {
    int predictor = 1;  // 1: none, 2: TIFF, 10..15: PNG
    int colors = 1;
    int bits_per_component = 8;
    int columns = 1;
    // Bytes of one row of samples, or 0 when the parameters are unusable.
    std::size_t row_bytes() const;
};

// PNG row filters (None, Sub, Up, Average, Paeth), one filter-type byte per row.
class PngPredictorStage final : public Pipeline {
  public:
    PngPredictorStage(Pipeline* next, const PredictorParams& p);
    void write(unsigned char const* data, size_t len) override;
    void finish() override;

  private:
    void flush_row();
    std::size_t m_row_bytes;
    std::size_t m_bpp;
    std::vector<unsigned char> m_prev, m_cur;  // m_cur[0] is the filter type
    std::size_t m_pos = 0;
    bool m_failed = false;
};

// TIFF predictor 2: horizontal differencing per component, any bit depth.
class TiffPredictorStage final : public Pipeline {
  public:
    TiffPredictorStage(Pipeline* next, const PredictorParams& p);
    void write(unsigned char const* data, size_t len) override;
    void finish() override;

  private:
    void flush_row();
    PredictorParams m_p;
    std::size_t m_row_bytes;
    std::vector<unsigned char> m_row;
    std::size_t m_pos = 0;
};

// LZW with 9- to 12-bit codes, clear 256, end 257; early_change 1 widens codes one early.
class LzwStage final : public Pipeline {
  public:
    LzwStage(Pipeline* next, int early_change);
    void write(unsigned char const* data, size_t len) override;
    void finish() override { getNext()->finish(); }

  private:
    void reset();
    void code(unsigned c);
    void emit(unsigned c);

    int m_early;
    std::vector<std::uint16_t> m_prefix;
    std::vector<unsigned char> m_last;
    std::vector<std::uint16_t> m_length;
    std::vector<unsigned char> m_scratch;
    unsigned m_next = 258;
    unsigned m_bits = 9;
    int m_prev = -1;
    std::uint32_t m_buffer = 0;
    unsigned m_buffered = 0;
    bool m_done = false;
};

}  // namespace leafscan::detail
