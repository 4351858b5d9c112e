#include "Interfaces.h"

#include "KorvexUtil/NamedFactory.h"

namespace Korvex::Test {

class Counter : public ICounter, public IQuiet {
public:
    int next() override { return ++m_count; }

private:
    int m_count = 0;
};

class Stone : public IQuiet {};

KORVEX_FACTORY(Counter, ICounter, IQuiet)
KORVEX_FACTORY(Stone, IQuiet)

// A maker that makes nothing. The linker adds `make_Unplaced_factory`, a maker without an address.
extern "C" void* make_Hollow_factory()
{
    return nullptr;
}

} // namespace Korvex::Test
