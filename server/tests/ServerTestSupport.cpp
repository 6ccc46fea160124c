/*
 * Sets up what the server tests need. The back end comes from the environment: an SQLite file in a
 * fresh temporary folder, or a PostgreSQL database whose public schema is wiped. TestDatabase
 * hands out the location, and its Exec runs raw SQL on a new connection for each call. TestServer
 * installs a CommunityServer on a loopback port and serves it on its own thread until destruction.
 * Encode and OwnerCookie help tests build requests and read responses.
 */
#include "ServerTestSupport.h"

#include <cstdlib>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdexcept>
#include <stdlib.h>

namespace zuzu::server::testing {

bool UsePostgres() {
    const char* backend = std::getenv("ZUZU_TEST_BACKEND");
    // Only the exact value "postgresql" selects PostgreSQL; unset or any other value means SQLite.
    return backend && std::string(backend) == "postgresql";
}

namespace {

std::string PostgresUrl() {
    const char* url = std::getenv("ZUZU_TEST_PG_URL");
    // An empty variable counts as unset.
    if (!url || !*url) {
        throw std::runtime_error("ZUZU_TEST_BACKEND=postgresql needs ZUZU_TEST_PG_URL");
    }
    return url;
}

void PostgresExec(const std::string& sql) {
    PGconn* c = PQconnectdb(PostgresUrl().c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::string message = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("cannot reach the test database: " + message);
    }
    // Every statement in sql runs in one PQexec; the status checked below is that of the last
    // result. The warning level hides notices such as those from DROP ... CASCADE.
    PGresult* r = PQexec(c, ("SET client_min_messages = warning; " + sql).c_str());
    auto status = PQresultStatus(r);
    std::string message = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    // Accepting TUPLES_OK lets SQL that ends in a SELECT pass.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw std::runtime_error("test database: " + message);
    }
}

} // namespace

TestDatabase::TestDatabase() {
    if (UsePostgres()) {
        location_ = PostgresUrl();
        // folder_ stays empty here, so the destructor removes nothing; location_ is the URL
        // itself.
        PostgresExec("DROP SCHEMA public CASCADE; CREATE SCHEMA public;");
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "zuzu-server-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so pattern then names the created folder.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("no temporary folder");
    }
    folder_ = pattern;
    location_ = (folder_ / "zuzu.db").string();
}

TestDatabase::~TestDatabase() {
    if (!folder_.empty()) {
        std::error_code ignored;
        // Errors are swallowed so the destructor never throws.
        std::filesystem::remove_all(folder_, ignored);
    }
}

void TestDatabase::Exec(const std::string& sql) {
    if (UsePostgres()) {
        PostgresExec(sql);
        return;
    }
    sqlite3* db = nullptr;
    // Each call opens its own connection beside the storage's and closes it before returning.
    sqlite3_open(location_.c_str(), &db);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        throw std::runtime_error("test database: " + message);
    }
}

TestServer::TestServer(Storage& storage, Clock& clock, ServerOptions options)
    : community_(storage, clock, options) {
    community_.Install(http_);
    // Binding before listening makes port_ known before the constructor returns.
    port_ = http_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("no loopback port");
    }
    thread_ = std::thread([this] { http_.listen_after_bind(); });
    // stop() does nothing before the loop runs, so wait for it to start.
    while (!http_.is_running()) {
        std::this_thread::yield();
    }
}

TestServer::~TestServer() {
    http_.stop();
    thread_.join();
}

httplib::Client TestServer::Client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_keep_alive(false);
    return c;
}

std::string Encode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        // Only ASCII letters and digits pass; a space becomes "%20" and the UTF-8 bytes C3 A9
        // become "%C3%A9".
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::string OwnerCookie(const httplib::Result& r) {
    if (!r || !r->has_header("Set-Cookie")) {
        return {};
    }
    std::string header = r->get_header_value("Set-Cookie");
    std::string prefix = std::string(kOwnerCookie) + "=";
    // Only the first Set-Cookie header counts, and only when it starts with the owner cookie's
    // name. With "owner=abc; Path=/" the result is "abc"; without ';', find gives npos, the length
    // is huge, and substr takes the rest.
    if (header.rfind(prefix, 0) != 0) {
        return {};
    }
    return header.substr(prefix.size(), header.find(';') - prefix.size());
}

} // namespace zuzu::server::testing
