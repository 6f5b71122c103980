#include "support/local_http_server.h"

#include <fcntl.h>
#include <httplib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

namespace tovalo::testing {

namespace {

// The server adds these to every request it parses; the client never sent them.
constexpr std::array<std::string_view, 4> kAddedByServer = {"REMOTE_ADDR", "REMOTE_PORT",
                                                            "LOCAL_ADDR", "LOCAL_PORT"};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

RecordedRequest recorded(const httplib::Request& request, std::string body) {
    RecordedRequest result;
    result.method = request.method;
    result.target = request.target;
    for (const auto& [name, value] : request.headers) {
        if (std::find(kAddedByServer.begin(), kAddedByServer.end(), name) == kAddedByServer.end()) {
            result.headers.emplace_back(name, value);
        }
    }
    result.body = std::move(body);
    return result;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

LocalHttpServer::LocalHttpServer() : server_(std::make_unique<httplib::Server>()) {
    // One worker and no keep-alive: requests are handled strictly one after another, and every
    // answer closes its connection, as the clients under test expect of their servers.
    server_->new_task_queue = [] { return new httplib::ThreadPool(1); };
    server_->set_keep_alive_max_count(1);
    // Programs the tests start must not inherit the listening socket and keep the port alive.
    server_->set_socket_options([](socket_t socket) {
        httplib::default_socket_options(socket);
        ::fcntl(socket, F_SETFD, FD_CLOEXEC);
    });
    auto bodiless = [this](const httplib::Request& request, httplib::Response& response) {
        answer(request, std::string(), response);
    };
    // Bodies are pulled through the content reader: it undoes the transfer coding but, unlike
    // the library's own body reading, applies no size limit or form parsing by content type.
    auto withBody = [this](const httplib::Request& request, httplib::Response& response,
                           const httplib::ContentReader& read) {
        std::string body;
        if (read([&body](const char* data, std::size_t size) {
                body.append(data, size);
                return true;
            })) {
            answer(request, std::move(body), response);
        }  // else the client went away mid-body: nothing to record or answer
    };
    const std::string anyPath = ".*";
    server_->Get(anyPath, bodiless);  // also serves HEAD, without the body
    server_->Options(anyPath, bodiless);
    server_->Post(anyPath, withBody);
    server_->Put(anyPath, withBody);
    server_->Patch(anyPath, withBody);
    server_->Delete(anyPath, withBody);

    errno = 0;
    const int port = server_->bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        throw std::system_error(errno != 0 ? errno : EADDRNOTAVAIL, std::generic_category(),
                                "LocalHttpServer: bind");
    }
    port_ = static_cast<std::uint16_t>(port);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only closes a server that is already running, so it must not come earlier.
    while (!server_->is_running()) {
        std::this_thread::yield();
    }
}

LocalHttpServer::~LocalHttpServer() {
    stop();
}

std::string LocalHttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LocalHttpServer::setDefaultResponse(int status, std::string body) {
    std::lock_guard lock(mutex_);
    defaultReply_ = Reply{status, std::move(body), {}};
}

void LocalHttpServer::enqueueResponse(int status, std::string body) {
    std::lock_guard lock(mutex_);
    queued_.push_back(Reply{status, std::move(body), {}});
}

void LocalHttpServer::enqueueRedirect(int status, std::string location) {
    std::lock_guard lock(mutex_);
    queued_.push_back(Reply{status, std::string(), std::move(location)});
}

std::vector<RecordedRequest> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool LocalHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return requestArrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void LocalHttpServer::stop() {
    std::lock_guard lock(stopMutex_);
    if (stopped_) {
        return;
    }
    stopped_ = true;
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void LocalHttpServer::answer(const httplib::Request& request, std::string body,
                             httplib::Response& response) {
    Reply reply;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(recorded(request, std::move(body)));
        if (queued_.empty()) {
            reply = defaultReply_;
        } else {
            reply = std::move(queued_.front());
            queued_.pop_front();
        }
    }
    requestArrived_.notify_all();
    response.status = reply.status;
    if (!reply.location.empty()) {
        response.set_header("Location", reply.location);
    }
    response.set_content(reply.body, "application/json");
}

}  // namespace tovalo::testing
