#pragma once

#include "KorvexClus/Facade_Util.h"
#include "KorvexUtil/Logging.h"

#include <cstdint>
#include <vector>

namespace Korvex::PointCloud::Facade {

/// A region of one anode face in one time slice, bounded by a range of wires in each plane.
///
/// Its summary is copied from the node's "scalar" cloud when it is attached, so the many range tests of the
/// steps touch no cloud; its corners, which only the output needs, stay in the "corner" cloud. All ranges are
/// half-open.
class Blob : public NaryTree::Facade<points_t> {
public:
    /// Reads the node's clouds and prints the corners to standard output.
    void on_construct(node_t* node) override;

    /// The cluster that holds this blob.
    Cluster* cluster() const;

    double charge() const { return charge_; }
    double center_x() const { return center_x_; }
    double center_y() const { return center_y_; }
    double center_z() const { return center_z_; }
    geo_point_t center_pos() const { return {center_x_, center_y_, center_z_}; }
    /// Read from the node's "corner" cloud when asked: only the output wants them, and copies for every blob
    /// of a busy event would hold much memory for nothing.
    std::vector<geo_point_t> corners() const;

    int slice_index_min() const { return slice_index_min_; }
    int slice_index_max() const { return slice_index_max_; }
    int u_wire_index_min() const { return u_wire_index_min_; }
    int u_wire_index_max() const { return u_wire_index_max_; }
    int v_wire_index_min() const { return v_wire_index_min_; }
    int v_wire_index_max() const { return v_wire_index_max_; }
    int w_wire_index_min() const { return w_wire_index_min_; }
    int w_wire_index_max() const { return w_wire_index_max_; }

    /// The planes in which the blob has most and fewest wires, and the wires between its points in each.
    int get_max_wire_type() const { return max_wire_type_; }
    int get_min_wire_type() const { return min_wire_type_; }
    int get_max_wire_interval() const { return max_wire_interval_; }
    int get_min_wire_interval() const { return min_wire_interval_; }

    /// The number of points that the summary records.
    int npoints() const { return npoints_; }

    /// The rows of the node's "3d" cloud, which is added empty when it is missing.
    std::size_t nbpoints() const;
    std::vector<geo_point_t> points() const;

    /// Whether two blobs share a wire in every plane, allowing a gap of `offset` wires.
    bool overlap_fast(const Blob& b, int offset) const
    {
        const auto reaches = [offset](std::int64_t end, int first) { return offset + end - 1 >= first; };
        return reaches(b.u_wire_index_max_, u_wire_index_min_) &&
               reaches(u_wire_index_max_, b.u_wire_index_min_) &&
               reaches(b.v_wire_index_max_, v_wire_index_min_) &&
               reaches(v_wire_index_max_, b.v_wire_index_min_) &&
               reaches(b.w_wire_index_max_, w_wire_index_min_) &&
               reaches(w_wire_index_max_, b.w_wire_index_min_);
    }

    /// An identity for diagnostics.
    std::size_t hash() const;

    /// Whether the summary and the "3d" cloud agree on the number of points.
    bool sanity(const Log::logptr_t& log = nullptr) const;

private:
    void read_scalars(const Dataset& scalar);

    double charge_ = 0;
    double center_x_ = 0;
    double center_y_ = 0;
    double center_z_ = 0;
    int npoints_ = 0;
    int slice_index_min_ = 0;
    int slice_index_max_ = 0;
    int u_wire_index_min_ = 0;
    int u_wire_index_max_ = 0;
    int v_wire_index_min_ = 0;
    int v_wire_index_max_ = 0;
    int w_wire_index_min_ = 0;
    int w_wire_index_max_ = 0;
    int max_wire_interval_ = -1;
    int min_wire_interval_ = -1;
    int max_wire_type_ = -1;
    int min_wire_type_ = -1;
};

std::ostream& operator<<(std::ostream& out, const Blob& blob);

/// Orders blobs by points, charge, time and wires; only blobs that agree in all of these go by address.
bool blob_less(const Blob* a, const Blob* b);

struct blob_less_functor {
    bool operator()(const Blob* a, const Blob* b) const { return blob_less(a, b); }
};

/// Sorts from the greatest to the least.
void sort_blobs(std::vector<const Blob*>& blobs);
void sort_blobs(std::vector<Blob*>& blobs);

} // namespace Korvex::PointCloud::Facade
