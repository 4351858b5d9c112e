#include "KorvexUtil/Stop.h"

#include <atomic>

namespace Korvex::Stop {

namespace {

// A signal handler may touch only a lock-free atomic or a volatile std::sig_atomic_t.
std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

} // namespace

void request() noexcept
{
    requested.store(true, std::memory_order_relaxed);
}

void withdraw() noexcept
{
    requested.store(false, std::memory_order_relaxed);
}

bool is_requested() noexcept
{
    return requested.load(std::memory_order_relaxed);
}

void check_point()
{
    if (is_requested()) raise<Requested>("given up on request");
}

} // namespace Korvex::Stop
