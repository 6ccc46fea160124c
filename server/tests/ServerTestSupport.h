#pragma once
// What the server tests share: a fake clock, a fresh database of the back
// end under test, and a server on a loopback port with a client for it.
//
// The back end comes from the environment: ZUZU_TEST_BACKEND=postgresql with
// ZUZU_TEST_PG_URL naming a throwaway database (the PostgreSQL test script
// makes one), else SQLite in a temporary folder.

#include "Clock.h"
#include "CommunityServer.h"
#include "Storage.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <httplib.h>
#include <memory>
#include <string>
#include <thread>

namespace zuzu::server::testing {

class FakeClock final : public Clock {
public:
    std::chrono::steady_clock::time_point Monotonic() override {
        return std::chrono::steady_clock::time_point(offset_);
    }
    std::int64_t UnixSeconds() override { return 1'750'000'000 + offset_.count(); }
    void Advance(std::chrono::seconds s) { offset_ += s; }

private:
    std::chrono::seconds offset_{1'000'000};
};

bool UsePostgres();

// A connection location for an empty database of the back end under test:
// an SQLite file in a fresh folder, or the test PostgreSQL database with
// every table dropped.
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();
    const std::string& Location() const { return location_; }
    // Runs SQL directly, beside the storage (to fake an old or new schema).
    void Exec(const std::string& sql);

private:
    std::filesystem::path folder_;
    std::string location_;
};

// A CommunityServer on 127.0.0.1 with a port of its own, served on a thread.
class TestServer {
public:
    TestServer(Storage& storage, Clock& clock, ServerOptions options = {});
    ~TestServer();
    int Port() const { return port_; }
    httplib::Client Client() const;

private:
    CommunityServer community_;
    httplib::Server http_;
    int port_ = 0;
    std::thread thread_;
};

// Percent-encodes every byte but letters and digits.
std::string Encode(std::string_view bytes);

// The value of the owner cookie in a Set-Cookie header.
std::string OwnerCookie(const httplib::Result& r);

} // namespace zuzu::server::testing
