/*
 * Sends one HTTP request through libcurl and builds the percent-encoded text that goes into such
 * requests. http_send checks the headers, configures a fresh easy handle, runs the transfer in the
 * calling thread and answers either a response or the transport failure's text. While it runs,
 * libcurl calls back into collect, which fills the response body, and into progress, which asks
 * the caller whether to stop. The one thing calls share is libcurl's global set-up, done once.
 */
#include "services/gist/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace quillet::services {
namespace {

void global_init() {
    // call_once makes a second thread wait until the set-up is finished, so no handle is created
    // on a half-initialised library.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    // libcurl takes any other count than the one it handed over as a write error and ends the
    // transfer.
    return size * count;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancelled = static_cast<const std::function<bool()>*>(user);
    // A non-zero answer makes libcurl abort, so a cancelled request comes back from http_send as
    // an error. The function called here is non-empty, because http_send installs this callback
    // only after testing it.
    return (*cancelled)() ? 1 : 0;
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

bool is_header_safe(std::string_view value) {
    // Read as unsigned so that UTF-8 bytes from 0x80 up pass instead of comparing as negative
    // numbers below 0x20.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

std::string percent_encode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '~' || c == '-';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // High four bits first: "." is 0x2E and becomes "%2E", and a two-byte character such
            // as C3 A9 becomes "%C3%A9".
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// A space comes out as "%20", not "+", and "&" or "=" inside a key or value is encoded, so the
// separators stay unambiguous.
std::string form_body(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [k, v] : pairs) {
        if (!out.empty()) out.push_back('&');
        out += percent_encode(k);
        out.push_back('=');
        out += percent_encode(v);
    }
    return out;
}

Result<HttpResponse, std::string> http_send(const HttpRequest& request) {
    global_init();
    // A line break inside a value would start another header line, so the request is refused
    // before any handle exists.
    for (const auto& [name, value] : request.headers)
        if (!is_header_safe(name) || !is_header_safe(value))
            return make_err(std::string("header value contains control characters"));

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return make_err(std::string("Failed to build HTTP client"));
    CURL* h = easy.get();
    // libcurl writes here during the transfer, so the buffer has to live as long as the handle
    // uses it. It starts empty, which lets the error path tell whether a detailed text was
    // written.
    char errbuf[CURL_ERROR_SIZE] = {0};
    HttpResponse response;

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process when
    // several threads send.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // A 3xx answer is handed to the caller as an ordinary response, and the request's headers are
    // not sent on to another address.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Quillet");
    // Ignore proxy settings from the environment: requests go to GitHub or loopback only.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
    if (request.cancelled) {
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &request.cancelled);
        // libcurl leaves progress calls off by default; without this line the cancel check would
        // not run.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }

    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto add_header = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (next) {
            (void)headers.release();
            // The head usually stays the same after an append, so the old pointer is released
            // first; a plain reset would free the list just extended.
            headers.reset(next);
        }
    };
    for (const auto& [name, value] : request.headers) add_header(name + ": " + value);
    add_header("Expect:");  // no 100-continue round trip for bodies

    if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        // This replaces only the method word; the body comes from the POST options below. An empty
        // POST or PATCH still sends a body of length zero, while a DELETE without one sends none.
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (request.method != "DELETE" || !request.body.empty()) {
            // libcurl keeps this pointer and does not copy the bytes, so the request must stay
            // unchanged until the transfer ends. The explicit size lets the body contain zero
            // bytes.
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
        }
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        std::string text = errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc);
        return make_err(std::move(text));
    }
    // Reached for any HTTP status, 404 and 500 included: only transport failures are errors here,
    // so callers must look at the status.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

}  // namespace quillet::services
