// Shared states registered once at start-up and lent to command handlers by type.
#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

namespace vantel {

class StateRegistry {
public:
    // Registers `state` under its type. A type that is already registered keeps
    // its first state; the call then returns false.
    template <class T>
    bool manage(std::shared_ptr<T> state) {
        std::lock_guard lock(m_mutex);
        return m_states.emplace(std::type_index(typeid(T)), std::move(state)).second;
    }

    template <class T>
    std::shared_ptr<T> try_get() const {
        std::lock_guard lock(m_mutex);
        auto it = m_states.find(std::type_index(typeid(T)));
        if (it == m_states.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

    // The registered state of type T. Every state is registered before the first
    // command, so a miss is a programming error.
    template <class T>
    T& get() const {
        auto state = try_get<T>();
        if (!state) throw std::logic_error(std::string("state not registered: ") + typeid(T).name());
        return *state;
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_states;
};

}  // namespace vantel
