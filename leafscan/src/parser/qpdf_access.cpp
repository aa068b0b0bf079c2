/*
 * Turns qpdf's objects into the model's own values: object identities, names, operands and stream
 * bytes. Stream reading goes through a pipeline end that stops at a size cap, and a failed attempt
 * cuts the output back to its earlier length, so a second attempt or the caller starts from
 * unchanged data.
 */
#include "parser/qpdf_access.h"

#include "parser/qpdf_headers.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace leafscan::detail {
namespace {

// Collects into a string and throws once more than `cap` bytes arrive.
class CappedString final : public Pipeline {
  public:
    // `cap` limits what this sink adds: bytes already in `out` are not counted. `out` must outlive
    // the sink.
    CappedString(std::string& out, std::size_t cap)
        : Pipeline("leafscan capped buffer", nullptr),
          m_out(out),
          m_start(out.size()),
          m_cap(cap) {}

    void write(unsigned char const* data, size_t len) override {
        // A chunk that does not fit is refused whole: with a cap of 10 and 8 bytes held, 4 more
        // throw and the 8 stay. The flag is set before the throw so that readers still see the
        // overflow if qpdf catches the exception on its way up.
        if (m_out.size() - m_start + len > m_cap) {
            m_over = true;
            throw std::length_error("decoded stream exceeds its size cap");
        }
        m_out.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}
    bool over() const { return m_over; }

  private:
    std::string& m_out;
    std::size_t m_start;
    std::size_t m_cap;
    bool m_over = false;
};

}  // namespace

std::optional<ObjectRef> to_ref(QPDFObjGen og) {
    // qpdf gives direct objects the number 0, so they have no reference. The upper limit keeps the
    // generation within 16 bits.
    if (og.getObj() <= 0 || og.getGen() < 0 || og.getGen() > 0xFFFF) return std::nullopt;
    return ObjectRef{static_cast<std::uint32_t>(og.getObj()),
                     static_cast<std::uint16_t>(og.getGen())};
}

QPDFObjectHandle lookup(QPDF& qpdf, ObjectRef ref) {
    // Larger numbers would turn negative in to_objgen's cast to int.
    if (ref.number == 0 ||
        ref.number > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
        return QPDFObjectHandle::newNull();
    }
    return qpdf.getObject(to_objgen(ref));
}

std::string name_bytes(QPDFObjectHandle h) {
    std::string n = h.getName();
    if (!n.empty() && n.front() == '/') n.erase(0, 1);
    return n;
}

Operand to_operand(QPDFObjectHandle h, int depth) {
    // Tested first, since asking for the type code would resolve the reference.
    if (h.isIndirect()) return Operand::other();
    switch (h.getTypeCode()) {
        case ::ot_integer:
            return Operand::integer(h.getIntValue());
        case ::ot_real: {
            const double d = h.getNumericValue();
            // Casting a double outside float's range is undefined, so 1e39 is turned into infinity
            // by hand.
            if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) {
                return Operand::real(d > 0 ? std::numeric_limits<float>::infinity()
                                           : -std::numeric_limits<float>::infinity());
            }
            return Operand::real(static_cast<float>(d));
        }
        case ::ot_name:
            return Operand::name(name_bytes(h));
        case ::ot_string:
            return Operand::string(h.getStringValue());
        case ::ot_array: {
            // Bounds the recursion: the outermost array has depth 0, so 64 nested levels are kept
            // and an array below them becomes Other.
            if (depth >= 64) return Operand::other();
            std::vector<Operand> items;
            const int n = h.getArrayNItems();
            items.reserve(static_cast<size_t>(n > 0 ? n : 0));
            for (int i = 0; i < n; ++i) items.push_back(to_operand(h.getArrayItem(i), depth + 1));
            return Operand::array(std::move(items));
        }
        default:
            return Operand::other();
    }
}

bool read_stored_bytes(QPDFObjectHandle stream, std::size_t cap, std::string& out) {
    const std::size_t start = out.size();
    CappedString sink(out, cap);
    bool ok = false;
    try {
        ok = stream.pipeStreamData(&sink, nullptr, 0, qpdf_dl_none, false, false);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok || sink.over()) {
        out.resize(start);
        return false;
    }
    return true;
}

bool read_stream_bytes(QPDFObjectHandle stream, std::size_t cap, std::string& out) {
    if (stream.getDict().hasKey("/Filter")) {
        const std::size_t start = out.size();
        CappedString sink(out, cap);
        bool attempted = false;
        bool ok = false;
        try {
            // At this decode level lossy image filters are not undone. The cap applies to the
            // decoded size here and afresh to the stored size below: with a cap of 1 MB, 20 KB
            // that decode to 5 MB come back as the stored 20 KB. The result does not tell the
            // caller which form it got.
            ok = stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, false, true);
        } catch (const std::exception&) {
            ok = false;
        }
        if (ok && !sink.over()) return true;  // decoded, or stored when no decoder applies
        out.resize(start);
    }
    return read_stored_bytes(stream, cap, out);
}

}  // namespace leafscan::detail
