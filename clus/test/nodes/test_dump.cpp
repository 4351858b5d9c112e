/*
 * Writes point clusters with `graph2json` and reads the three tables back with numpy: blobs,
 * points, and the edges that join points. The points refer to blobs by row and the edges refer to
 * points by row, so the tests check the links as well as the values. Other tests make sure that a
 * dump that fails or is stopped leaves the earlier file alone, and that an event without clusters
 * still gives tables with the right columns.
 */
#include "KorvexTest/Support.h"
#include "KorvexUtil/Stop.h"
#include "support/HandMade.h"
#include "support/Scene.h"

using namespace Korvex;
using namespace Korvex::Test;

namespace {

TEST(Dump, TablesReferToEachOtherAndEachClusterIsOnePiece)
{
    const ScratchDir dir;
    const Capture printed;
    const Scene scene({{{500, 0, 2000}, {560, 20, 2040}},
                       {{600, 35, 2065}, {660, 55, 2105}},
                       {{900, 300, 5000}, {930, 330, 5030}}});
    // Moves the blobs of the second cluster into the first and removes the emptied cluster. The
    // first cluster then has a gap of about 49.5 between its two tracks, which the edges must
    // bridge. `second` must not be used after `destroy_child`.
    Cluster* second = scene.live().children()[1];
    scene.live().children()[0]->take_children(*second);
    scene.live().destroy_child(second);
    graph2json(scene.live(), "dump.npz");

    // The far cluster had index 2 and has moved up to 1. Its last blob is the last row of the blob
    // table, which the script reads as `blobs[-1]`.
    const Cluster& far = *scene.live().children()[1];
    const auto& last = *far.children().back();
    const Point corner = last.corners()[2];
    // 17 significant digits carry a double through text without loss, so the script can compare
    // for equality after rounding to float32.
    const std::string facts = String::format(
        "nblobs, near, far, charge, ncorners, corner = %d, %d, %d, %.17g, %d, (%.17g, %.17g, %.17g)\n",
        scene.nblobs(), scene.live().children()[0]->npoints(), far.npoints(), last.charge(),
        last.corners().size(), corner.x(), corner.y(), corner.z());
    // A blob row holds the charge, the number of corners and room for 12 corners: 2 + 12 * 3 = 38
    // columns. Corner 2 starts at column 2 + 3 * 2 = 8. The loop over the edges gives joined
    // points their lowest common label, so the near points must all end at 0 and the far ones at
    // `near`, the row of their first point.
    python(facts + R"(
blobs, points, edges = (np.load('dump.npz')[name] for name in ('blobs', 'points', 'ppedges'))
assert blobs.dtype == points.dtype == edges.dtype == np.float32
assert blobs.shape == (nblobs, 38) and points.shape == (near + far, 5)
assert (blobs[-1, [0, 1, 8, 9, 10]] == np.float32([charge, min(ncorners, 12), *corner])).all()
assert blobs[:, 1].max() == 12 and all((row[2 + 3 * int(row[1]):] == 0).all() for row in blobs)

owner = points[:, 4].astype(int)
assert np.allclose(np.bincount(owner, points[:, 3]), blobs[:, 0])
assert np.allclose(points[:, 0], blobs[owner, 2])

ends = edges[:, :2].astype(int)
assert np.allclose(np.linalg.norm(points[ends[:, 0], :3] - points[ends[:, 1], :3], axis=1), edges[:, 2], atol=0.01)
piece = np.arange(len(points))
for a, b in ends:
    piece[piece == max(piece[a], piece[b])] = min(piece[a], piece[b])
assert piece.tolist() == [0] * near + [near] * far
)");
}

TEST(Dump, PointsThatRoundToOnePositionHaveOneOwner)
{
    const ScratchDir dir;
    const Capture printed;
    const Point exact{500, 100, 2000};
    HandMade event;
    // The points differ by 1e-9, while neighbouring float32 values near 500 are about 3e-5 apart.
    // All four rows therefore show one position, and all name the last blob, 3, as the owner.
    event.add(blob_per_point(
        {exact + Vector{1e-9, 0, 0}, exact + Vector{0, 1e-9, 0}, exact + Vector{0, 0, 1e-9}, exact}));
    graph2json(event.grouping(), "dump.npz");
    EXPECT_EQ(python("print(np.load('dump.npz')['points'][:, 4])"), "[3. 3. 3. 3.]\n");
}

TEST(Dump, OneThatFailsOrIsGivenUpPrintsNothingAndLeavesTheLastOneAsItWas)
{
    const ScratchDir dir;
    // Takes what the good dump prints, so that `printed`, made later, can be expected to stay
    // empty.
    const Capture earlier;
    HandMade good;
    good.add(blob_per_point({Point{500, 100, 2000}, Point{500, 100, 2003}}));
    graph2json(good.grouping(), "dump.npz");
    const std::string last = read_file("dump.npz");

    // Without an anode, the bridge between two far blobs cannot ask which channels are dead.
    HandMade bare({.with_anode = false});
    bare.add(blob_per_point({Point{500, 100, 2000}, Point{500, 100, 2300}}));
    const Capture printed;
    EXPECT_THAT(error_from<std::exception>([&] { graph2json(bare.grouping(), "dump.npz"); }),
                testing::HasSubstr("Anode is null"));
    EXPECT_EQ(printed.text(), "");
    EXPECT_EQ(read_file("dump.npz"), last);
    // One entry means that the failed dump left no partial file beside the old one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);

    HandMade other;
    other.add(blob_per_point({Point{600, 100, 2000}, Point{600, 100, 2003}}));
    // This event could be dumped and differs from the last one in x, so only the stop keeps the
    // file as it was.
    Stop::request();
    EXPECT_THROW(graph2json(other.grouping(), "dump.npz"), Stop::Requested);
    Stop::withdraw();
    EXPECT_EQ(printed.text(), "");
    EXPECT_EQ(read_file("dump.npz"), last);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
}

TEST(Dump, AnEventWithoutClustersReplacesTheLastOneByEmptyTables)
{
    const ScratchDir dir;
    const Capture earlier;
    graph2json(Scene({{{500, 0, 2000}, {560, 20, 2040}}}).live(), "dump.npz");

    const Capture printed;
    graph2json(Scene(std::vector<Sim::Segment>()).live(), "dump.npz");
    // One line for each table, even though none has a row.
    EXPECT_EQ(printed.text(), "ten->dtype() f4\nten->dtype() f4\nten->dtype() f4\n");
    EXPECT_EQ(python("print([(name, table.shape) for name, table in np.load('dump.npz').items()])"),
              "[('blobs', (0, 38)), ('points', (0, 5)), ('ppedges', (0, 3))]\n");
}

} // namespace
