// Result<T, E>: a value or an error, never both. Small stand-in for std::expected
// (C++23) so that errors are values and exceptions never cross a boundary. Shared by the
// program and the converters.
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace leaf {

template <class E>
struct Err {
    E error;
};
template <class E>
Err(E) -> Err<E>;

template <class E>
Err<std::decay_t<E>> make_err(E&& e) {
    return Err<std::decay_t<E>>{std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Result {
  public:
    using value_type = T;
    using error_type = E;

    Result(T value) : m_v(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
    template <class U, std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                            !std::is_same_v<std::decay_t<U>, Result> &&
                                            !std::is_same_v<std::decay_t<U>, T>,
                                        int> = 0>
    Result(U&& value) : m_v(std::in_place_index<0>, T(std::forward<U>(value))) {}  // NOLINT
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

    E& error() & {
        assert(!ok());
        return std::get<1>(m_v);
    }
    const E& error() const& {
        assert(!ok());
        return std::get<1>(m_v);
    }
    E&& error() && {
        assert(!ok());
        return std::get<1>(std::move(m_v));
    }

    T value_or(T fallback) const& { return ok() ? std::get<0>(m_v) : std::move(fallback); }

  private:
    std::variant<T, E> m_v;
};

// Result of an operation that yields nothing on success.
struct Unit {
    bool operator==(const Unit&) const = default;
};

template <class E>
using Status = Result<Unit, E>;

inline constexpr Unit ok_unit{};

}  // namespace leaf
