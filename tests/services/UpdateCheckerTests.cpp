// The update check: version order, the document's checks, the size cap, time-outs and delivery on the UI thread.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "services/AppSettings.h"
#include "services/HttpGet.h"
#include "services/UpdateChecker.h"
#include "tests/services/LoopbackHttpServer.h"
#include "tests/services/StderrCapture.h"
#include "tests/support/TempDir.h"

namespace nimbral {
namespace {

using Answer = UpdateChecker::Answer;

TEST(UpdateChecker, VersionOrderIsNumericPartByPart) {
    for (const char* newer : {"1.15.10", "1.16", "1.15.2.1", "2", "1.15.3"})
        EXPECT_TRUE(UpdateChecker::isNewer(newer, "1.15.2")) << newer;
    // Text after a part's digits is ignored, so 1.15.2-beta equals 1.15.2. A part that does not
    // start as a number, or does not fit an int, counts as 0, which keeps v2.0 and 99999999999
    // from looking newer.
    for (const char* notNewer : {"1.15", "1.15.2", "1.15.2-beta", "1.14.99", "v2.0", "", "1.15.2.0", "99999999999"})
        EXPECT_FALSE(UpdateChecker::isNewer(notNewer, "1.15.2")) << notNewer;
    EXPECT_EQ(splitVersion(""), std::vector<int>{0});
    // Empty parts count as 0, including the one after a trailing dot.
    EXPECT_EQ(splitVersion("1..2."), (std::vector<int>{1, 0, 2, 0}));
    EXPECT_EQ(splitVersion(" 3.-4.+5x"), (std::vector<int>{3, -4, 5}));
    // 4294967297 is 2^32 + 1: cut to 32 bits it would read as 1, but an overflowing part must give
    // 0. 2147483647, the largest 32-bit int, is kept.
    EXPECT_EQ(splitVersion("4294967297.2147483647"), (std::vector<int>{0, 2147483647}));
}

TEST(UpdateChecker, AnswerNeedsASuccessANewerVersionAndAnHttpsLinkOnTheHost) {
    using Outcome = Answer::Outcome;
    const std::string host = "nimbral.app";
    // Both arguments are spliced in as raw JSON, so a string must bring its own quotes. That lets
    // a case pass a number or an object where a string belongs.
    auto doc = [](const std::string& version, const std::string& download) {
        return "{\"version\": " + version + ", \"download\": " + download + ", \"notes\": [1]}";
    };
    auto read = [&](const std::string& body, long status = 200) {
        return readUpdateAnswer(HttpResponse{status, body}, "1.15.2", host);
    };
    const std::string link = R"({"linux_x64": "https://nimbral.app/get/Nimbral-1.16.0.AppImage"})";
    EXPECT_EQ(read(doc("\"1.16.0\"", link)),
              (Answer{Outcome::Newer, {"1.16.0", "https://nimbral.app/get/Nimbral-1.16.0.AppImage"}}));
    // The host matches whatever its letter case, and the link needs no path.
    EXPECT_EQ(read(doc("\"2\"", R"({"linux_x64": "https://NIMBRAL.app"})")).outcome, Outcome::Newer);
    EXPECT_EQ(read(doc("\"2\"", R"({"linux_x64": "https://nimbral.app?x=1"})")).outcome, Outcome::Newer);
    EXPECT_EQ(read(doc("\"2\"", link), 203).outcome, Outcome::Newer) << "any success status";

    // The running version or an older one, whatever the rest of the document holds.
    for (const std::string& body : {doc("\"1.15.2\"", link), doc("\"1.15\"", "5"), std::string(R"({"version":"0.9"})")})
        EXPECT_EQ(read(body), (Answer{Outcome::UpToDate, {}})) << body;

    // Nothing usable came back: never reported as up to date.
    test::StderrCapture err;
    // Besides bad statuses and missing or mistyped fields, the links show that the host must match
    // as a whole: it does not count as the start of a longer name, as the user part before an @,
    // or inside the path. Plain http, port 444 and a space in the link are refused too.
    const std::pair<std::string, long> failed[] = {
        {doc("\"1.16.0\"", link), 404},
        {doc("\"1.16.0\"", link), 500},
        {doc("\"1.16.0\"", link), 0},
        {doc("\"1.16.0\"", link), 301},
        {"", 200},
        {doc("1.16", link), 200},
        {"{\"download\": " + link + "}", 200},
        {"[\"1.16.0\"]", 200},
        {doc("\"1.16.0\"", "\"https://nimbral.app/x\""), 200},
        {doc("\"1.16.0\"", R"({"win_x64": "https://nimbral.app/x"})"), 200},
        {doc("\"1.16.0\"", R"({"linux_x64": ""})"), 200},
        {doc("\"1.16.0\"", R"({"linux_x64": 5})"), 200},
        {doc("\"1.16.0\"", R"({"linux_x64": "http://nimbral.app/x"})"), 200},
        {doc("\"1.16.0\"", R"({"linux_x64": "https://nimbral.app.example.com/x"})"), 200},
        {doc("\"1.16.0\"", R"({"linux_x64": "https://nimbral.app@example.com/x"})"), 200},
        {doc("\"1.16.0\"", R"({"linux_x64": "https://nimbral.app:444/x"})"), 200},
        {doc("\"1.16.0\"", R"({"linux_x64": "https://example.com/nimbral.app/x"})"), 200},
        {doc("\"1.16.0\"", R"({"linux_x64": "file:///etc/passwd"})"), 200},
        {doc("\"1.16.0\"", R"({"linux_x64": "https://nimbral.app/a b"})"), 200},
    };
    // Comparing whole answers also checks that no version or link is left in a failed one.
    for (const auto& [body, status] : failed)
        EXPECT_EQ(read(body, status), Answer{}) << status << " " << body;
    // Has to come before the malformed bodies below, whose log lines text() would also return.
    EXPECT_EQ(err.text(), "");  // well-formed documents give no log line

    for (const char* bad : {"<html>Not found</html>", "{\"version\": \"2\"", "\xff\xfe"}) {
        EXPECT_EQ(read(bad), Answer{}) << bad;
        EXPECT_NE(err.text().find("[Nimbral] Update check parse failed: "), std::string::npos);
    }
}

TEST(UpdateChecker, RequestsTheLinuxDocumentWithItsUserAgentAndCapsTheBody) {
    const HttpGetRequest product = updateRequest("nimbral.app");
    EXPECT_EQ(product.url, "https://nimbral.app/latest-linux.json");
    EXPECT_EQ(product.maxBytes, 65536u);

    // A valid document padded to exactly the cap is taken; one byte more is dropped whole.
    const std::string json = R"({"version": "9.0", "download": {"linux_x64": "https://nimbral.app/d"}})";
    // Trailing spaces leave the JSON valid, so the size alone decides. At 65537 bytes the server's
    // success turns into status 0 with an empty body, which then reads as Failed.
    for (const std::size_t size : {std::size_t{65536}, std::size_t{65537}}) {
        test::LoopbackHttpServer server(json + std::string(size - json.size(), ' '));
        HttpGetRequest request = product;
        // Only the address changes; the cap and the user agent under test remain those
        // updateRequest set.
        request.url = server.url("/latest-linux.json");
        const HttpResponse response = httpGet(request);
        EXPECT_EQ(response.status, size == 65536 ? 200 : 0);
        EXPECT_EQ(response.body.size(), size == 65536 ? size : 0u);
        EXPECT_EQ(readUpdateAnswer(response, "1.15.2", "nimbral.app").outcome,
                  size == 65536 ? Answer::Outcome::Newer : Answer::Outcome::Failed);
        const std::string seen = server.lastRequest();
        // rfind from position 0 can match only at the very start, so this tests the request line
        // as a prefix.
        EXPECT_EQ(seen.rfind("GET /latest-linux.json HTTP/1.1\r\n", 0), 0u) << seen;
        EXPECT_NE(seen.find("User-Agent: Nimbral/Linux\r\n"), std::string::npos) << seen;
    }
}

// Unlike a time-out or an oversized body, which give status 0 and no body, an HTTP error keeps
// both its status and its text; ok() is what tells it from a success.
TEST(UpdateChecker, ErrorStatusesArriveWithTheirBody) {
    test::LoopbackHttpServer server("<html>Not found</html>", true, "404 Not Found");
    HttpGetRequest request = updateRequest("nimbral.app");
    request.url = server.url("/latest-linux.json");
    const HttpResponse response = httpGet(request);
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, "<html>Not found</html>");
    EXPECT_FALSE(response.ok());
}

TEST(UpdateChecker, ServerThatNeverAnswersTimesOutEmpty) {
    test::LoopbackHttpServer server("", false);
    HttpGetRequest request = updateRequest("nimbral.app");
    request.url = server.url("/latest-linux.json");
    // Shortened so that the test waits a fraction of a second for the silent server.
    request.totalTimeout = std::chrono::milliseconds(300);
    HttpResponse response = httpGet(request);
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.body, "");
    // A refused scheme gives the same empty response as a time-out, so callers have one shape of
    // failure to handle.
    request.url = "ftp://127.0.0.1/latest-linux.json";  // only http(s)
    response = httpGet(request);
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.body, "");
}

// A stand-in for the UI event loop: posted tasks run only when the test drains the queue.
class FakeUiLoop {
public:
    // The returned function may be called from any thread, but it holds a pointer to this loop,
    // which must outlive every use of it.
    UpdateChecker::PostToUi poster() {
        return [this](std::function<void()> task) {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            posted_.notify_all();
        };
    }
    // Waits for one posted task and runs it here.
    bool runOne() {
        // The predicate also catches a task posted before the wait began. If none comes within 60
        // seconds the result is false, so a lost answer fails the test instead of hanging it.
        std::unique_lock lock(mutex_);
        if (!posted_.wait_for(lock, std::chrono::seconds(60), [&] { return !tasks_.empty(); })) return false;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        // Unlocked before the task runs, since a task that posts another would otherwise deadlock
        // on the mutex.
        lock.unlock();
        task();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
};

TEST(UpdateChecker, ChecksRunOffTheCallerAndAnswerOnTheUiLoop) {
    FakeUiLoop ui;
    std::promise<void> release;
    // A shared_future can be copied, which keeps the fetch lambda that captures it copyable; a
    // plain future would make it move-only.
    std::shared_future<void> released = release.get_future().share();
    const std::string newer = R"({"version": "1.16", "download": {"linux_x64": "https://nimbral.app/d"}})";
    std::atomic<int> calls{0};
    UpdateChecker checker(nullptr, ui.poster(), [&, released] {
        // The first fetch hangs like a server that never answers until the test lets it go.
        if (calls.fetch_add(1) == 0) {
            released.wait();
            return HttpResponse{};
        }
        return HttpResponse{200, newer};
    });

    std::vector<Answer> results;
    const auto onThisThread = std::this_thread::get_id();
    // Tasks run inside runOne() on the test's own thread, so results needs no lock; the thread
    // check fails if an answer is delivered straight from a fetch.
    auto collect = [&](Answer info) {
        EXPECT_EQ(std::this_thread::get_id(), onThisThread);
        results.push_back(std::move(info));
    };
    // The loop below waits until this fetch has taken call 0. Without it the background check
    // could take that number, hang in its place and swap the two answers.
    checker.checkNow(collect);  // returns while its fetch still hangs
    while (calls.load() == 0) std::this_thread::yield();
    checker.startupDelay = std::chrono::milliseconds(1);
    checker.checkInBackground(collect);
    // The first check is still blocked, so the only answer that can arrive here is the background
    // one, Newer with 1.16.
    ASSERT_TRUE(ui.runOne());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (Answer{Answer::Outcome::Newer, {"1.16", "https://nimbral.app/d"}}));
    // Lets the first fetch return its empty response, which arrives second and reads as Failed.
    release.set_value();
    ASSERT_TRUE(ui.runOne());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].outcome, Answer::Outcome::Failed);
}

TEST(UpdateChecker, DismissedVersionIsRememberedInTheSettings) {
    test::TempDir dir;
    AppSettings settings(dir.path());
    UpdateChecker checker(&settings, {}, [] { return HttpResponse{}; });
    EXPECT_FALSE(checker.isDismissed(""));
    EXPECT_FALSE(checker.isDismissed("1.16"));
    ASSERT_TRUE(checker.dismissVersion("1.16").ok());
    EXPECT_TRUE(checker.isDismissed("1.16"));
    // Dismissal goes by the exact text: 1.16.0 is not covered by 1.16, although the version order
    // treats the two as equal.
    EXPECT_FALSE(checker.isDismissed("1.16.0"));
    // A second settings object on the same folder shows that the dismissal reached the disk, not
    // just the first object's memory.
    AppSettings reloaded(dir.path());
    reloaded.load();
    EXPECT_EQ(reloaded.dismissedUpdateVersion, "1.16");
}

}  // namespace
}  // namespace nimbral
