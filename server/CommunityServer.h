#pragma once
// The pages of the community site on an HTTP server: registration and score
// submission, the leaderboard, taught pairs and the shared knowledge, the
// forum page. All state lives in the Storage, so any number of processes
// may serve one database.

#include "Clock.h"
#include "RateLimiter.h"
#include "Storage.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace zuzu::server {

class Form;

struct ServerOptions {
    // Writes (registrations, score posts, uploads) one client address may
    // make per minute before it is refused; 0 for no limit.
    int writesPerMinute = 30;
    std::chrono::seconds blockFor{600};
    std::int64_t pageSize = 100;
    // Behind a load balancer every connection comes from the balancer: the
    // client is then the last address it appended to X-Forwarded-For. Off
    // by default, since a client talking to us directly could forge it.
    bool behindProxy = false;
};

inline constexpr const char* kOwnerCookie = "zuzu_owner";

class CommunityServer {
public:
    CommunityServer(Storage& storage, Clock& clock, ServerOptions options);

    // Routes, limits and headers on the HTTP server.
    void Install(httplib::Server& http);

private:
    void RegistrationPage(const httplib::Request& req, httplib::Response& res);
    void LogonPost(const httplib::Request& req, httplib::Response& res);
    void ChartPage(const httplib::Request& req, httplib::Response& res);
    void Upload(const httplib::Request& req, httplib::Response& res);
    void CommunityPage(const httplib::Request& req, httplib::Response& res);
    void Knowledge(const httplib::Request& req, httplib::Response& res);

    void Register(const Form& form, httplib::Response& res);
    void SubmitScores(const Form& form, const httplib::Request& req, httplib::Response& res);
    bool AllowWrite(const httplib::Request& req, httplib::Response& res);
    std::string ClientAddress(const httplib::Request& req) const;

    Storage& storage_;
    Clock& clock_;
    ServerOptions options_;
    RateLimiter limiter_;
};

} // namespace zuzu::server
