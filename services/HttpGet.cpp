// libcurl behind the update check: one easy handle per request, no signals, TLS peers verified.
#include "services/HttpGet.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace nimbral {

namespace {

// Performs one blocking GET on a fresh libcurl handle and hands back the answer only when the
// transfer completed. The URL's scheme is checked first, then options limit time, size and
// redirects, and the write callback gathers the body in a Download on the caller's stack, which
// outlives the transfer. A failed transfer gives a default response, while an HTTP error such as
// 404 is a completed one and keeps its status and body.
struct Download {
    std::string body;
    std::size_t maxBytes = 0;
    bool overflow = false;
};

std::size_t appendChunk(char* data, std::size_t size, std::size_t count, void* user) {
    auto& download = *static_cast<Download*>(user);
    const std::size_t bytes = size * count;
    // A body of exactly maxBytes still fits: with 65536, the byte after that sets overflow.
    if (download.body.size() + bytes > download.maxBytes) {
        download.overflow = true;
        return 0;  // makes curl stop with a write error
    }
    download.body.append(data, bytes);
    return bytes;
}

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpResponse httpGet(const HttpGetRequest& request) {
    const bool https = request.url.rfind("https://", 0) == 0;
    if (!https && request.url.rfind("http://", 0) != 0) return {};
    initCurlOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return {};

    Download download;
    download.maxBytes = request.maxBytes;
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, request.userAgent.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // called from worker threads
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, https ? "https" : "http");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    // A redirect to plain http fails the transfer, even when the request itself began with http.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout.count()));
    // Less than 1 byte per second throughout stallTimeout counts as a stall; this pair of options
    // works in whole seconds, unlike the millisecond limits above.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stallTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &appendChunk);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &download);

    if (curl_easy_perform(handle) != CURLE_OK || download.overflow) return {};
    HttpResponse response;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(download.body);
    return response;
}

}  // namespace nimbral
