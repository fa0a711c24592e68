// Version comparison, the update document's checks and the detached check threads.
#include "services/UpdateChecker.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/ThreadSignalStack.h"
#include "services/AppSettings.h"
#include "services/AppVersion.h"
#include "services/HttpGet.h"

#ifndef NIMBRAL_UPDATE_HOST
#define NIMBRAL_UPDATE_HOST "nimbral.app"
#endif

namespace nimbral {

namespace {

// Applied twice: as the request's maxBytes and again in readUpdateAnswer, since a fetch passed in
// by the caller need not keep to the request's limit.
constexpr std::size_t kMaxUpdateBodyBytes = 65536;

// Changes A to Z alone, whatever the locale, so other bytes must match exactly.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The link is handed to the desktop's opener, so it must lead to the product's own site over
// HTTPS: exactly "https://" + host, then the end or a path, query or fragment.
bool isLinkOnHost(const std::string& link, const std::string& host) {
    const std::string scheme = "https://";
    if (host.empty() || link.size() < scheme.size() + host.size()) return false;
    if (link.compare(0, scheme.size(), scheme) != 0) return false;
    for (std::size_t i = 0; i < host.size(); ++i)
        if (asciiLower(link[scheme.size() + i]) != asciiLower(host[i])) return false;
    const std::size_t rest = scheme.size() + host.size();
    // Without this test the host would match as a mere prefix: after "nimbral.app", a next
    // character of '.', ':' or '@' would lead to a longer name, a port or a user part.
    if (rest < link.size() && link[rest] != '/' && link[rest] != '?' && link[rest] != '#') return false;
    // Refuses blanks and control characters anywhere in the link. The cast keeps bytes above 0x7f
    // from turning negative where char is signed, which would refuse them too.
    for (const char c : link)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

// A free function, so the detached thread can run it on its own copies without a checker. Calling
// an empty fetch would throw, so a default response stands in for it.
UpdateChecker::Answer fetchLatestWith(const UpdateChecker::Fetch& fetch, const std::string& host) {
    return readUpdateAnswer(fetch ? fetch() : HttpResponse{}, kAppVersion, host);
}

}  // namespace

HttpGetRequest updateRequest(const std::string& host) {
    HttpGetRequest request;
    request.url = "https://" + host + "/latest-linux.json";
    request.maxBytes = kMaxUpdateBodyBytes;
    return request;
}

std::string defaultUpdateHost() { return NIMBRAL_UPDATE_HOST; }

// The result has at least one part: "" gives {0}, "1..2" gives {1, 0, 2}, and "1.4-beta" gives {1,
// 4}.
std::vector<int> splitVersion(const std::string& text) {
    std::vector<int> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // strtol sets errno on overflow but never clears it, so an old ERANGE would turn a good
        // part into 0.
        errno = 0;
        char* end = nullptr;
        const long value = std::strtol(part.c_str(), &end, 10);
        const bool noDigits = end == part.c_str();
        // long is wider than int on 64-bit Linux, so the range is tested before the cast can cut
        // the value.
        parts.push_back(noDigits || errno == ERANGE || value < INT_MIN || value > INT_MAX ? 0 : static_cast<int>(value));
        if (dot == std::string::npos) break;
        // After a trailing dot start equals the text's size, which find and substr accept: "1."
        // gives {1, 0}.
        start = dot + 1;
    }
    return parts;
}

bool UpdateChecker::isNewer(const std::string& candidate, const std::string& running) {
    const auto a = splitVersion(candidate);
    const auto b = splitVersion(running);
    // Parts compare as numbers, so "1.10" is newer than "1.9". The shorter version is padded with
    // zeros, so "1.2" and "1.2.0" are equal and neither is newer.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const int x = i < a.size() ? a[i] : 0;
        const int y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

UpdateChecker::Answer readUpdateAnswer(const HttpResponse& response, const std::string& running,
                                       const std::string& host) {
    using Outcome = UpdateChecker::Answer::Outcome;
    const UpdateChecker::Answer failed;
    if (!response.ok() || response.body.empty() || response.body.size() > kMaxUpdateBodyBytes) return failed;
    nlohmann::json doc;
    try {
        // The flags make parse throw on bad input, which the catch turns into Failed, and reject
        // comments in the JSON.
        doc = nlohmann::json::parse(response.body, nullptr, true, false);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "[Nimbral] Update check parse failed: %s\n", error.what());
        return failed;
    }
    if (!doc.is_object()) return failed;
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_string()) return failed;
    // Decided before the download is looked at, so a missing or bad link matters just for a newer
    // version.
    if (!UpdateChecker::isNewer(version->get<std::string>(), running)) return {Outcome::UpToDate, {}};
    const auto download = doc.find("download");
    if (download == doc.end() || !download->is_object()) return failed;
    const auto link = download->find("linux_x64");
    if (link == download->end() || !link->is_string()) return failed;
    std::string url = link->get<std::string>();
    if (url.empty() || !isLinkOnHost(url, host)) return failed;
    return {Outcome::Newer, {version->get<std::string>(), std::move(url)}};
}

UpdateChecker::UpdateChecker(AppSettings* settings, PostToUi postToUi, Fetch fetch, std::string host)
    : settings_(settings), postToUi_(std::move(postToUi)), fetch_(std::move(fetch)), host_(std::move(host)) {
    // The request is built once and captured by value, so copies of fetch_ stay usable after the
    // checker is gone.
    if (!fetch_) fetch_ = [request = updateRequest(host_)] { return nimbral::httpGet(request); };
}

UpdateChecker::Answer UpdateChecker::fetchLatest() const { return fetchLatestWith(fetch_, host_); }

void UpdateChecker::startCheck(Callback callback, std::chrono::milliseconds delay) const {
    // The thread owns copies of everything it uses: the checker may be gone when it ends.
    threadWithSignalStack([fetch = fetch_, host = host_, post = postToUi_, callback = std::move(callback), delay]() mutable {
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        auto result = fetchLatestWith(fetch, host);
        // Without a callback the fetch has still been made; its answer is dropped.
        if (!callback) return;
        // Without a post function the callback runs on this worker thread.
        if (post)
            post([callback = std::move(callback), result = std::move(result)]() mutable { callback(std::move(result)); });
        else
            callback(std::move(result));
    }).detach();
}

void UpdateChecker::checkInBackground(Callback callback) const { startCheck(std::move(callback), startupDelay); }

void UpdateChecker::checkNow(Callback callback) const { startCheck(std::move(callback), std::chrono::milliseconds(0)); }

// Compares the text, not the parts: dismissing "1.2" does not dismiss "1.2.0".
bool UpdateChecker::isDismissed(const std::string& version) const {
    return settings_ != nullptr && !version.empty() && version == settings_->dismissedUpdateVersion;
}

StoreResult UpdateChecker::dismissVersion(const std::string& version) {
    // The folder stays empty because no write was tried, so describeStoreFailure returns this text
    // unchanged.
    if (settings_ == nullptr) return {"no settings", {}};
    return settings_->setDismissedUpdateVersion(version);
}

}  // namespace nimbral
