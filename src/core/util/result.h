#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tw {

// The error half of a Result: a message meant for the user or the log.
struct Error {
    std::string message;
    // The same failure in a few words where the failing call has them (the
    // HTTP client: libcurl's words for the kind of transfer error), else empty.
    std::string brief{};
};

inline const std::string& no_error_message() {
    static const std::string EMPTY;
    return EMPTY;
}

// A value or an error. Fallible operations return this instead of a bool and
// an out-parameter. A result must be looked at: a caller that ignores one on
// purpose casts it to void and says why.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : data_(std::move(value)) {}
    Result(Error error) : data_(std::move(error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    T* operator->() { return &std::get<0>(data_); }
    const T* operator->() const { return &std::get<0>(data_); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // The value, or `fallback` when this holds an error.
    template <typename U>
    T value_or(U&& fallback) const& {
        return ok() ? std::get<0>(data_) : static_cast<T>(std::forward<U>(fallback));
    }
    template <typename U>
    T value_or(U&& fallback) && {
        return ok() ? std::get<0>(std::move(data_)) : static_cast<T>(std::forward<U>(fallback));
    }

    // The reason of a failure; empty for a value.
    const std::string& error() const { return ok() ? no_error_message() : std::get<1>(data_).message; }
    // The error itself, to hand on as another Result's error.
    const Error& error_info() const { return std::get<1>(data_); }

private:
    std::variant<T, Error> data_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    // The reason of a failure; empty on success.
    const std::string& error() const { return ok() ? no_error_message() : error_->message; }
    const Error& error_info() const { return *error_; }

private:
    std::optional<Error> error_;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

// `context` + ": " + the reason of a failed result, for adding where a
// failure happened to the reason it carries.
template <typename T>
Error error_with_context(const std::string& context, const Result<T>& failed) {
    return Error{context + ": " + failed.error()};
}

}  // namespace tw
