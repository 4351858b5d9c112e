#pragma once

#include "KorvexUtil/Exceptions.h"

/// A request to give up the work in hand, which the program that runs the nodes may make at any time, even
/// from a signal handler, and which the nodes look at where they can stop without harm.
namespace Korvex::Stop {

/// Thrown at a check point once a stop was requested. It is no `ValueError`, so that no node takes it for a
/// bad input and goes on.
struct Requested : virtual Exception {};

/// Safe to call from a signal handler: it only stores to a lock-free atomic.
void request() noexcept;

/// Withdraws the request, for a caller that has seen it through and goes on.
void withdraw() noexcept;

bool is_requested() noexcept;

/// Throws `Requested` if a stop was requested. Cheap enough for every pass of a loop whose body is not.
void check_point();

} // namespace Korvex::Stop
