#pragma once
// Database connections are not shared between threads: each request borrows
// one for the length of a call and gives it back, so a pool of them serves
// the HTTP worker threads without a lock held across a query.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zuzu::server {

template <typename Connection>
class ConnectionPool {
public:
    using Factory = std::function<std::unique_ptr<Connection>()>;

    ConnectionPool(Factory factory, std::size_t maxConnections)
        : factory_(std::move(factory)), max_(maxConnections) {}

    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> c)
            : pool_(pool), connection_(std::move(c)) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { pool_.Return(std::move(connection_), broken_); }
        Connection& operator*() { return *connection_; }
        Connection* operator->() { return connection_.get(); }
        // A connection left in an unknown state is closed, not reused.
        void MarkBroken() { broken_ = true; }

    private:
        ConnectionPool& pool_;
        std::unique_ptr<Connection> connection_;
        bool broken_ = false;
    };

    Lease Borrow() {
        std::unique_lock lock(mutex_);
        available_.wait(lock, [&] { return !idle_.empty() || open_ < max_; });
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(c));
        }
        ++open_;
        lock.unlock();
        try {
            return Lease(*this, factory_());
        } catch (...) {
            std::lock_guard relock(mutex_);
            --open_;
            available_.notify_one();
            throw;
        }
    }

private:
    void Return(std::unique_ptr<Connection> c, bool broken) {
        std::lock_guard lock(mutex_);
        if (broken || !c) {
            --open_;
        } else {
            idle_.push_back(std::move(c));
        }
        available_.notify_one();
    }

    Factory factory_;
    std::size_t max_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t open_ = 0;
};

} // namespace zuzu::server
