/*
 * Builds one face of an anode from its layout: the ray grid, the three planes, their wires and the
 * channels that read them. `make_face` creates a `Face`, which creates its planes in order, and
 * each plane strings its wires, clips them to the face and attaches them to channels. The channel
 * map belongs to the caller and is shared by the faces of an anode, so a channel may gain wires
 * until the last face is built.
 */
#include "UniformFace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Korvex::Detector {

namespace {

Vector wire_dir(const PlaneLayout& plane)
{
    return {0, std::cos(plane.angle), std::sin(plane.angle)};
}

// The pitch direction is the wire direction turned by 90 degrees in the y-z plane: at angle 0 the
// wires run along y and the pitch along z. The layer's centre lies on ray 0.
RayGrid::Layer layer_of(const FaceLayout& face, const PlaneLayout& plane)
{
    const Vector pitch_dir(0, -std::sin(plane.angle), std::cos(plane.angle));
    return {Point(face.x, 0, 0) + pitch_dir * plane.start, pitch_dir, plane.pitch};
}

RayGrid::Coordinates raygrid_of(const FaceLayout& face)
{
    // The first two layers have the face's height and width as their pitch, so their rays 0 and 1
    // are its edges. Wire plane p is therefore layer p + 2.
    const Point corner(face.x, face.y.low, face.z.low);
    return RayGrid::Coordinates({RayGrid::Layer{corner, {0, 1, 0}, face.y.high - face.y.low},
                                 RayGrid::Layer{corner, {0, 0, 1}, face.z.high - face.z.low},
                                 layer_of(face, face.planes[0]), layer_of(face, face.planes[1]),
                                 layer_of(face, face.planes[2])});
}

/// The part of a line within the face's limits; just the given point when the line misses the face.
Ray clip_to_face(const FaceLayout& face, const Point& point, const Vector& along)
{
    // These bound the stretch of the line inside the limits seen so far. A wire at angle 0 and z =
    // 16.5 is limited by y alone, so with y from -1163 to 1163 it runs between those two.
    double enter = -std::numeric_limits<double>::infinity();
    double leave = std::numeric_limits<double>::infinity();
    for (const auto& [axis, limits] : {std::pair(1, face.y), std::pair(2, face.z)}) {
        // The line is parallel to these limits, so it lies wholly within or wholly outside them,
        // and a division would give infinities or NaN.
        if (along[axis] == 0) {
            if (point[axis] < limits.low || point[axis] > limits.high) return {point, point};
            continue;
        }
        // The braces select the overload that returns values; with two plain arguments `minmax`
        // would return references to temporaries that are gone.
        const auto [near, far] = std::minmax(
            {(limits.low - point[axis]) / along[axis], (limits.high - point[axis]) / along[axis]});
        enter = std::max(enter, near);
        leave = std::min(leave, far);
    }
    // The line passes by a corner: it leaves one pair of limits before it enters the other.
    if (enter > leave) return {point, point};
    return {point + along * enter, point + along * leave};
}

class Wire : public IWire {
public:
    Wire(int index, WirePlaneId plane, int channel, const Ray& ray)
        : m_index(index), m_plane(plane), m_channel(channel), m_ray(ray)
    {
    }

    int index() const override { return m_index; }
    WirePlaneId planeid() const override { return m_plane; }
    int channel() const override { return m_channel; }
    const Ray& ray() const override { return m_ray; }

private:
    int m_index;
    WirePlaneId m_plane;
    // A number and not a shared pointer, since the channel owns its wires and a pointer back would
    // form a cycle.
    int m_channel;
    Ray m_ray;
};

class WirePlane : public IWirePlane {
public:
    WirePlane(const FaceLayout& face, int index, channels_t& channels)
        : WirePlane(face, WirePlaneId(index), face.planes[index], layer_of(face, face.planes[index]),
                    channels)
    {
    }

    WirePlaneId planeid() const override { return m_id; }
    const Pimpos& pimpos() const override { return m_pimpos; }
    const IWire::vector& wires() const override { return m_wires; }
    const IChannel::vector& channels() const override { return m_channels; }

private:
    WirePlane(const FaceLayout& face, WirePlaneId id, const PlaneLayout& plane, const RayGrid::Layer& rays,
              channels_t& channels)
        : m_id(id),
          m_pimpos(rays.center, {Vector(face.drift_sign, 0, 0), wire_dir(plane), rays.pitch_dir}, rays.pitch)
    {
        // A wire that misses the face is still made, with a ray of no length, so that the position
        // in both lists stays equal to the wire's index.
        for (int index = 0; index < plane.wires; ++index) {
            const int ident = plane.first_channel + index;
            const Point between_rays = rays.center + rays.pitch_dir * ((index + 0.5) * rays.pitch);
            m_wires.push_back(
                std::make_shared<Wire>(index, id, ident, clip_to_face(face, between_rays, m_pimpos.axis(1))));

            // A new ident yields a null entry to fill; one known from an earlier plane or face
            // gains another wire.
            std::shared_ptr<Channel>& channel = channels[ident];
            if (!channel) channel = std::make_shared<Channel>(ident);
            channel->attach(m_wires.back());
            m_channels.push_back(channel);
        }
    }

    WirePlaneId m_id;
    Pimpos m_pimpos;
    IWire::vector m_wires;
    IChannel::vector m_channels;
};

class Face : public IAnodeFace {
public:
    Face(const FaceLayout& layout, channels_t& channels)
        : m_number(layout.number), m_raygrid(raygrid_of(layout))
    {
        for (int index = 0; index < RayGrid::nwire_layers; ++index)
            m_planes.push_back(std::make_shared<WirePlane>(layout, index, channels));
    }

    int ident() const override { return m_number; }
    const IWirePlane::vector& planes() const override { return m_planes; }
    const RayGrid::Coordinates& raygrid() const override { return m_raygrid; }

private:
    int m_number;
    RayGrid::Coordinates m_raygrid;
    IWirePlane::vector m_planes;
};

} // namespace

IAnodeFace::pointer make_face(const FaceLayout& layout, channels_t& channels)
{
    return std::make_shared<Face>(layout, channels);
}

} // namespace Korvex::Detector
