// Result<T, E>: a value or an error, never both. The library's own small stand-in for
// std::expected, so that errors are values and no exception leaves the library.
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace leafscan {

template <class E>
struct Err {
    E error;
};
template <class E>
Err(E) -> Err<E>;

template <class T, class E>
class [[nodiscard]] Result {
  public:
    using value_type = T;
    using error_type = E;

    Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
    template <class F>
    Result(Err<F> err) : m_v(std::in_place_index<1>, E(std::move(err.error))) {}  // NOLINT

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(m_v);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(m_v);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(m_v));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const& {
        assert(!ok());
        return std::get<1>(m_v);
    }
    E&& error() && {
        assert(!ok());
        return std::get<1>(std::move(m_v));
    }

  private:
    std::variant<T, E> m_v;
};

}  // namespace leafscan
