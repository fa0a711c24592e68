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

// The response body (the status is not examined); empty on any failure, time-out or overflow.
// Only the URL's own scheme is allowed, and redirects only to https.
std::string httpGet(const HttpGetRequest& request);

}  // namespace nimbral
