// Small helpers over libqpdf objects: identities, checked kinds, operand conversion and capped
// stream reading. Every function here may throw qpdf's exceptions; callers catch at the
// library boundary.
#pragma once

#include "parser/qpdf_headers.h"

#include <cstddef>
#include <optional>
#include <string>

#include "model/backend.h"

namespace leafscan::detail {

std::optional<ObjectRef> to_ref(QPDFObjGen og);
inline QPDFObjGen to_objgen(ObjectRef ref) {
    return QPDFObjGen(static_cast<int>(ref.number), static_cast<int>(ref.generation));
}

// The object, or an uninitialized-free null handle when it does not exist.
QPDFObjectHandle lookup(QPDF& qpdf, ObjectRef ref);

// A dictionary entry as an indirect reference (the value was written "n g R").
inline bool is_reference(const QPDFObjectHandle& h) {
    return h.isIndirect();
}

// A name's bytes without the leading slash.
std::string name_bytes(QPDFObjectHandle h);

// Converts an object as a content operand would be: references and dictionaries are Other.
Operand to_operand(QPDFObjectHandle h, int depth = 0);

// Appends the stream's bytes to `out`: decoded through its filters when the dictionary has a
// Filter entry and decoding succeeds within `cap`, otherwise as stored. Returns false (and
// leaves `out` as it was) when even the stored bytes exceed `cap`.
bool read_stream_bytes(QPDFObjectHandle stream, std::size_t cap, std::string& out);

// The stored bytes alone, within `cap`.
bool read_stored_bytes(QPDFObjectHandle stream, std::size_t cap, std::string& out);

}  // namespace leafscan::detail
