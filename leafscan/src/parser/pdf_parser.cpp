/*
 * Loads a PDF held in memory and hands it over as a PdfParser. The bytes from the first "%PDF-" on
 * are copied into a Document, qpdf is opened over that copy, and the Document then moves into the
 * backend. The copy has to be in place before open_qpdf runs, since qpdf goes on reading from that
 * buffer after loading.
 */
#include "parser/pdf_parser.h"

#include "parser/qpdf_headers.h"

#include "log_internal.h"
#include "parser/capped_filters.h"
#include "parser/document_impl.h"

namespace leafscan {
namespace {

using log::detail::kPdfParser;

constexpr std::string_view kHeader = "%PDF-";
constexpr std::size_t kMaxVersionLength = 32;

// `from_header` must start with kHeader. Without a line end `eol` is npos, so the minimum falls to
// the remaining length or the cap. "%PDF-1.7 \r\n" gives "1.7".
std::string header_version(std::string_view from_header) {
    std::string_view rest = from_header.substr(kHeader.size());
    const std::size_t eol = rest.find_first_of("\r\n");
    rest = rest.substr(0, std::min({eol, rest.size(), kMaxVersionLength}));
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
    return std::string(rest);
}

std::shared_ptr<QPDFLogger> silent_logger() {
    auto logger = QPDFLogger::create();
    auto discard = std::make_shared<Pl_Discard>();
    logger->setInfo(discard);
    logger->setWarn(discard);
    logger->setError(discard);
    return logger;
}

bool has_encrypt_dictionary(QPDF& qpdf) {
    QPDFObjectHandle enc = qpdf.getTrailer().getKey("/Encrypt");
    return enc.isIndirect() && enc.isDictionary();
}

}  // namespace

namespace detail {

void open_qpdf(Document& doc) {
    auto qpdf = std::make_unique<QPDF>();
    qpdf->setLogger(silent_logger());
    qpdf->setSuppressWarnings(true);
    qpdf->processMemoryFile("PDF", doc.bytes.data(), doc.bytes.size(), "");
    doc.object_count = qpdf->getXRefTable().size();
    // Set last, so a load that throws leaves doc.qpdf as it was.
    doc.qpdf = std::move(qpdf);
}

}  // namespace detail

Result<PdfParser, PdfError> pdf_parser_open(std::string_view bytes, PdfOptions options) {
    const std::size_t header = bytes.find(kHeader);
    if (header == std::string_view::npos) {
        return Err{PdfError::parse("can't find PDF header")};
    }
    // Must come before open_qpdf, because qpdf already decodes cross-reference streams while
    // loading.
    detail::install_capped_filters();

    auto doc = std::make_unique<detail::Document>();
    // Bytes before the header are dropped, so qpdf's file offsets count from "%PDF-".
    doc->bytes.assign(bytes.substr(header));
    doc->version = header_version(doc->bytes);
    try {
        detail::open_qpdf(*doc);
    } catch (const QPDFExc& e) {
        doc->drain_warnings();
        if (e.getErrorCode() == qpdf_e_password) return Err{PdfError::encrypted()};
        if (e.getErrorCode() == qpdf_e_system) return Err{PdfError::io(e.getMessageDetail())};
        return Err{PdfError::parse(e.getMessageDetail().empty() ? std::string(e.what())
                                                                : e.getMessageDetail())};
    } catch (const QPDFSystemError& e) {
        return Err{PdfError::io(e.getDescription())};
    } catch (const std::exception& e) {
        return Err{PdfError::parse(e.what())};
    }
    doc->drain_warnings();

    // The password is not handed to qpdf and leads at most to a warning. A trailer that throws
    // here counts as not encrypted, so the check cannot make opening fail.
    if (options.password) {
        bool encrypted = false;
        try {
            encrypted = has_encrypt_dictionary(*doc->qpdf);
        } catch (const std::exception&) {
            encrypted = false;
        }
        if (encrypted) {
            LS_LOG_WARN(kPdfParser,
                        "A password was provided, but the PDF reader does not support "
                        "decryption with a password");
        }
    }
    return PdfParser(ObjectModelBackend(std::move(doc)), std::move(options));
}

}  // namespace leafscan
