#pragma once

#include "KorvexIface/INode.h"

#include <boost/any.hpp>

#include <typeinfo>

namespace Korvex {

/// A node with one input and one output, as seen by an engine that does not know their types.
class IFunctionNodeBase : public INode {
public:
    using pointer = std::shared_ptr<IFunctionNodeBase>;

    NodeCategory category() const override { return functionNode; }

    /// `in` must hold a pointer to the input type; `out` is set only when the call returns true.
    virtual bool operator()(const boost::any& in, boost::any& out) = 0;
};

/// A node that turns one `Input` into one `Output`. A null input marks the end of the stream.
template <typename Input, typename Output>
class IFunctionNode : public IFunctionNodeBase {
public:
    using input_pointer = std::shared_ptr<const Input>;
    using output_pointer = std::shared_ptr<const Output>;

    std::vector<std::string> input_types() const override { return {typeid(Input).name()}; }
    std::vector<std::string> output_types() const override { return {typeid(Output).name()}; }

    bool operator()(const boost::any& in, boost::any& out) override
    {
        output_pointer result;
        if (!(*this)(boost::any_cast<const input_pointer&>(in), result)) return false;
        out = result;
        return true;
    }

    virtual bool operator()(const input_pointer& in, output_pointer& out) = 0;
};

} // namespace Korvex
