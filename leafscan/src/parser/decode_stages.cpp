/*
 * Decodes stream data in stages that each transform what write() receives and hand it to the next
 * pipeline. Input may be split at any byte, so the predictors collect a row and the LZW decoder
 * keeps leftover bits between calls. The end of the data is signalled by finish(), where the
 * predictors also send out a last incomplete row. Bad data and an exceeded cap are reported by
 * throwing.
 */
#include "parser/decode_stages.h"

#include <cstdlib>
#include <stdexcept>

namespace leafscan::detail {

// The count is raised before the test, so the chunk that crosses the cap is not forwarded at all.
// With a cap of 10, chunks of 6 and 4 pass, while 6 and 5 throw on the second.
void CapStage::write(unsigned char const* data, size_t len) {
    m_total += len;
    if (m_total > m_cap) throw std::runtime_error("decoded stream exceeds its size cap");
    getNext()->write(data, len);
}

// Rounds up to whole bytes: 10 columns of one 1-bit component take 2 bytes, and 100 columns of
// three 8-bit components take 300. At the limits the product is 2^36 bits, hence the 64-bit
// arithmetic.
std::size_t PredictorParams::row_bytes() const {
    if (colors < 1 || colors > 256 || columns < 1 || columns > (1 << 24)) return 0;
    if (bits_per_component != 1 && bits_per_component != 2 && bits_per_component != 4 &&
        bits_per_component != 8 && bits_per_component != 16) {
        return 0;
    }
    const std::uint64_t bits = std::uint64_t(colors) * bits_per_component * columns;
    return static_cast<std::size_t>((bits + 7) / 8);
}

// m_bpp is the distance back to the same byte of the pixel on the left: 3 for three 8-bit
// components, and at least 1, so 1-bit samples use the byte before. The previous row starts as
// zeros, as the first row has none above it.
PngPredictorStage::PngPredictorStage(Pipeline* next, const PredictorParams& p)
    : Pipeline("leafscan png predictor", next),
      m_row_bytes(p.row_bytes()),
      m_bpp(
          std::max<std::size_t>(1, static_cast<std::size_t>(p.colors * p.bits_per_component / 8))),
      m_prev(m_row_bytes, 0),
      m_cur(m_row_bytes + 1, 0) {}

void PngPredictorStage::write(unsigned char const* data, size_t len) {
    if (m_failed) throw std::runtime_error("invalid PNG predictor row type");
    for (size_t i = 0; i < len; ++i) {
        m_cur[m_pos++] = data[i];
        if (m_pos == m_cur.size()) flush_row();
    }
}

// Undoes the filter in place, left to right, so `left` is already decoded when it is used. With
// type 1 and one byte per pixel, 10 5 5 becomes 10 15 20.
void PngPredictorStage::flush_row() {
    m_pos = 0;
    unsigned char* row = m_cur.data() + 1;
    const unsigned char type = m_cur[0];
    for (size_t i = 0; i < m_row_bytes; ++i) {
        const int left = i >= m_bpp ? row[i - m_bpp] : 0;
        const int up = m_prev[i];
        const int up_left = i >= m_bpp ? m_prev[i - m_bpp] : 0;
        int add = 0;
        switch (type) {
            case 0:
                add = 0;
                break;
            case 1:
                add = left;
                break;
            case 2:
                add = up;
                break;
            case 3:
                add = (left + up) / 2;
                break;
            case 4: {
                // Picks the neighbour closest to left + up - up_left, ties going to left, then up.
                // For left 10, up 20 and up_left 12 the estimate is 18, the distances are 8, 2 and
                // 6, and up is chosen.
                const int p = left + up - up_left;
                const int pa = std::abs(p - left), pb = std::abs(p - up),
                          pc = std::abs(p - up_left);
                add = (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : up_left);
                break;
            }
            default:
                m_failed = true;  // qpdf may still flush into this stage after the throw
                throw std::runtime_error("invalid PNG predictor row type");
        }
        // The sum wraps at 256, as PNG filters require: 250 + 10 gives 4.
        row[i] = static_cast<unsigned char>(row[i] + add);
    }
    getNext()->write(row, m_row_bytes);
    std::copy(row, row + m_row_bytes, m_prev.begin());
}

void PngPredictorStage::finish() {
    // A partial last row is padded with zeros and sent at full length. After a failure it is
    // dropped, but the next stage is still finished.
    if (m_pos > 0 && !m_failed) {
        std::fill(m_cur.begin() + static_cast<std::ptrdiff_t>(m_pos), m_cur.end(), 0);
        flush_row();
    }
    getNext()->finish();
}

// The parameters must give a non-zero row_bytes(), because write() stores into m_row before it
// checks for a full row.
TiffPredictorStage::TiffPredictorStage(Pipeline* next, const PredictorParams& p)
    : Pipeline("leafscan tiff predictor", next),
      m_p(p),
      m_row_bytes(p.row_bytes()),
      m_row(m_row_bytes, 0) {}

void TiffPredictorStage::write(unsigned char const* data, size_t len) {
    for (size_t i = 0; i < len; ++i) {
        m_row[m_pos++] = data[i];
        if (m_pos == m_row.size()) flush_row();
    }
}

void TiffPredictorStage::flush_row() {
    m_pos = 0;
    const int bpc = m_p.bits_per_component;
    const std::uint32_t mask = bpc == 16 ? 0xFFFF : (1u << bpc) - 1;
    // One running value per component, starting from zero in each row, so rows do not depend on
    // each other.
    std::vector<std::uint32_t> prev(static_cast<size_t>(m_p.colors), 0);
    const std::size_t samples = static_cast<std::size_t>(m_p.colors) * m_p.columns;
    for (std::size_t s = 0; s < samples; ++s) {
        const std::size_t bit = s * bpc;
        std::uint32_t v = 0;
        // Reads a sample bit by bit, highest first, so any depth works across byte borders. With
        // one 4-bit component, 12 34 in hex holds 1, 2, 3, 4, which add up to 1, 3, 6, 10 and are
        // written back as 13 6A.
        for (int b = 0; b < bpc; ++b) {
            const std::size_t at = bit + b;
            v = (v << 1) | ((m_row[at / 8] >> (7 - at % 8)) & 1u);
        }
        std::uint32_t& p = prev[s % m_p.colors];
        v = (v + p) & mask;
        p = v;
        for (int b = bpc - 1; b >= 0; --b) {
            const std::size_t at = bit + (bpc - 1 - b);
            const unsigned char m = static_cast<unsigned char>(1u << (7 - at % 8));
            if ((v >> b) & 1u) {
                m_row[at / 8] |= m;
            } else {
                m_row[at / 8] &= static_cast<unsigned char>(~m);
            }
        }
    }
    getNext()->write(m_row.data(), m_row.size());
}

void TiffPredictorStage::finish() {
    if (m_pos > 0) {
        std::fill(m_row.begin() + static_cast<std::ptrdiff_t>(m_pos), m_row.end(), 0);
        flush_row();
    }
    getNext()->finish();
}

// A code's string is that of its m_prefix followed by its m_last byte, and length 1 ends the
// chain. The 256 single bytes are entered once and survive every reset().
LzwStage::LzwStage(Pipeline* next, int early_change)
    : Pipeline("leafscan lzw", next),
      m_early(early_change ? 1 : 0),
      m_prefix(4096),
      m_last(4096),
      m_length(4096) {
    for (unsigned i = 0; i < 256; ++i) {
        m_prefix[i] = 0;
        m_last[i] = static_cast<unsigned char>(i);
        m_length[i] = 1;
    }
    m_scratch.reserve(4096);
}

void LzwStage::reset() {
    // Old entries are not erased; code() just refuses codes above m_next, so they stay out of
    // reach until overwritten.
    m_next = 258;
    m_bits = 9;
    m_prev = -1;
}

void LzwStage::emit(unsigned c) {
    m_scratch.resize(m_length[c]);
    // Following the prefixes yields the string backwards, so it is filled in from its end.
    for (size_t i = m_length[c]; i-- > 0;) {
        m_scratch[i] = m_last[c];
        c = m_prefix[c];
    }
    getNext()->write(m_scratch.data(), m_scratch.size());
}

void LzwStage::code(unsigned c) {
    if (c == 256) {
        reset();
        return;
    }
    if (c == 257) {
        m_done = true;
        return;
    }
    // The first code after the start or a clear must be a single byte. It adds no entry, since
    // there is no previous string to extend.
    if (m_prev < 0) {
        if (c > 255) throw std::runtime_error("invalid LZW code");
        emit(c);
        m_prev = static_cast<int>(c);
        return;
    }
    const auto prev = static_cast<unsigned>(m_prev);
    unsigned char first;
    if (c < m_next) {
        unsigned f = c;
        while (m_length[f] > 1) f = m_prefix[f];
        first = m_last[f];
    } else if (c == m_next) {
        unsigned f = prev;
        while (m_length[f] > 1) f = m_prefix[f];
        first = m_last[f];
    } else {
        throw std::runtime_error("invalid LZW code");
    }
    // The entry is stored before emit(c), which may need it at once. A full table takes no more
    // entries, but decoding goes on.
    if (m_next < 4096) {
        m_prefix[m_next] = static_cast<std::uint16_t>(prev);
        m_last[m_next] = first;
        m_length[m_next] = static_cast<std::uint16_t>(m_length[prev] + 1);
        ++m_next;
        // With m_early 1 the width grows to 10 bits once m_next is 511, otherwise at 512. It stops
        // at 12 bits.
        if (m_next + m_early >= (1u << m_bits) && m_bits < 12) ++m_bits;
    }
    emit(c);
    m_prev = static_cast<int>(c);
}

void LzwStage::write(unsigned char const* data, size_t len) {
    for (size_t i = 0; i < len && !m_done; ++i) {
        m_buffer = (m_buffer << 8) | data[i];
        m_buffered += 8;
        // The width is read afresh each time, as code() may change it. At most 11 bits are left
        // over, so 32 bits suffice. The bytes 80 0B give 256 from their top 9 bits and leave 7.
        while (m_buffered >= m_bits && !m_done) {
            const unsigned c = (m_buffer >> (m_buffered - m_bits)) & ((1u << m_bits) - 1);
            m_buffered -= m_bits;
            code(c);
        }
        m_buffer &= (1u << m_buffered) - 1;
    }
}

}  // namespace leafscan::detail
