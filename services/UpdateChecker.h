// Asks the product's web host whether a newer release exists, on worker threads, and hands the answer to the UI.
#pragma once

#include <chrono>
#include <functional>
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
    // What one check found out. A check that got no usable answer (no connection, an error status,
    // a document that is not the expected JSON) is Failed, never UpToDate.
    struct Answer {
        enum class Outcome { Failed, UpToDate, Newer };
        Outcome outcome = Outcome::Failed;
        UpdateInfo info;  // the newer release, for Newer
        bool operator==(const Answer&) const = default;
    };
    using Callback = std::function<void(Answer)>;
    // Runs a task on the UI thread (the controller posts it into the event loop).
    using PostToUi = std::function<void(std::function<void()>)>;
    // Blocking fetch of the update document: its status and body (status 0 when nothing answered).
    using Fetch = std::function<HttpResponse()>;

    // settings may be null (nothing is then dismissed); without a fetch the real HTTPS request
    // to host is made.
    UpdateChecker(AppSettings* settings, PostToUi postToUi, Fetch fetch = {}, std::string host = defaultUpdateHost());

    // A detached check that first waits startupDelay (5 s); returns at once.
    void checkInBackground(Callback callback) const;
    // A detached check without the wait; returns at once.
    void checkNow(Callback callback) const;

    // Blocking: fetches the document and reads it.
    Answer fetchLatest() const;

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

// Reads the answer to the update request, given the running version and the product's host: Newer
// when the status is a success and the JSON object's "version" string is newer than the running one
// with an https:// link on that host in "download"."linux_x64"; UpToDate when that version is not
// newer; Failed for anything else (an error status, no body, unreadable JSON, no version, a newer
// version without a usable link).
UpdateChecker::Answer readUpdateAnswer(const HttpResponse& response, const std::string& running,
                                       const std::string& host);

}  // namespace nimbral
