#pragma once

#include "KorvexIface/INode.h"

#include <boost/any.hpp>

#include <typeinfo>

namespace Korvex {

/// A node with several inputs and one output, as seen by an engine that does not know their types.
class IFaninNodeBase : public INode {
public:
    using pointer = std::shared_ptr<IFaninNodeBase>;
    using any_vector = std::vector<boost::any>;

    NodeCategory category() const override { return faninNode; }

    /// Each input must hold a pointer to the input type; `out` is set only when the call returns true.
    virtual bool operator()(const any_vector& invec, boost::any& out) = 0;
};

/// A node that turns `Multiplicity` inputs of one type into one `Output`. Null inputs mark the end of the
/// stream. A node whose configuration decides the number declares 0 and overrides `input_types`.
template <typename Input, typename Output, std::size_t Multiplicity>
class IFaninNode : public IFaninNodeBase {
public:
    using input_pointer = std::shared_ptr<const Input>;
    using input_vector = std::vector<input_pointer>;
    using output_pointer = std::shared_ptr<const Output>;

    std::vector<std::string> input_types() const override
    {
        return std::vector<std::string>(Multiplicity, typeid(Input).name());
    }
    std::vector<std::string> output_types() const override { return {typeid(Output).name()}; }

    bool operator()(const any_vector& invec, boost::any& out) override
    {
        input_vector inputs;
        for (const boost::any& in : invec)
            inputs.push_back(boost::any_cast<const input_pointer&>(in));

        output_pointer result;
        if (!(*this)(inputs, result)) return false;
        out = result;
        return true;
    }

    virtual bool operator()(const input_vector& invec, output_pointer& out) = 0;
};

} // namespace Korvex
