#pragma once

#include "KorvexUtil/Interface.h"

#include <string>
#include <vector>

namespace Korvex {

/// A node of the data-flow graph. Types are given by their run-time names, `typeid(T).name()`.
class INode : public IComponent<INode> {
public:
    enum NodeCategory { functionNode = 3, faninNode = 7 };

    /// Which calling convention the node follows.
    virtual NodeCategory category() const = 0;

    /// The type of the node's interface.
    virtual std::string signature() const = 0;

    /// How many calls may run at once.
    virtual int concurrency() const { return 1; }

    /// The data interface of each port.
    virtual std::vector<std::string> input_types() const = 0;
    virtual std::vector<std::string> output_types() const = 0;

    virtual void reset() {}
};

} // namespace Korvex
