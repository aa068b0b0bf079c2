// The DOCX converter: a WordprocessingML package (ZIP) in, Markdown out.
//
// Stateless and thread-compatible; `convert` never throws. The package is read from memory
// with every entry capped at its declared size and its CRC checked; XML is read by the
// library's own streaming tokenizer with no DTD processing.
#pragma once

#include "dovetext/convert.h"

namespace dovetext {

class DocxConverter final : public DocumentConverter {
  public:
    std::string_view name() const override { return "docx"; }
    bool supports_extension(std::string_view extension) const override {
        return extension == "docx";
    }
    Result<ConversionResult> convert(std::string_view bytes,
                                     const ConvertOptions& options) const override;
};

}  // namespace dovetext
