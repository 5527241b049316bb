#pragma once

#include <QString>

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

// Why an operation failed, handed back to the caller that decides what to do.
//
// The number is the platform's own code (errno for system calls, the Qt error
// enum value for QFile/QSaveFile and socket errors, the native code of the
// database driver), the message is that platform's description of it, and the
// source names the component that failed ("QFile", "QTcpSocket",
// "QSqlDatabase", "OpenSSL", "C++" for a caught exception).
struct Error {
    qint32 number = 0;
    QString message;
    QString source;

    // errno with strerror's text.
    static Error fromErrno(int errnoValue, const QString& source);
    // A caught std::exception: 0x80004005 with what(), an allocation failure 7 "Out of memory".
    static Error fromException(const std::exception& e);

    // "message ($HEX), Source source"; a negative number appears as its
    // 32-bit two's complement. The part after "Can't ...: " in the logs.
    QString describe() const;

    friend bool operator==(const Error&, const Error&) = default;
};

// Either a value or the Error that kept the operation from making it.
//
//   Result<QByteArray> readAll(const QString& path);
//   const auto data = readAll(path);
//   if (!data)
//       return reportFailure(QStringLiteral("Can't read ") + path, data.error());
//   use(*data);
//
// Result<void> (spelled Status) carries only success or the Error:
//   Status removeFile(const QString& path);   // return {}; or return Error{...};
//
// value() and error() must only be called on the matching side. A
// Result<bool> tests as ok(), not as its value.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(const T& value) : m_state(std::in_place_index<0>, value) {}
    Result(T&& value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(const Error& error) : m_state(std::in_place_index<1>, error) {}
    Result(Error&& error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // The value, or fallback when the operation failed.
    T valueOr(T fallback) const& { return ok() ? value() : std::move(fallback); }

    const Error& error() const { return std::get<1>(m_state); }

private:
    static_assert(!std::is_same_v<std::remove_cv_t<T>, Error>, "a Result of an Error is ambiguous");
    std::variant<T, Error> m_state;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;  // success
    Result(const Error& error) : m_failed(true), m_error(error) {}
    Result(Error&& error) : m_failed(true), m_error(std::move(error)) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }

    const Error& error() const { return m_error; }

private:
    bool m_failed = false;
    Error m_error;
};

using Status = Result<void>;
