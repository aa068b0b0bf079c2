/*
 * Turns GitHub's JSON answers into records and its timestamps into milliseconds. The parse
 * functions read the text strictly, open each object through record::Fields and fetch members by
 * their index in the name list; the first error ends the whole parse, so no partial result is
 * returned. read_gist serves both single gists and list items and calls read_file for each file.
 * rfc3339_millis stands apart and answers 0.0 for text it cannot read.
 */
#include "services/gist/github_records.h"

#include <array>
#include <cctype>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "common/json_record.h"
#include "services/state/json_file.h"

namespace quillet::services {
namespace {

using json = nlohmann::json;
template <class T>
using R = Result<T, std::string>;

// The numbers given to get() and missing() are positions in the name list below, so reordering the
// names means renumbering the calls. filename and size are required; null counts as missing.
R<GitHubGistFile> read_file(const json& v) {
    auto f = record::Fields::open(v, "GitHubGistFile",
                                  {"filename", "size", "truncated", "content", "raw_url"}, 5);
    if (!f) return make_err(f.error());
    GitHubGistFile out;
    const json* name = f->get(0);
    if (!name || name->is_null()) return make_err(f->missing(0));
    auto n = record::read_string(*name);
    if (!n) return make_err(n.error());
    out.filename = std::move(n).value();
    const json* size = f->get(1);
    if (!size || size->is_null()) return make_err(f->missing(1));
    auto s = record::read_u64(*size);
    if (!s) return make_err(s.error());
    out.size = *s;
    // Absent or null leaves the record's default in place.
    if (const json* t = f->get(2); t && !t->is_null()) {
        auto b = record::read_bool(*t);
        if (!b) return make_err(b.error());
        out.truncated = *b;
    }
    // 3 is content and 4 is raw_url; either may be absent.
    for (std::size_t i : {3u, 4u}) {
        const json* t = f->get(i);
        if (!t) continue;
        auto str = record::read_optional_string(*t);
        if (!str) return make_err(str.error());
        (i == 3 ? out.content : out.raw_url) = std::move(str).value();
    }
    return out;
}

// Used for both record kinds, with the name passed on to Fields::open. parse_gist_list puts the
// result into its summaries, so the two types must stay convertible.
R<GitHubGistFull> read_gist(const json& v, std::string_view record_name) {
    auto f = record::Fields::open(
        v, record_name, {"id", "description", "public", "created_at", "updated_at", "files"}, 6);
    if (!f) return make_err(f.error());
    GitHubGistFull out;
    // 0 is id, 3 is created_at and 4 is updated_at, all required.
    for (std::size_t i : {0u, 3u, 4u}) {
        const json* t = f->get(i);
        if (!t || t->is_null()) return make_err(f->missing(i));
        auto s = record::read_string(*t);
        if (!s) return make_err(s.error());
        (i == 0 ? out.id : i == 3 ? out.created_at : out.updated_at) = std::move(s).value();
    }
    if (const json* d = f->get(1)) {
        auto s = record::read_optional_string(*d);
        if (!s) return make_err(s.error());
        out.description = std::move(s).value();
    }
    const json* p = f->get(2);
    if (!p || p->is_null()) return make_err(f->missing(2));
    auto b = record::read_bool(*p);
    if (!b) return make_err(b.error());
    out.is_public = *b;
    const json* files = f->get(5);
    if (!files || files->is_null()) return make_err(f->missing(5));
    if (!files->is_object()) return make_err(invalid_type(*files, "a map"));
    for (const auto& [name, file] : files->items()) {
        auto r = read_file(file);
        if (!r) return make_err(r.error());
        // Keyed by the name in the surrounding map, not by the file's own filename member.
        out.files[name] = std::move(r).value();
    }
    return out;
}

// Answers -1 for a non-digit or when the text is too short, so a result of 0 or more also proves
// that these positions exist.
int digits(std::string_view s, std::size_t pos, std::size_t n) {
    if (pos + n > s.size()) return -1;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, which puts the leap day last in
    // the shifted year.
    y -= m <= 2;
    // Blocks of 400 years, rounded down for negative years too: year -1 gives -400 / 400 = -1, not
    // 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March: 1 March gives 0 and 1 April gives (153 + 2) / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 moves the zero from 1 March of year 0 to 1970. For
    // 1970-01-01: era 4, doe 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

Result<GitHubGistFull, std::string> parse_gist_full(std::string_view text) {
    auto v = parse_strict(text);
    if (!v) return make_err(v.error());
    return read_gist(*v, "GitHubGistFull");
}

Result<std::vector<GitHubGistSummary>, std::string> parse_gist_list(std::string_view text) {
    auto v = parse_strict(text);
    if (!v) return make_err(v.error());
    if (!v->is_array()) return make_err(invalid_type(*v, "a sequence"));
    std::vector<GitHubGistSummary> out;
    out.reserve(v->size());
    for (const auto& item : *v) {
        auto r = read_gist(item, "GitHubGistSummary");
        // One bad gist fails the whole list.
        if (!r) return make_err(r.error());
        out.push_back(std::move(r).value());
    }
    return out;
}

Result<std::string, std::string> parse_github_user(std::string_view text) {
    auto v = parse_strict(text);
    if (!v) return make_err(v.error());
    auto f = record::Fields::open(*v, "GitHubUser", {"login"}, 1);
    if (!f) return make_err(f.error());
    const json* login = f->get(0);
    if (!login || login->is_null()) return make_err(f->missing(0));
    return record::read_string(*login);
}

double rfc3339_millis(std::string_view s) {
    // YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)
    int year = digits(s, 0, 4), mon = digits(s, 5, 2), day = digits(s, 8, 2);
    int hour = digits(s, 11, 2), min = digits(s, 14, 2), sec = digits(s, 17, 2);
    // Past this test the text has at least 19 characters, so the separators below can be read by
    // index.
    if (year < 0 || mon < 0 || day < 0 || hour < 0 || min < 0 || sec < 0) return 0.0;
    if (s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') ||
        s[13] != ':' || s[16] != ':')
        return 0.0;
    // February has 29 here; the leap test below refuses that day in other years. 2000 is a leap
    // year, 1900 is not.
    static constexpr std::array<int, 12> kDays{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (mon < 1 || mon > 12 || day < 1 || day > kDays[mon - 1] || (mon == 2 && day == 29 && !leap))
        return 0.0;
    if (hour > 23 || min > 59 || sec > 60) return 0.0;
    std::size_t pos = 19;
    std::int64_t nanos = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        std::size_t start = pos;
        // The first digit is worth 100 million nanoseconds: ".25" gives 200000000 + 50000000.
        // Digits after the ninth are accepted but dropped.
        std::int64_t scale = 100000000;
        while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
            if (pos - start < 9) nanos += (s[pos] - '0') * scale, scale /= 10;
            ++pos;
        }
        if (pos == start) return 0.0;
    }
    // The zone is required; a time without one is refused.
    if (pos >= s.size()) return 0.0;
    std::int64_t offset = 0;
    if (s[pos] == 'Z' || s[pos] == 'z') {
        ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
        int oh = digits(s, pos + 1, 2), om = digits(s, pos + 4, 2);
        // The minutes are tested before s[pos + 3] is read, since two digits there prove that the
        // index is in range.
        if (oh < 0 || om < 0 || s[pos + 3] != ':' || oh > 23 || om > 59) return 0.0;
        // Positive east of UTC and subtracted below: 12:00+02:00 gives 7200 seconds, so 10:00 UTC.
        offset = (oh * 60 + om) * 60 * (s[pos] == '+' ? 1 : -1);
        pos += 6;
    } else {
        return 0.0;
    }
    if (pos != s.size()) return 0.0;
    if (sec == 60) sec = 59, nanos = 999999999;  // a leap second reads as its last instant
    std::int64_t secs =
        days_from_civil(year, static_cast<unsigned>(mon), static_cast<unsigned>(day)) * 86400 +
        hour * 3600 + min * 60 + sec - offset;
    // Whole seconds times 1000 plus milliseconds, rounded toward negative infinity.
    return static_cast<double>(secs) * 1000.0 + static_cast<double>(nanos / 1000000);
}

}  // namespace quillet::services
