/*
 * Declares the component interfaces that the test plugin's classes implement.
 */
#pragma once

#include "KorvexUtil/Interface.h"

namespace Korvex::Test {

struct ICounter : IComponent<ICounter> {
    virtual int next() = 0;
};

struct IQuiet : IComponent<IQuiet> {};

} // namespace Korvex::Test
