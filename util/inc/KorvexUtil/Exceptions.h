#pragma once

#include "KorvexUtil/String.h"

#include <boost/exception/exception.hpp>
#include <boost/exception/info.hpp>
#include <boost/stacktrace/stacktrace.hpp>
#include <boost/throw_exception.hpp>

#include <exception>
#include <string>

namespace Korvex {

using errmsg = boost::error_info<struct tag_errmsg, std::string>;
using stack_traced_t = boost::error_info<struct tag_stacktrace, boost::stacktrace::stacktrace>;

/// The base of all toolkit errors. `what()` holds the message, the throw location and the stack trace.
struct Exception : virtual std::exception, virtual boost::exception {
    const char* what() const noexcept override;
};

/// A bad value, bad configuration or missing data.
struct ValueError : virtual Exception {};

/// An index outside its range.
struct IndexError : virtual ValueError {};

/// An object of the wrong dynamic type.
struct TypeError : virtual Exception {};

/// A broken internal invariant.
struct LogicError : virtual Exception {};

/// Throws a toolkit error with the current stack trace and source location attached.
#define THROW(error)                                                                                         \
    BOOST_THROW_EXCEPTION(boost::enable_error_info(error)                                                    \
                          << ::Korvex::stack_traced_t(boost::stacktrace::stacktrace()))

/// Throws an `Err` with a printf-style message. Text from outside belongs in the arguments, never the format.
template <typename Err, typename... Args>
[[noreturn]] void raise(const std::string& form, const Args&... args)
{
    THROW(Err{} << errmsg{String::format(form, args...)});
}

/// The plain message of any error, without location or stack trace.
std::string message_of(const std::exception& error);

/// Throws the error being handled once more, with its message on one line and led by `subject`, unless it is
/// already. A toolkit error keeps its type and its stack trace; any other becomes a `ValueError`.
[[noreturn]] void rethrow_concerning(const std::string& subject);

/// Runs `action`, and has its error name the file, member or component that it concerns.
template <typename Action>
auto concerning(const std::string& subject, Action&& action)
{
    try {
        return action();
    } catch (const std::exception&) {
        rethrow_concerning(subject);
    }
}

/// Reports a failed `KORVEX_ASSERT` and stops the program.
[[noreturn]] void assertion_failed(const char* condition, const char* file, int line);

/// A consistency check of our own logic. Unlike `assert` it stays on in every build.
#define KORVEX_ASSERT(condition)                                                                             \
    ((condition) ? void() : ::Korvex::assertion_failed(#condition, __FILE__, __LINE__))

} // namespace Korvex
