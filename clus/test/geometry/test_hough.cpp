/*
 * Compares the Hough transforms of clusters and dynamic clouds with a dense histogram that takes
 * the same weighted offsets one by one. Hand-made events supply the points, and the expected
 * winners come from the histogram or from directions worked out by hand. Many tests repeat a
 * query, because a cluster changes its way of finding points after the first few votes and must
 * not change its answer. The last tests go below the transforms to the vote itself: when a winner
 * is certain, how far the approximate angles stray, and whether both builds of the binning agree
 * bit for bit.
 */
#include "KorvexClus/DynamicPointCloud.h"
#include "KorvexTest/Support.h"
#include "geometry/BruteForce.h"
#include "geometry/HoughVote.h"

using namespace Korvex;
using namespace Korvex::PointCloud::Facade;
using namespace Korvex::Test;

namespace {

constexpr double pi = std::numbers::pi;
constexpr std::array spaces{HoughParamSpace::theta_phi, HoughParamSpace::costh_phi};

/// Every point's share of the charge is a binary fraction, so ties are exact in any order of summing.
std::vector<BlobSketch> random_blobs(Dice& dice, bool on_lattice)
{
    // Blobs hold 1, 2, 4 or 8 points and a whole charge from -1 to 3, so a share such as 3 / 8 =
    // 0.375 is exact. Charges of -1 and 0 are included because they are treated specially in the
    // vote.
    std::vector<BlobSketch> blobs(dice.between(1, 60));
    for (BlobSketch& blob : blobs) {
        blob.points.resize(1 << dice.between(0, 3));
        for (Point& point : blob.points)
            point = centre + (on_lattice ? dice.lattice_offset(3, 50) : dice.offset(150));
        blob.charge = dice.between(-1, 3);
    }
    return blobs;
}

TEST(Hough, EqualsADenseHistogramForAClusterAndForAPartOfIt)
{
    for (unsigned seed = 0; seed < 60; ++seed) {
        SCOPED_TRACE(seed);
        Dice dice(seed);
        const std::vector<BlobSketch> blobs = random_blobs(dice, seed % 3 != 0);
        const HoughParamSpace space = spaces[seed % 2];
        HandMade event;
        const Cluster& cluster = event.add(blobs);

        // A cluster asked often sorts its points into cells after the first few votes.
        for (int query = 0; query < 8; ++query) {
            SCOPED_TRACE(query);
            const std::vector<Point>& some = blobs[dice.between(0, blobs.size() - 1)].points;
            // The origin is always one of the cluster's own points, so at least one offset is
            // zero.
            const Point origin = query == 0 ? blobs.front().points.front() : some.front();
            const double radius = 50 * dice.between(1, 8); // lattice points lie exactly on it

            DenseVote of_all(space);
            DenseVote of_part(space);
            Simple3DPointCloud part;
            std::vector<std::size_t> part_indices;
            for (std::size_t index = 0; const BlobSketch& blob : blobs) {
                for (const Point& point : blob.points) {
                    // The comparison is strict: with a radius of 100, a lattice point two steps
                    // away along an axis does not vote. A negative charge bars a blob from voting,
                    // while a charge of 0 votes as if it were 1.
                    const bool votes = blob.charge >= 0 && distance(point, origin) < radius;
                    const double weight = votes ? std::max(blob.charge, 1.0) / blob.points.size() : 0;
                    of_all.add(point - origin, weight);
                    // The index has already moved on here, so `index - 1` is this point's place in
                    // the whole cluster. Every third point is left out, which gives the part the
                    // indices 0, 1, 3, 4, 6 and so on; they differ from the positions within the
                    // part, so mixing up the two would show.
                    if (++index % 3 == 0) continue;
                    of_part.add(point - origin, weight);
                    part.add(point);
                    part_indices.push_back(index - 1);
                }
            }

            EXPECT_EQ(cluster.hough_transform(origin, radius, space), of_all.winner());
            EXPECT_EQ(cluster.hough_transform(origin, radius, space, &part, part_indices), of_part.winner());
            EXPECT_LT(distance(cluster.vhough_transform(origin, radius, space), of_all.direction()), 1e-12);
        }
    }
}

TEST(Hough, BinsDirectionsOnAndNextToBinEdgesAsTheHistogramDoes)
{
    // The three base-3 digits of the code, each less 1, are the coordinates. Code 13 has the
    // digits 1, 1, 1 and so gives the zero offset.
    std::vector<Vector> offsets;
    for (int code = 0; code < 27; ++code) // axes and diagonals, and no offset at all
        offsets.emplace_back(code % 3 - 1, code / 3 % 3 - 1, code / 9 - 1);
    for (int degree = -180; degree <= 180; degree += 15) {
        for (const double nudge : {-3e-6, -1e-9, 0.0, 1e-9, 3e-6}) {
            const double angle = degree * pi / 180 + nudge;
            // Sweeps phi at a fixed height. The next offset sweeps theta at a fixed phi and needs
            // no negative degrees, since theta runs from 0 to pi.
            offsets.emplace_back(std::cos(angle), std::sin(angle), 0.3);
            if (degree >= 0)
                offsets.emplace_back(0.6 * std::sin(angle), 0.8 * std::sin(angle), std::cos(angle));
        }
    }

    HandMade event;
    for (const Vector& offset : offsets) {
        // A cluster of one point makes the winner the bin of that point. The longest offset, a
        // space diagonal times 7, is about 12.1 and stays within the radius of 20.
        const Cluster& cluster = event.add({{.points = {offset * 7}}});
        for (const HoughParamSpace space : spaces) {
            DenseVote dense(space);
            dense.add(offset * 7, 1);
            EXPECT_EQ(cluster.hough_transform({}, 20, space), dense.winner()) << offset;
        }
    }
}

TEST(Hough, LosesVotesOnTheUpperEdgesAndGivesTiesToTheLowerPhiThenTheta)
{
    const auto winner_among = [](const std::vector<Point>& points) {
        HandMade event;
        return event.add(blob_per_point(points)).vhough_transform({}, 100);
    };
    // One degree is the width of a bin, so the centre of the right bin passes.
    const auto near = [](const Vector& dir) {
        return testing::Truly([dir](const Vector& found) { return found.angle(dir) < pi / 180; });
    };
    // The points towards -x have phi = pi and those towards -z have theta = pi, both on an upper
    // edge. Their double votes are lost, and the single vote for +y wins.
    EXPECT_THAT(winner_among({{-1, 0, 0}, {-2, 0, 0}, {0, 0, -1}, {0, 0, -2}, {0, 1, 0}}), near({0, 1, 0}));
    // Three single votes tie at phi of 45, -45 and 90 degrees. The lowest phi wins although its
    // theta is the largest of the three.
    EXPECT_THAT(winner_among({{1, 1, 1}, {1, -1, -1}, {0, 1, 5}}), near({1, -1, -1}));
    // All three share one phi, so the tie falls to the smallest theta, that of the point with z =
    // 1.
    EXPECT_THAT(winner_among({{1, 2, -1}, {1, 2, 1}, {1, 2, 0}}), near({1, 2, 1}));
}

TEST(Hough, RemembersDirectionsApartForOriginsThatDifferOnlyInTheSignOfAZero)
{
    // Towards -x, an offset of y = -0 has phi = -pi and votes, while y = +0 has phi = pi and is lost.
    HandMade event;
    const Cluster& cluster = event.add(blob_per_point({{-1, -0.0, 0}, {-2, -0.0, 0}, {0, 1, 0}}));
    // -0 minus +0 is -0, so both points towards -x vote and win by two to one. In the next line -0
    // minus -0 is +0, both are lost, and +y remains. The two origins compare equal with ==, so a
    // lookup by that comparison would hand the first answer to the second query.
    EXPECT_LT(cluster.vhough_transform({0, 0.0, 0}, 100).angle({-1, 0, 0}), pi / 180);
    EXPECT_LT(cluster.vhough_transform({0, -0.0, 0}, 100).angle({0, 1, 0}), pi / 180);
}

TEST(Hough, WithoutVotersGivesZerosForAClusterAndTheFirstBinForACloud)
{
    HandMade event;
    const Cluster& cluster = event.add({{.points = {centre}}});
    Simple3DPointCloud cloud;
    cloud.add(centre);

    // Zeros are read as angles here: theta = 0 points along z. In the other space a cosine of 0
    // with phi = 0 points along x, as the next line expects.
    EXPECT_EQ(cluster.vhough_transform({}, 100), Vector(0, 0, 1));
    EXPECT_EQ(cluster.vhough_transform(centre, 0, HoughParamSpace::costh_phi), Vector(1, 0, 0));
    // The centre of the first bin lies half a degree, pi / 360, above the lower edge of each axis:
    // 0 for theta and -pi for phi.
    const auto first_bin = testing::Pair(testing::DoubleEq(pi / 360), testing::DoubleEq(-pi + pi / 360));
    EXPECT_THAT(cluster.hough_transform({}, 100, HoughParamSpace::theta_phi, &cloud, {0}), first_bin);
    EXPECT_THAT(DynamicPointCloud(0, 0, 0).hough_transform({}, 100), first_bin);
    // A cloud needs one cluster index for each of its points; one point with no index is an error.
    EXPECT_EQ(error_from([&] { cluster.hough_transform({}, 100, HoughParamSpace::theta_phi, &cloud, {}); }),
              "global indices size mismatch");

    // So too when the cluster's points lie in cells: none within reach gives zeros, and only points that may
    // not vote the first bin.
    const Cluster& mixed =
        event.add({{.points = {centre}, .charge = -1}, {.points = {centre + Vector(500, 0, 0)}}});
    // The origin shifts with each query, so no query repeats an earlier one. The first expectation
    // has no point within 100; the second reaches the blob of charge -1 alone, the other being 500
    // away.
    for (int query = 0; query < 6; ++query) {
        EXPECT_EQ(mixed.hough_transform(centre + Vector(0, 0, 1000 + query), 100, HoughParamSpace::theta_phi),
                  std::pair(0.0, 0.0));
        EXPECT_THAT(mixed.hough_transform(centre + Vector(0, 0, query), 100, HoughParamSpace::theta_phi),
                    first_bin);
    }
    // A search finds nothing near a position, or within a radius, that is not a number.
    const Point nowhere(std::numeric_limits<double>::quiet_NaN(), 0, 0);
    EXPECT_EQ(mixed.hough_transform(nowhere, 100, HoughParamSpace::theta_phi), std::pair(0.0, 0.0));
    EXPECT_EQ(
        mixed.hough_transform(centre, std::numeric_limits<double>::quiet_NaN(), HoughParamSpace::theta_phi),
        std::pair(0.0, 0.0));
}

TEST(Hough, OfAClusterTakesANegativeRadiusAsTheSearchDoes)
{
    // A light point in the origin's cell and a heavy one just across the cell's face, both within the radius.
    std::vector<BlobSketch> blobs;
    // These 600 points are far beyond the radius from the origin used below, the nearest of them
    // being 184.5 away in x alone, so they never vote.
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 10; ++j) {
            for (int k = 0; k < 10; ++k)
                blobs.push_back({.points = {centre + Vector(300 + 63 * i, 300 + 63 * j, 300 + 63 * k)}});
        }
    }
    blobs.push_back({.points = {centre}});
    const Point origin = centre + Vector(115.5, 60, 60);
    blobs.push_back({.points = {origin + Vector(0, 5, 0)}});
    // Lies 9.7 from the origin in x, just inside the radius of 10. Missing it would leave the
    // light point, 5 away in y, to decide the direction.
    blobs.push_back({.points = {centre + Vector(125.2, 60, 60)}, .charge = 100});
    HandMade event;
    const Cluster& cluster = event.add(blobs);
    const auto positive = cluster.hough_transform(origin, 10, HoughParamSpace::theta_phi);
    // The same question is put several times so that the answer is checked both before and after
    // the cluster sorts its points into cells.
    for (int query = 0; query < 6; ++query)
        EXPECT_EQ(cluster.hough_transform(origin, -10, HoughParamSpace::theta_phi), positive);
}

TEST(Hough, KeepsToTheSearchBesidePointsOffTheFiniteSpaceThatMayNotVote)
{
    // A k-d search misses points near those, and cells would not; a cluster asked often must answer as at
    // first.
    Dice dice(3);
    for (int trial = 0; trial < 10; ++trial) {
        std::vector<BlobSketch> blobs;
        BlobSketch unseen{.charge = -1};
        for (int added = 0; added < 400; ++added) {
            const Point point = centre + dice.offset(500);
            // One point in four is finite and votes from a blob of its own. The rest go into a
            // single blob that may not vote, with x made NaN in even trials and infinite in odd
            // ones, and y and z left finite.
            if (added % 4 == 0) {
                blobs.push_back({.points = {point}});
            } else {
                const double off = std::array{std::numeric_limits<double>::quiet_NaN(),
                                              std::numeric_limits<double>::infinity()}[trial % 2];
                unseen.points.emplace_back(added % 8 == 1 ? -off : off, point.y(), point.z());
                unseen.point_wires.push_back({0, 0, 0});
            }
        }
        // Placed in the middle, the blob has finite points before and after it in the cluster, and
        // the front blob still supplies a finite origin.
        blobs.insert(blobs.begin() + blobs.size() / 2, unseen);
        HandMade event;
        const Cluster& cluster = event.add(blobs);
        const Point origin = blobs.front().points.front();
        const auto first = cluster.hough_transform(origin, 300, HoughParamSpace::theta_phi);
        for (int query = 0; query < 6; ++query)
            EXPECT_EQ(cluster.hough_transform(origin, 300, HoughParamSpace::theta_phi), first) << trial;
    }
}

TEST(Hough, OfADynamicCloudTakesANegativeRadiusAsTheSearchDoes)
{
    BlobSketch above{.charge = 5};
    // All points lie in one direction, from 50 to 1000 away, so the radius takes in just some of
    // them and the expected direction is plain.
    for (int k = 1; k <= 20; ++k)
        above.points.push_back(centre + Vector(0, 50 * k, 0));
    HandMade event;
    const Cluster& cluster = event.add({above});
    DynamicPointCloud cloud(event.grouping().wire_views());
    cloud.add_points(&cluster, 0, 0);
    EXPECT_LT(cloud.vhough_transform(centre, 300).angle({0, 1, 0}), pi / 180);
    EXPECT_EQ(cloud.hough_transform(centre, -300), cloud.hough_transform(centre, 300));
}

TEST(Hough, OfADynamicCloudDampsFarPointsAndIgnoresThoseWithoutCharge)
{
    for (unsigned seed = 0; seed < 30; ++seed) {
        Dice dice(seed);
        const double radius = dice.real(100, 400);
        HandMade event;
        DynamicPointCloud cloud(event.grouping().wire_views());
        DenseVote dense;
        // The cloud and the histogram live through both rounds. The second round checks that
        // points added after a query take part in the next one.
        for (int added = 0; added < 2; ++added) {
            std::vector<BlobSketch> blobs = random_blobs(dice, seed % 3 != 0);
            for (BlobSketch& blob : blobs) {
                blob.charge *=
                    dice.real(1, 2); // damped weights are rounded, so a tie would hang on their order
                for (const Point& point : blob.points) {
                    const double r = distance(point, centre);
                    // Unlike in a cluster's vote, a blob of charge 0 counts for nothing here.
                    if (blob.charge <= 0 || r >= radius) continue;
                    // Up to a distance of 100 a point gives its full share; beyond that it falls
                    // with the square, so at 200 it gives 1e4 / 4e4, a quarter. The two rules meet
                    // at 100.
                    dense.add(point - centre,
                              blob.charge / blob.points.size() * (r < 100 ? 1 : 1e4 / (r * r)));
                }
            }
            const Cluster& cluster = event.add(blobs);
            cloud.add_points(&cluster, 0, 0);
            // The histogram gets no counterpart to these points, so any weight they carried into
            // the vote could turn the result away from it.
            cloud.add_points(&cluster, centre, {1, 2, 3}, 100, 1, 5_deg);
            EXPECT_EQ(cloud.vhough_transform(centre, radius), dense.direction()) << "seed " << seed;
        }
    }
}

} // namespace

TEST(Hough, CallsAWinnerCertainOnlyWhenNoOrderOfSummingCouldUnseatIt)
{
    const Vector along_a{1, 0.1, 0.2};
    const Vector along_b{0.1, 1, 0.2};
    // Votes are added in the order of the list, which matters because sums of doubles depend on
    // it.
    const auto vote_of = [&](const std::vector<std::pair<Vector, double>>& votes) {
        HoughVote vote(HoughParamSpace::theta_phi);
        for (const auto& [dir, weight] : votes)
            vote.add(dir, weight);
        return vote;
    };
    // Summed in this order, the first bin holds 1 and loses to the second; summed from the small end, it
    // holds as much and wins the tie.
    const double tiny = 0x1p-53;
    const HoughVote close =
        vote_of({{along_a, 1}, {along_a, tiny}, {along_a, tiny}, {along_b, 1 + 2 * tiny}});
    // 1 + 2^-53 rounds back to 1, so the first bin stays at 1 while the second holds 1 + 2^-52.
    // Adding the two small votes first would give 2^-52 and then an exact tie, which the first bin
    // wins by its lower phi.
    EXPECT_EQ(close.winner(), vote_of({{along_b, 1}}).winner());
    EXPECT_EQ(close.certain_winner(), std::nullopt);

    // Exact ties of two votes or fewer, and clear leads, are certain.
    for (const HoughVote& clear :
         {vote_of({{along_a, 0.5}, {along_b, 0.25}, {along_b, 0.25}}),
          vote_of({{along_a, 1}, {along_a, tiny}, {along_a, tiny}, {along_b, 0.9}})}) {
        EXPECT_EQ(clear.certain_winner(), clear.winner());
    }
}

namespace {

/// Offsets at random, along and near the axes and the bin edges of both angles, and some without a length.
std::vector<HoughVote::Offset> awkward_offsets(Dice& dice, int count)
{
    std::vector<HoughVote::Offset> offsets;
    for (int added = 0; added < count; ++added) {
        const Vector random = dice.offset(1);
        const double theta = pi * dice.between(0, 180) / 180 + dice.real(-1e-9, 1e-9);
        const double phi = pi * dice.between(-180, 180) / 180 + dice.real(-1e-9, 1e-9);
        const Vector on_edge{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                             std::cos(theta)};
        // All candidates are computed before one is picked, so each round draws from the dice in
        // the same way whichever is chosen.
        const Vector offset =
            std::array{random, on_edge, dice.lattice_offset(1, 3), Vector()}[dice.between(0, 3)];
        offsets.push_back({offset.x(), offset.y(), offset.z(), 1});
    }
    return offsets;
}

} // namespace

TEST(HoughVote, BinsTheSameOnProcessorsWithAndWithoutTheWiderRegisters)
{
    // Calling the AVX2 build on a processor without those instructions would end the program, so
    // the test is skipped there.
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "this processor cannot run the wider build";
    Dice dice(8);
    for (int trial = 0; trial < 200; ++trial) {
        // Sizes from 0 up to a full batch cover the empty and the partly filled batch.
        const std::vector<HoughVote::Offset> offsets =
            awkward_offsets(dice, dice.between(0, HoughVote::batch));
        batch_t thetas[2];
        batch_t phis[2];
        bins_t bins[2];
        approximate_bins_avx2(offsets.data(), offsets.size(), thetas[0], phis[0], bins[0]);
        approximate_bins_default(offsets.data(), offsets.size(), thetas[1], phis[1], bins[1]);
        for (std::size_t at = 0; at < offsets.size(); ++at) {
            // Comparing bits tells -0 from +0 and lets identical NaNs count as equal, neither of
            // which == would do.
            ASSERT_EQ(std::bit_cast<std::uint64_t>(thetas[0][at]),
                      std::bit_cast<std::uint64_t>(thetas[1][at]));
            ASSERT_EQ(std::bit_cast<std::uint64_t>(phis[0][at]), std::bit_cast<std::uint64_t>(phis[1][at]));
            ASSERT_EQ(bins[0][at], bins[1][at]);
        }
    }
}

TEST(HoughVote, ApproximateAnglesStrayByLessThanTwoMillionthsOfABin)
{
    // A bin is a degree along both axes. The exact angles are those of the unit vector, as a vote takes them.
    constexpr double bins_per_radian = 180 / pi;
    Dice dice(9);
    double worst = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        const std::vector<HoughVote::Offset> offsets = awkward_offsets(dice, HoughVote::batch);
        batch_t thetas;
        batch_t phis;
        bins_t bins;
        approximate_bins_default(offsets.data(), offsets.size(), thetas, phis, bins);
        for (std::size_t at = 0; at < offsets.size(); ++at) {
            const Vector offset(offsets[at].x, offsets[at].y, offsets[at].z);
            if (offset.x() == 0 && offset.y() == 0) continue; // along z the angles are computed exactly
            const Vector dir = offset.norm();
            worst = std::max(worst, std::abs(thetas[at] - theta_angle(dir)) * bins_per_radian);
            // An approximate phi near pi with the wrong sign would count as nearly 360 bins, so
            // the bound covers the choice of side as well.
            worst = std::max(worst, std::abs(phis[at] - phi_angle(dir)) * bins_per_radian);
        }
    }
    // The margin of HoughVote.cpp's `edge_margin` rests on this bound.
    EXPECT_LT(worst, 2e-6);
}

TEST(HoughVoteDeathTest, RefusesToBeCertainOfVotesOfNegativeWeight)
{
    HoughVote vote(HoughParamSpace::theta_phi);
    // Both votes are added outside the death check, so adding a negative weight has to succeed;
    // the refusal must come from asking for certainty.
    vote.add({1, 0, 0}, 2);
    vote.add({0, 1, 0}, -1);
    EXPECT_DEATH(vote.certain_winner(), "weight < 0");
}
