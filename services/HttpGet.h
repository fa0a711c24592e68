// A bounded, time-limited HTTP(S) GET for the update check, with TLS verification on.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace nimbral {

struct HttpGetRequest {
    std::string url;
    std::string userAgent = "Nimbral/Linux";
    std::chrono::milliseconds connectTimeout{5000};  // name resolution and connection
    std::chrono::seconds stallTimeout{5};            // no byte received for this long ends the transfer
    std::chrono::milliseconds totalTimeout{20000};   // send and receive together
    std::size_t maxBytes = 65536;                    // a larger body is dropped whole
};

struct HttpResponse {
    long status = 0;  // the HTTP status of the final answer; 0 when no answer arrived
    std::string body;
    bool ok() const { return status >= 200 && status < 300; }
};

// The answer's status and body; status 0 and no body on any failure, time-out or overflow.
// Only the URL's own scheme is allowed, and redirects only to https.
HttpResponse httpGet(const HttpGetRequest& request);

}  // namespace nimbral
