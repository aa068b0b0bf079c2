/*
 * Registers stream filters with qpdf that limit how far Flate, LZW and run-length data may expand.
 * Each filter places a CapStage straight after the decompressor. Parameters are read before the
 * pipeline is built, because they decide which predictor stage it contains. Call
 * install_capped_filters before decoding streams that need the cap.
 */
#include "parser/capped_filters.h"

#include "parser/qpdf_headers.h"

#include <memory>
#include <mutex>
#include <vector>

#include "parser/decode_stages.h"
#include "parser/limits.h"

namespace leafscan::detail {
namespace {

constexpr unsigned kInflateBuffer = 8192;

int int_entry(QPDFObjectHandle dict, const char* key, int fallback, bool& ok) {
    QPDFObjectHandle v = dict.getKey(key);
    if (v.isNull()) return fallback;
    if (!v.isInteger()) {
        // ok is only ever cleared, so one flag can gather the result of several calls. A missing
        // entry takes the fallback and is no error; the bounds make the cast to int lossless.
        ok = false;
        return fallback;
    }
    const long long n = v.getIntValue();
    if (n < -1000000000LL || n > 1000000000LL) {
        ok = false;
        return fallback;
    }
    return static_cast<int>(n);
}

// FlateDecode and LZWDecode with their predictors; inflation stops at kStreamCap.
class CappedFlateLzw final : public QPDFStreamFilter {
  public:
    explicit CappedFlateLzw(bool lzw) : m_lzw(lzw) {}

    bool setDecodeParms(QPDFObjectHandle parms) override {
        if (parms.isNull()) return true;
        if (!parms.isDictionary()) return false;
        bool ok = true;
        m_params.predictor = int_entry(parms, "/Predictor", 1, ok);
        m_params.colors = int_entry(parms, "/Colors", 1, ok);
        m_params.bits_per_component = int_entry(parms, "/BitsPerComponent", 8, ok);
        m_params.columns = int_entry(parms, "/Columns", 1, ok);
        m_early_change = int_entry(parms, "/EarlyChange", 1, ok);
        if (!ok) return false;
        // Without a predictor the row layout is unused, so its values are not checked.
        if (m_params.predictor == 1) return true;
        const bool known =
            m_params.predictor == 2 || (m_params.predictor >= 10 && m_params.predictor <= 15);
        // Accepts 2 (TIFF) and 10 to 15 (PNG), and needs a positive row size, since the predictor
        // stages work on whole rows.
        return known && m_params.row_bytes() > 0;
    }

    // Builds the chain from its end, as each stage needs its successor. Data runs through the
    // decompressor, the cap, the predictor if there is one, then next. Stages point at each other
    // while m_stages owns them; growth of the vector moves the owning pointers, not the stages.
    Pipeline* getDecodePipeline(Pipeline* next) override {
        if (m_params.predictor >= 10) {
            m_stages.push_back(std::make_unique<PngPredictorStage>(next, m_params));
            next = m_stages.back().get();
        } else if (m_params.predictor == 2) {
            m_stages.push_back(std::make_unique<TiffPredictorStage>(next, m_params));
            next = m_stages.back().get();
        }
        m_stages.push_back(std::make_unique<CapStage>(next, kStreamCap));
        next = m_stages.back().get();
        if (m_lzw) {
            m_stages.push_back(std::make_unique<LzwStage>(next, m_early_change));
        } else {
            // A small output buffer: the default one, 64 KiB, costs more to set up than most
            // streams take to inflate.
            m_stages.push_back(std::make_unique<Pl_Flate>("leafscan inflate", next,
                                                          Pl_Flate::a_inflate, kInflateBuffer));
        }
        return m_stages.back().get();
    }

  private:
    bool m_lzw;
    PredictorParams m_params;
    int m_early_change = 1;
    std::vector<std::unique_ptr<Pipeline>> m_stages;
};

class CappedRunLength final : public QPDFStreamFilter {
  public:
    Pipeline* getDecodePipeline(Pipeline* next) override {
        m_cap = std::make_unique<CapStage>(next, kStreamCap);
        m_decode = std::make_unique<Pl_RunLength>("leafscan run length", m_cap.get(),
                                                  Pl_RunLength::a_decode);
        return m_decode.get();
    }
    // qpdf decodes filters marked this way only when the decode level includes specialized
    // compression.
    bool isSpecializedCompression() override { return true; }

  private:
    // Declared before m_decode so that it is destroyed after the stage that points to it.
    std::unique_ptr<Pipeline> m_cap;
    std::unique_ptr<Pipeline> m_decode;
};

}  // namespace

void install_capped_filters() {
    // qpdf's filter registry is global to the process, so repeated or concurrent calls register
    // just once. The factories make a new filter for each use, because a filter keeps its own
    // parameters and stages.
    static std::once_flag once;
    std::call_once(once, [] {
        QPDF::registerStreamFilter("/FlateDecode",
                                   [] { return std::make_shared<CappedFlateLzw>(false); });
        QPDF::registerStreamFilter("/LZWDecode",
                                   [] { return std::make_shared<CappedFlateLzw>(true); });
        QPDF::registerStreamFilter("/RunLengthDecode",
                                   [] { return std::make_shared<CappedRunLength>(); });
    });
}

}  // namespace leafscan::detail
