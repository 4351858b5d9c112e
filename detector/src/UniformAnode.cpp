#include "UniformFace.h"

#include "KorvexAux/Logger.h"
#include "KorvexIface/IAnodePlane.h"
#include "KorvexIface/IConfigurable.h"
#include "KorvexUtil/NamedFactory.h"

#include <algorithm>

namespace Korvex::Detector {

/// An anode whose planes consist of evenly spaced wires.
///
/// A plane with wire angle a has the pitch coordinate z cos a - y sin a. Its ray g lies at `start` + g x
/// `pitch`; wire g runs midway between rays g and g + 1 and is read by channel `first_channel` + g.
class UniformAnode : public Aux::Logger, public IAnodePlane, public IConfigurable {
public:
    UniformAnode() : Aux::Logger("UniformAnode", "geom") {}

    void configure(const Configuration& cfg) override
    {
        const AnodeLayout layout = read_layout(cfg);
        m_ident = layout.ident;
        m_faces.clear();
        m_channels.clear();
        for (const FaceLayout& face_layout : layout.faces)
            m_faces.push_back(make_face(face_layout, m_channels));
        log->debug("anode {} has {} faces and {} channels", m_ident, m_faces.size(), m_channels.size());
    }

    int ident() const override { return m_ident; }
    const IAnodeFace::vector& faces() const override { return m_faces; }

    IAnodeFace::pointer face(int number) const override
    {
        const auto found = std::ranges::find(m_faces, number, &IAnodeFace::ident);
        return found == m_faces.end() ? nullptr : *found;
    }

    IChannel::pointer channel(int channel_ident) const override
    {
        const auto found = m_channels.find(channel_ident);
        return found == m_channels.end() ? nullptr : found->second;
    }

private:
    int m_ident = 0;
    IAnodeFace::vector m_faces;
    channels_t m_channels;
};

KORVEX_FACTORY(UniformAnode, INamed, IAnodePlane, IConfigurable)

} // namespace Korvex::Detector
