#pragma once

#include "KorvexClus/Facade_Blob.h"
#include "KorvexClus/FlatGraph.h"
#include "KorvexClus/PointClouds.h"
#include "KorvexUtil/BoundingBox.h"

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <ranges>
#include <set>
#include <tuple>

namespace Korvex::PointCloud::Facade {

/// A cluster's point graph: one vertex per point, and edges weighted by their length.
using MCUGraph = FlatGraph<float>;

using point_pair_t = std::pair<geo_point_t, geo_point_t>;
using point_blob_t = std::pair<geo_point_t, const Blob*>;

/// One number for each of the planes u, v and w, and one for time in ticks.
using uvwt_t = std::tuple<int, int, int, int>;

class HoughVote;
class VoteCells;

/// The blobs that belong to one particle or interaction, as far as is known so far.
///
/// Its points are those of its blobs, blob after blob. What the queries compute is kept, and is not renewed
/// when blobs come or go: steps normally make a new cluster instead, and one that does not calls
/// `drop_caches`.
class Cluster : public NaryTree::FacadeParent<Blob, points_t> {
public:
    using sv3d_t = Tree::ScopedView<double>;
    using sv2d_t = Tree::ScopedView<double>;
    using kd3d_t = sv3d_t::nfkd_t;
    using kd2d_t = sv2d_t::nfkd_t;
    using points_type = kd3d_t::points_type;
    using wire_indices_t = std::vector<std::vector<int>>;
    using time_blob_map_t = std::map<int, std::set<const Blob*, blob_less_functor>>;
    using index_range_t = std::ranges::iota_view<int, int>;
    enum class HoughParamSpace { costh_phi, theta_phi };

    static const Tree::Scope scope;
    static const Tree::Scope scope_wire_index;
    static const std::array<Tree::Scope, nplanes> scope2ds;

    Cluster() = default;
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    /// The event that holds this cluster; null when the parent node has another kind of facade. Raises
    /// `ValueError` when there is no parent.
    Grouping* grouping() const;

    /// Forgets the views, the k-d trees and all that was computed from them.
    void drop_caches();

    /// Expires when the cluster is destroyed, which tells it from a later cluster at the same address.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

    /// Stores an array in a cloud of the cluster's own node, replacing one of that name.
    template <typename T>
    void put_pcarray(const std::vector<T>& vec, const std::string& aname, const std::string& pcname)
    {
        m_node->value.local_pcs()[pcname].add(aname, Array(vec));
    }

    // Points and their blobs.

    const sv3d_t& sv3d() const { return m_cache.view ? *m_cache.view : make_view(); }
    const sv2d_t& sv2d(int plane) const;
    const kd3d_t& kd3d() const { return sv3d().kd(); }
    const kd3d_t& kd() const { return kd3d(); }
    const kd2d_t& kd2d(int plane) const { return sv2d(plane).kd(); }

    const points_type& points() const { return kd3d().points(); }
    geo_point_t point3d(std::size_t point_index) const { return kd3d().point3d(point_index); }
    geo_point_t point(std::size_t point_index) const { return point3d(point_index); }
    int npoints() const { return static_cast<int>(sv3d().npoints()); }

    /// The points of the present blobs, counted afresh.
    std::size_t nbpoints() const;

    /// For each plane, the wire of each point.
    const wire_indices_t& wire_indices() const;

    /// The blobs of the view, one for each block of the k-d tree.
    const std::vector<Blob*>& kd_blobs() const;
    Blob* blob_with_point(std::size_t point_index) const
    {
        return kd_blobs()[kd3d().major_index(point_index)];
    }
    std::vector<Blob*> blobs_with_points(const kd_results_t& res) const;

    /// The indices of a blob's points; none for a blob of another cluster.
    index_range_t get_blob_indices(const Blob* blob) const;

    /// The blobs by the tick at which their slice starts.
    const time_blob_map_t& time_blob_map() const;
    const Blob* get_first_blob() const;
    const Blob* get_last_blob() const;

    // Extent.

    uvwt_t get_uvwt_min() const;
    uvwt_t get_uvwt_max() const;

    /// The numbers of distinct wires and ticks that the blobs cover.
    uvwt_t get_uvwt_range() const;

    /// The length that the covered wires and ticks imply. Gaps do not count.
    double get_length() const;
    std::size_t get_num_time_slices() const { return time_blob_map().size(); }

    /// The points with the largest and the smallest coordinate; zero points for a cluster without points.
    point_pair_t get_highest_lowest_points(std::size_t axis = 1) const;
    point_pair_t get_earliest_latest_points() const;
    point_pair_t get_front_back_points() const { return get_highest_lowest_points(2); }

    /// The two axis extremes that lie farthest apart, each smoothed over the blobs around it.
    point_pair_t get_two_extreme_points() const;

    /// The points that are vertices of the convex hull, in point order.
    const std::vector<geo_point_t>& get_hull() const;

    /// Where searches for the closest approach start: the axis extremes, then the hull, each point once.
    const std::vector<point_blob_t>& strategic_points() const;

    // What lies near a point.

    kd_results_t kd_knn(int nn, const geo_point_t& query_point) const;
    kd_results_t kd_radius(double radius, const geo_point_t& query_point) const;
    std::vector<geo_point_t> kd_points(const kd_results_t& res) const;
    int nnearby(const geo_point_t& point, double radius) const;

    /// The nearest point. Without points these give the origin, with no blob or the largest index.
    point_blob_t get_closest_point_blob(const geo_point_t& point) const;
    std::pair<std::size_t, geo_point_t> get_closest_kvpoint(const geo_point_t& point) const;

    /// The nearest point. Without points these raise `ValueError`.
    std::size_t get_closest_point_index(const geo_point_t& point) const;
    double get_closest_dis(const geo_point_t& point) const;

    /// The distance of the nearest point if it is at most `reach`, else 1e9. Far quicker for a distant point.
    double get_closest_dis(const geo_point_t& point, double reach) const;

    /// The blobs of the `N` nearest points, or of those within a radius: in child order, each with its
    /// nearest point.
    std::vector<std::pair<const Blob*, geo_point_t>> get_closest_blob(const geo_point_t& point, int N) const;
    std::vector<std::pair<const Blob*, geo_point_t>> get_closest_blob(const geo_point_t& point,
                                                                      double radius) const;

    /// The charge-weighted centre of those blobs; the origin when there are none.
    geo_point_t calc_ave_pos(const geo_point_t& origin, int N) const;
    geo_point_t calc_ave_pos(const geo_point_t& origin, double dis) const;

    /// The charge-weighted direction from `p_test` to the blobs within `dis` of `p`.
    geo_vector_t calc_dir(const geo_point_t& p_test, const geo_point_t& p, double dis) const;

    /// The points that a plane sees nearer than `search_radius` to `p`.
    std::vector<std::size_t> get_closest_2d_index(const geo_point_t& p, double search_radius,
                                                  int plane) const;

    /// The point met in a cone along `dir`, with its distance from the start; (`p_test1`, 1e9) when there is
    /// none.
    std::pair<geo_point_t, double> get_closest_point_along_vec(const geo_point_t& p_test1,
                                                               const geo_vector_t& dir, double test_dis,
                                                               double dis_step, Degrees angle_cut,
                                                               double dis_cut) const;

    /// The numbers of points ahead of and behind `point` along `dir`: within `dis`, or all unless that is
    /// positive.
    std::pair<int, int> ndipole(const geo_point_t& point, const geo_vector_t& dir, double dis) const;

    // What lies near another cluster.

    /// A close pair of points, found from a sample of ours: the answer depends on which cluster is asked.
    closest_pair_t get_closest_points(const Cluster& other) const;

    /// True only if every point is farther than `distance` from every point of `other`. It looks at bounding
    /// boxes alone, so false proves nothing; it spares the searches for pairs that a distance cut would
    /// reject.
    bool clearly_farther_than(double distance, const Cluster& other) const;

    /// The box around all points, the first that `clearly_farther_than` looks at; empty without points.
    BoundingBox bounds() const;

    /// Our blobs that overlap a blob of `c` in time and, within `offset`, in wires; once for each such pair.
    std::vector<const Blob*> is_connected(const Cluster& c, int offset) const;

    // Directions.

    /// The direction in which most charge within `dis` lies as seen from `origin`, as (theta or its cosine,
    /// phi). Given a cloud of some of our points and their indices here, only those points vote.
    std::pair<double, double> hough_transform(const geo_point_t& origin, double dis,
                                              HoughParamSpace param_space = HoughParamSpace::theta_phi,
                                              const Simple3DPointCloud* s3dpc = nullptr,
                                              const std::vector<std::size_t>& global_indices = {}) const;

    /// The same as a unit vector. At the end of a track it points into the track.
    geo_vector_t vhough_transform(const geo_point_t& origin, double dis,
                                  HoughParamSpace param_space = HoughParamSpace::theta_phi,
                                  const Simple3DPointCloud* s3dpc = nullptr,
                                  const std::vector<std::size_t>& global_indices = {}) const;

    /// The principal axes, largest spread first. A value is the sum of squared offsets, not their mean.
    /// With fewer than three points there is a centre, but the axes are zero.
    void Calc_PCA() const;
    geo_point_t get_center() const;
    geo_vector_t get_pca_axis(int axis) const;
    double get_pca_value(int axis) const;

    /// Replaces the cluster's own principal axes by those of the given points.
    void Calc_PCA(const std::vector<geo_point_t>& points) const;

    /// The direction of largest spread of any points about any centre.
    static geo_vector_t calc_pca_dir(const geo_point_t& center, const std::vector<geo_point_t>& points);

    /// The ends along the main axis, the upper one first.
    point_pair_t get_main_axis_points() const;

    // Track ends and vertices.

    /// Follows a track from a point along a direction, and gives the last point reached.
    /// Where the track seems to stop, it looks up to `allowed_nstep` further steps ahead.
    geo_point_t get_furthest_kvpoint(const geo_point_t& old_kvp, const geo_vector_t& dir, double step,
                                     int allowed_nstep) const;

    /// Moves the ends of a track that lies within the wire planes to the points that are most wires apart.
    void adjust_kvpoints_parallel(std::size_t& start_idx, std::size_t& end_idx) const;

    /// Whether tracks start or meet at a point, which is first moved to the local centre of charge.
    bool judge_vertex(geo_point_t& p_test, double asy_cut, double occupied_cut) const;

    /// Whether small detached pieces lie beyond two x limits. If so, gives each blob a group: 1 below, 3
    /// above and 2 for the rest. If not, gives nothing.
    std::vector<int> examine_x_boundary(double low_limit, double high_limit) const;

    // The point graph and paths through it.

    /// Builds the graph, in one piece, unless there is one. With `use_ctpc`, bridges that the channel
    /// activity supports are laid first.
    const MCUGraph& Create_graph(bool use_ctpc) const;

    /// The graph before any bridges: only the edges within a blob and between blobs that touch.
    const MCUGraph& close_graph() const;

    /// Starts the graph as `close_graph`, unless there is one, which then holds those edges already.
    void Establish_close_connected_graph() const;

    /// Each adds bridges to the existing graph: those that the channels support, if `use_ctpc`; all that are
    /// needed to leave one piece; and those that the channels support given how a bridge lies to the wires.
    void Connect_graph(bool use_ctpc) const;
    void Connect_graph() const;
    void Connect_graph_overclustering_protection(bool use_ctpc) const;

    /// Replaces the graph by one with supported bridges only. Gives each blob's component, or nothing if
    /// whole.
    std::vector<int> examine_graph(bool use_ctpc) const;
    std::string dump_graph() const;

    /// Finds the shortest paths from a point. Each edge counts in whole millimetres.
    void dijkstra_shortest_paths(std::size_t pt_idx, bool use_ctpc) const;

    /// Stores the path from that point to another. An unreached one gives [source, destination, destination].
    void cal_shortest_path(std::size_t dest_kvp_index) const;
    const std::list<std::size_t>& get_path_kvps() const { return m_cache.path_kvps; }
    const std::list<const Blob*>& get_path_blobs() const { return m_cache.path_mcells; }

    /// Stores the path between the ends of the main axis, unless a path is stored; tells whether it did.
    bool construct_skeleton(bool use_ctpc) const;

    std::vector<geo_point_t> indices_to_points(const std::list<std::size_t>& path_indices) const;

    /// Fills `path_points` with the stored path, thinned to steps of about `low_dis_limit`.
    void organize_path_points(std::vector<geo_point_t>& path_points, double low_dis_limit) const;

    /// Thins a given path likewise, and drops the points at which it folds back.
    static void organize_points_path_vec(std::vector<geo_point_t>& path_points, double low_dis_limit);

    // Diagnostics.

    std::size_t hash() const;
    std::string dump() const;
    void print_blobs_info() const;

    /// Whether the view, its k-d tree and the blobs agree. The log is told why not.
    bool sanity(const Log::logptr_t& log = nullptr) const;

private:
    struct Caches {
        std::shared_ptr<const sv3d_t> view;
        std::vector<Blob*> view_blobs;
        std::vector<std::pair<const Blob*, index_range_t>> map_mcell_indices; ///< sorted for lookup
        time_blob_map_t time_blob_map;
        std::optional<double> length; ///< once computed, as a length may be 0

        std::array<std::optional<point_pair_t>, 3> extremes;
        std::optional<std::vector<geo_point_t>> hull_points;
        std::vector<point_blob_t> strategic_points;
        std::vector<BoundingBox> stretch_bounds;

        /// By origin and radius: a track's end is asked for its direction once for every neighbour and step.
        using hough_key_t = std::array<std::uint64_t, 4>;
        std::map<hough_key_t, geo_vector_t> hough_directions;
        std::vector<double> vote_weights; ///< by blob of the view; `no_vote` for a blob of negative charge
        int searched_votes = 0;           ///< votes taken with a k-d search, while there are no vote cells
        std::shared_ptr<const VoteCells> vote_cells;

        bool pca_calculated = false;
        geo_point_t center;
        std::array<geo_vector_t, 3> pca_axis{};
        std::array<double, 3> pca_values{};

        std::optional<MCUGraph> close_graph;
        std::optional<MCUGraph> graph;
        int source_pt_index = -1;
        std::vector<std::size_t> parents;
        std::list<std::size_t> path_kvps;
        std::list<const Blob*> path_mcells;
    };

    const sv3d_t& make_view() const;

    static constexpr double no_vote = -1;
    /// What a point of each blob of the view weighs in a vote on a direction: the blob's charge, shared among
    /// its points.
    const std::vector<double>& vote_weights() const;
    /// The points that can vote, in cells; once a few votes have shown that the cluster is asked often, else
    /// null.
    const VoteCells* vote_cells() const;
    /// A vote among the points of `s3dpc`, some of ours at `global_indices` here, or among all of ours.
    std::pair<double, double> hough_vote_of_some(HoughVote& vote, const geo_point_t& origin, double dis,
                                                 const Simple3DPointCloud& s3dpc,
                                                 const std::vector<std::size_t>& global_indices) const;
    std::pair<double, double> hough_vote_of_all(HoughVote& vote, const geo_point_t& origin, double dis) const;
    const std::vector<BoundingBox>& stretch_bounds() const;
    MCUGraph& existing_graph() const;
    void check_point_index(std::size_t point_index) const;

    mutable Caches m_cache;
    std::shared_ptr<const void> m_lifetime = std::make_shared<char>();
};

/// Also prints the wire and time bounds to standard output.
std::ostream& operator<<(std::ostream& out, const Cluster& cluster);

/// `get_uvwt_range` and `get_length` over the blobs whose entry in `b2id` is `id`.
uvwt_t get_uvwt_range(const Cluster* cluster, const std::vector<int>& b2id, int id);
double get_length(const Cluster* cluster, const std::vector<int>& b2id, int id);

/// Orders clusters by length, blobs, points and bounds; only those that agree in all of these go by address.
bool cluster_less(const Cluster* a, const Cluster* b);

struct cluster_less_functor {
    bool operator()(const Cluster* a, const Cluster* b) const { return cluster_less(a, b); }
};

/// Sorts from the greatest to the least.
void sort_clusters(std::vector<const Cluster*>& clusters);
void sort_clusters(std::vector<Cluster*>& clusters);

} // namespace Korvex::PointCloud::Facade
