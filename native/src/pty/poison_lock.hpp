// A value behind a lock that remembers when a holder ended abnormally. The
// terminal's slots use it so that a slot left half-changed by a failure is never
// trusted again: every later command that needs it reports the lock instead.
#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vantel {

template <class T>
class PoisonLock {
public:
    explicit PoisonLock(std::string name, T initial = T{}) : m_name(std::move(name)), m_value(std::move(initial)) {}
    PoisonLock(const PoisonLock&) = delete;
    PoisonLock& operator=(const PoisonLock&) = delete;

    // Holds the lock for as long as it lives. An exception that leaves the
    // guard's scope marks the lock poisoned for good.
    class Guard {
    public:
        T& operator*() { return m_owner->m_value; }
        T* operator->() { return &m_owner->m_value; }

        Guard(Guard&& other) noexcept
            : m_owner(other.m_owner), m_lock(std::move(other.m_lock)), m_exceptions(other.m_exceptions) {
            other.m_owner = nullptr;
        }
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (m_owner && m_lock.owns_lock() && std::uncaught_exceptions() > m_exceptions) m_owner->m_poisoned = true;
        }

    private:
        friend class PoisonLock;
        Guard(PoisonLock* owner, std::unique_lock<std::mutex> lock)
            : m_owner(owner), m_lock(std::move(lock)), m_exceptions(std::uncaught_exceptions()) {}

        PoisonLock* m_owner;
        std::unique_lock<std::mutex> m_lock;
        int m_exceptions;
    };

    // The guard, or nothing when the lock is poisoned (then nothing is held).
    std::optional<Guard> lock() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_poisoned) return std::nullopt;
        return Guard(this, std::move(lock));
    }

    const std::string& name() const { return m_name; }
    // The error text a command answers when it meets this lock poisoned.
    std::string poisoned_text() const { return m_name + " lock poisoned"; }

private:
    std::string m_name;
    std::mutex m_mutex;
    bool m_poisoned = false;  // written and read only under m_mutex
    T m_value;
};

}  // namespace vantel
