#pragma once

#include "AnodeLayout.h"

#include "KorvexIface/IAnodeFace.h"

#include <unordered_map>

namespace Korvex::Detector {

class Channel : public IChannel {
public:
    explicit Channel(int ident) : m_ident(ident) {}

    void attach(IWire::pointer wire) { m_wires.push_back(std::move(wire)); }

    int ident() const override { return m_ident; }
    const IWire::vector& wires() const override { return m_wires; }

private:
    int m_ident;
    IWire::vector m_wires;
};

/// The channels of an anode by ident. Planes whose channel ranges overlap share those channels.
using channels_t = std::unordered_map<int, std::shared_ptr<Channel>>;

/// Strings the wires of a face and attaches each to its channel.
IAnodeFace::pointer make_face(const FaceLayout& layout, channels_t& channels);

} // namespace Korvex::Detector
