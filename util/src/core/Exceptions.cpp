/*
 * Extracts the messages of exceptions and puts the subject concerned in front of them.
 * `rethrow_concerning` must be called from within a catch block, since its bare `throw` ends the
 * program when no exception is being handled.
 */
#include "KorvexUtil/Exceptions.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/get_error_info.hpp>

#include <cstdlib>
#include <iostream>
#include <new>

namespace Korvex {

const char* Exception::what() const noexcept
{
    return boost::diagnostic_information_what(*this);
}

std::string message_of(const std::exception& error)
{
    const std::string* message = boost::get_error_info<errmsg>(error);
    return message ? *message : error.what();
}

void rethrow_concerning(const std::string& subject)
{
    const auto reworded = [lead = subject + ": "](const std::string& message) {
        // A message that already begins with the subject is not given it twice.
        return String::one_line(message.starts_with(lead) ? message : lead + message);
    };
    try {
        throw;
    } catch (Exception& error) {
        // Changed in place and thrown on, so the exception keeps its own type; others become
        // `ValueError`.
        error << errmsg{reworded(message_of(error))};
        throw;
    } catch (const std::bad_alloc&) {
        raise<ValueError>("%s", reworded("out of memory"));
    } catch (const std::exception& error) {
        raise<ValueError>("%s", reworded(message_of(error)));
    }
}

void assertion_failed(const char* condition, const char* file, int line)
{
    std::cerr << file << ':' << line << ": consistency check failed: " << condition << '\n';
    std::abort();
}

} // namespace Korvex
