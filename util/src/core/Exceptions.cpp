#include "KorvexUtil/Exceptions.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/get_error_info.hpp>

#include <cstdlib>
#include <iostream>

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

void assertion_failed(const char* condition, const char* file, int line)
{
    std::cerr << file << ':' << line << ": consistency check failed: " << condition << '\n';
    std::abort();
}

} // namespace Korvex
