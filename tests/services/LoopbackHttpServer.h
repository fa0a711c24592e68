// A one-thread HTTP/1.1 server on 127.0.0.1 that answers every request with one canned body, or never answers.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace nimbral::test {

// Construction opens a listening socket on a port the kernel picks and starts a thread that
// handles one connection at a time until destruction. For each connection the thread reads up to
// the end of the headers, stores the request under the mutex, and only then replies, so a client
// that has its answer finds its own request in lastRequest(). Waits for a connection or for data
// are short polls that recheck stop_, which lets the destructor end the thread.
class LoopbackHttpServer {
public:
    // With answer false the server accepts, reads the request and then stays silent.
    explicit LoopbackHttpServer(std::string body, bool answer = true, std::string status = "200 OK")
        : body_(std::move(body)), answer_(answer), status_(std::move(status)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        // The address was bound with port 0, so the real port is known only after getsockname has
        // filled it in.
        port_ = ntohs(address.sin_port);
        // Started in the body because mutex_ and request_ are declared after thread_ and would not
        // exist yet in the initializer list.
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackHttpServer() {
        stop_ = true;
        // Joined before the listener is closed, so the thread never polls a closed descriptor.
        thread_.join();
        ::close(listener_);
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::string lastRequest() {
        std::lock_guard lock(mutex_);
        return request_;
    }

private:
    bool waitReadable(int fd) {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            // A closed peer also counts as readable; recv then returns 0 and ends the read.
            if (::poll(&p, 1, 20) > 0) return true;
        }
        return false;
    }

    void serve() {
        while (waitReadable(listener_)) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string request;
            char buffer[4096];
            // Searches all the text so far, since the blank line can arrive split over two reads.
            while (request.find("\r\n\r\n") == std::string::npos && waitReadable(client)) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            {
                std::lock_guard lock(mutex_);
                request_ = request;
            }
            // Without an answer the connection is held open until destruction, and no other client
            // is accepted meanwhile.
            if (answer_) {
                const std::string response = "HTTP/1.1 " + status_ + "\r\nContent-Type: application/json\r\nContent-Length: " +
                                             std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
                std::size_t sent = 0;
                while (sent < response.size()) {
                    // send may take only part of the response, hence the loop. MSG_NOSIGNAL makes
                    // a client that has gone an error return instead of a SIGPIPE that would end
                    // the test process.
                    const ssize_t n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += static_cast<std::size_t>(n);
                }
            } else {
                while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ::close(client);
        }
    }

    std::string body_;
    bool answer_;
    std::string status_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::string request_;
};

}  // namespace nimbral::test
