// Asks the product's web host whether a newer release exists, on worker threads, and hands the answer to the UI.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/HttpGet.h"
#include "services/StoreResult.h"

namespace nimbral {

class AppSettings;

// The host that serves /latest-linux.json (a build setting).
std::string defaultUpdateHost();

// Splits at every "." and reads each part like strtol (leading blanks, a sign, digits up to the
// first other character); a part without digits or outside 32 bits counts as 0.
std::vector<int> splitVersion(const std::string& text);

class UpdateChecker {
public:
    struct UpdateInfo {
        std::string version;
        std::string downloadUrl;
        bool operator==(const UpdateInfo&) const = default;
    };
    using Callback = std::function<void(std::optional<UpdateInfo>)>;
    // Runs a task on the UI thread (the controller posts it into the event loop).
    using PostToUi = std::function<void(std::function<void()>)>;
    // Blocking fetch of the update document; empty on any failure.
    using Fetch = std::function<std::string()>;

    // settings may be null (nothing is then dismissed); without a fetch the real HTTPS request
    // to host is made.
    UpdateChecker(AppSettings* settings, PostToUi postToUi, Fetch fetch = {}, std::string host = defaultUpdateHost());

    // A detached check that first waits startupDelay (5 s); returns at once.
    void checkInBackground(Callback callback) const;
    // A detached check without the wait; returns at once.
    void checkNow(Callback callback) const;

    // Blocking: the newer release with a link on the product's host, or nothing.
    std::optional<UpdateInfo> fetchLatest() const;
    std::string httpGet() const;

    static bool isNewer(const std::string& candidate, const std::string& running);
    bool isDismissed(const std::string& version) const;
    StoreResult dismissVersion(const std::string& version);

    std::chrono::milliseconds startupDelay{5000};

private:
    void startCheck(Callback callback, std::chrono::milliseconds delay) const;

    AppSettings* settings_;
    PostToUi postToUi_;
    Fetch fetch_;
    std::string host_;
};

// The product's request: GET https://<host>/latest-linux.json, user agent "Nimbral/Linux",
// 5 s time-outs, at most 65,536 bytes.
HttpGetRequest updateRequest(const std::string& host);

// The update document's answer, given the running version and the product's host: nothing
// unless "version" is newer and "download"."linux_x64" is an https:// link on that host.
std::optional<UpdateChecker::UpdateInfo> parseUpdateDocument(const std::string& body, const std::string& running,
                                                             const std::string& host);

}  // namespace nimbral
