#pragma once

#include "KorvexClus/ClusterSet.h"
#include "KorvexClus/Facade_Grouping.h"

/// The clustering steps, and the tests by which they decide.
///
/// A step changes the live grouping in place: it destroys the clusters that it merges or splits and appends
/// the new ones. `cluster_connected_dead` holds the clusters that may go on beyond a dead region.
namespace Korvex::PointCloud::Facade {

// Steps that merge.

/// Joins clusters that touch the same dead region and continue each other, and enters all such neighbours of
/// a dead region into `cluster_connected_dead`.
void clustering_live_dead(Grouping& live_grouping, const Grouping& dead_grouping,
                          cluster_set_t& cluster_connected_dead, int dead_live_overlap_offset);

/// Extends long clusters: along the drift (`flag` 1), within the wire planes (2), from their ends in any
/// direction (3), or across dead regions (4).
void clustering_extend(Grouping& live_grouping, cluster_set_t& cluster_connected_dead, int flag,
                       double length_cut, int num_try, double length_2_cut, int num_dead_try);

/// Joins long clusters whose directions continue each other across a gap.
void clustering_regular(Grouping& live_grouping, cluster_set_t& cluster_connected_dead, double length_cut,
                        bool flag_enable_extend);

/// Joins pieces of tracks that the wires see badly: those within the wire planes, and those along the drift.
void clustering_parallel_prolong(Grouping& live_grouping, cluster_set_t& cluster_connected_dead,
                                 double length_cut);

/// Joins clusters that almost touch.
void clustering_close(Grouping& live_grouping, cluster_set_t& cluster_connected_dead, double length_cut);

/// Joins clusters that lie on the line of a longer one.
void clustering_connect1(Grouping& live_grouping);

/// Joins or removes clusters whose every view is explained by longer ones. With a `length_cut` other than 0,
/// clusters of that length or more are safe.
void clustering_deghost(Grouping& live_grouping, bool use_ctpc, double length_cut);

/// Joins clusters that come from a common vertex inside the detector. `num_try` only numbers the pass.
void clustering_neutrino(Grouping& live_grouping, int num_try);

/// Attaches small clusters to their neighbours, and records where each blob came from.
void clustering_isolated(Grouping& live_grouping);

// Steps that split.

/// Cuts single tracks out of long clusters that hold several.
void clustering_separate(Grouping& live_grouping, bool use_ctpc);

/// Splits clusters wherever the detector's data show that their pieces do not hang together.
void clustering_protect_overclustering(Grouping& live_grouping);

/// Splits off small detached pieces that lie outside the drift volume.
void clustering_examine_x_boundary(Grouping& live_grouping);

/// A self-test: prints the results of many queries, and changes no cluster.
void clustering_ctpointcloud(Grouping& live_grouping);

// Pair tests: whether two clusters of the given lengths belong together. None of them is symmetric.

bool Clustering_1st_round(const Cluster& cluster1, const Cluster& cluster2, double length_1, double length_2,
                          double length_cut, bool flag_enable_extend);
bool Clustering_2nd_round(const Cluster& cluster1, const Cluster& cluster2, double length_1, double length_2,
                          double length_cut);
bool Clustering_3rd_round(const Cluster& cluster1, const Cluster& cluster2, double length_1, double length_2,
                          double length_cut);

/// These two take an end of the first cluster, and the direction from that end into it.
bool Clustering_4th_prol(const Cluster& cluster_1, const Cluster& cluster_2, double length_2,
                         const geo_point_t& earliest_p, const geo_vector_t& dir_earlp, double length_cut);
bool Clustering_4th_para(const Cluster& cluster_1, const Cluster& cluster_2, double length_1, double length_2,
                         const geo_point_t& earliest_p, const geo_vector_t& dir_earlp, double length_cut);

bool Clustering_4th_reg(const Cluster& cluster_1, const Cluster& cluster_2, double length_1, double length_2,
                        const geo_point_t& p1, double length_cut);
bool Clustering_4th_dead(const Cluster& cluster_1, const Cluster& cluster_2, double length_1, double length_2,
                         double length_cut, int num_dead_try);

/// The points from which `Find_Closest_Points` starts its searches.
const std::vector<point_blob_t>& get_strategic_points(const Cluster& cluster);

/// The closest approach of two clusters, searched from the shorter one. Gives the distance and sets the two
/// points. `length_cut` plays no part.
double Find_Closest_Points(const Cluster& cluster1ref, const Cluster& cluster2ref, double length_1,
                           double length_2, double length_cut, geo_point_t& p1_save, geo_point_t& p2_save,
                           bool flag_print = false);

// Judges and splitters.

/// Whether a cluster is too broad to be a single track.
bool JudgeSeparateDec_1(const Cluster* cluster, const geo_vector_t& drift_direction, double length,
                        double time_slice_length);

/// Whether a cluster leaves the fiducial volume in more ways than a single track could.
/// Leaves the hull in `boundary_points`, and the likely track ends in `independent_points`.
bool JudgeSeparateDec_2(const Cluster* cluster, const geo_vector_t& drift_direction,
                        std::vector<geo_point_t>& boundary_points,
                        std::vector<geo_point_t>& independent_points, double cluster_length);

/// Cuts out the track that runs between two of `independent_points`, and destroys the cluster.
/// Gives the track, the remainder (perhaps without blobs), and then the pieces that stay apart; if no track
/// is found, just the pieces.
std::vector<Cluster*> Separate_1(bool use_ctpc, Cluster* cluster,
                                 const std::vector<geo_point_t>& boundary_points,
                                 const std::vector<geo_point_t>& independent_points,
                                 const dead_winds_t& dead_u_index, const dead_winds_t& dead_v_index,
                                 const dead_winds_t& dead_w_index, double length);

/// For each blob, the number of its piece. Pieces are blobs that touch, joined when nearer than `dis_cut`.
std::vector<int> Separate_2(const Cluster* cluster, double dis_cut, std::size_t ticks_per_slice = 4);

} // namespace Korvex::PointCloud::Facade
