/*
 * Stores the values handed to each constructor and gives them back through the imaging interfaces,
 * with no setters, so an object keeps its values from construction on. Accessors for larger
 * members return references into the object, which are valid only while it lives. A blob keeps the
 * pointers to its slice and its face, and a blob set or cluster graph is taken over whole.
 */
#pragma once

#include "KorvexIface/IBlobSet.h"
#include "KorvexIface/ICluster.h"

/// The results of imaging, as plain holders of their values.
namespace Korvex::Aux {

class SimpleSlice : public ISlice {
public:
    // Nothing is checked or sorted here; without the last argument the slice has no activity.
    SimpleSlice(int ident, double start, double span, std::vector<Measurement> activity = {})
        : m_ident(ident), m_start(start), m_span(span), m_activity(std::move(activity))
    {
    }

    int ident() const override { return m_ident; }
    double start() const override { return m_start; }
    double span() const override { return m_span; }
    const Activity& activity() const override { return m_activity; }

private:
    int m_ident;
    double m_start;
    double m_span;
    Activity m_activity;
};

class SimpleBlob : public IBlob {
public:
    /// The blob that the wire ranges of planes u, v, w share on a face, which must not be null.
    SimpleBlob(int ident, float value, const RayGrid::wire_ranges_t& wires, ISlice::pointer slice,
               IAnodeFace::pointer face)
        : m_ident(ident),
          m_value(value),
          m_slice(std::move(slice)),
          m_face(std::move(face)),
          m_shape(m_face->raygrid(), wires)
    {
    }

    int ident() const override { return m_ident; }
    float value() const override { return m_value; }
    const IAnodeFace::pointer& face() const override { return m_face; }
    const ISlice::pointer& slice() const override { return m_slice; }
    const RayGrid::Blob& shape() const override { return m_shape; }

private:
    int m_ident;
    float m_value;
    ISlice::pointer m_slice;
    IAnodeFace::pointer m_face;
    // Must stay declared after `m_face`: members are initialised in declaration order, and the
    // shape is computed from `m_face->raygrid()`. The constructor's `face` argument has been moved
    // from by then, so it can't be used instead.
    RayGrid::Blob m_shape;
};

class SimpleBlobSet : public IBlobSet {
public:
    SimpleBlobSet(int ident, IBlob::vector blobs) : m_ident(ident), m_blobs(std::move(blobs)) {}

    int ident() const override { return m_ident; }
    const IBlob::vector& blobs() const override { return m_blobs; }

private:
    int m_ident;
    IBlob::vector m_blobs;
};

class SimpleCluster : public ICluster {
public:
    // Pass the graph with `std::move` to avoid copying it.
    SimpleCluster(int ident, cluster_graph_t graph) : m_ident(ident), m_graph(std::move(graph)) {}

    int ident() const override { return m_ident; }
    const cluster_graph_t& graph() const override { return m_graph; }

private:
    int m_ident;
    cluster_graph_t m_graph;
};

} // namespace Korvex::Aux
