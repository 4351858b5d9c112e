/*
 * Tests the uniform anode through its interfaces: the geometry of its wires and rays, the sharing
 * of channels between faces, and the rejection of bad settings. Each test starts from the
 * configuration of the shared anode and configures an anode under a name of its own, because
 * components are found again by name and the changes would otherwise reach other tests.
 */
#include "KorvexTest/Anodes.h"
#include "KorvexTest/Support.h"

#include <cmath>

using namespace Korvex;
using namespace Korvex::Test;
using testing::HasSubstr;

TEST(UniformAnode, WiresRaysAndFramesFollowThePitchCoordinate)
{
    // Face number, drift sign, ident and x all differ from the shared anode's defaults, so a
    // setting that is ignored shows up.
    Configuration cfg = anode_config(1, -1);
    cfg["ident"] = 7;
    cfg["faces"][0]["x"] = 25;
    const auto anode = configure_anode("UniformAnode:shifted", cfg);
    EXPECT_EQ(anode->ident(), 7);
    EXPECT_EQ(anode->face(0), nullptr);
    const auto face = anode->face(1);
    ASSERT_EQ(anode->faces(), IAnodeFace::vector{face});

    for (int p = 0; p < 3; ++p) {
        const Configuration& given = cfg["faces"][0]["planes"][p];
        const double angle = given["angle"].asDouble();
        const auto from_ray0 = [&](const Point& at) {
            return at.z() * std::cos(angle) - at.y() * std::sin(angle) - given["start"].asDouble();
        };
        const IWirePlane& plane = *face->planes().at(p);
        EXPECT_EQ(plane.planeid().index(), p);
        EXPECT_EQ(plane.pimpos().axis(0), Vector(-1, 0, 0));
        // Plane p is layer p + 2, after the two layers of the face's edges. Its ray 11 lies 11 x 3
        // = 33 mm from ray 0, here taken where it crosses the upper y edge.
        EXPECT_NEAR(from_ray0(face->raygrid().ray_crossing({p + 2, 11}, {0, 1})), 33, 1e-9);
        ASSERT_EQ(plane.wires().size(), given["wires"].asUInt());

        for (int g = 0; g < given["wires"].asInt(); ++g) {
            const IWire::pointer& wire = plane.wires()[g];
            ASSERT_EQ(wire->index(), g);
            ASSERT_EQ(wire->channel(), given["first_channel"].asInt() + g);
            ASSERT_EQ(anode->channel(wire->channel()), plane.channels().at(g));
            // Holds because the channel ranges of the three planes do not overlap.
            ASSERT_EQ(plane.channels()[g]->wires(), IWire::vector{wire});
            for (const Point& end : {wire->ray().first, wire->ray().second}) {
                ASSERT_EQ(end.x(), 25);
                ASSERT_NEAR(from_ray0(end), 3 * (g + 0.5), 1e-9);
                ASSERT_EQ(plane.pimpos().closest(plane.pimpos().distance(end, 2)), std::pair(g, 0));
                // Zero on an edge of the face and negative outside. Even the outermost wires reach
                // the face: wire 0 of plane 0 has the pitch coordinate -1006.5, while the corner
                // at y = 1163, z = 0 has about -1007.2.
                const double to_frame = std::min({1163 - std::abs(end.y()), end.z(), 10368 - end.z()});
                ASSERT_NEAR(to_frame, 0, 1e-9) << "plane " << p << " wire " << g;
            }
        }
    }
    // The idents run from 0 to 8255, so 8256 is the first without a channel.
    EXPECT_EQ(anode->channel(4800 + 3456), nullptr);
}

TEST(UniformAnode, FacesWithTheSameChannelsShareThem)
{
    Configuration cfg = anode_config();
    cfg["faces"].append(anode_config(1, -1)["faces"][0]);
    const auto anode = configure_anode("UniformAnode:wrapped", cfg);
    // Channel 2405 reads wire 5 of plane 1, whose channels start at 2400. Its wires come in the
    // order in which the faces were built.
    EXPECT_THAT(anode->channel(2405)->wires(), testing::ElementsAre(anode->face(0)->planes()[1]->wires()[5],
                                                                    anode->face(1)->planes()[1]->wires()[5]));
}

TEST(UniformAnode, ABadConfigurationNamesItsKeyAndChangesNothing)
{
    struct Case {
        std::string key;
        Configuration value;
    };
    Configuration reversed;
    reversed.append(5);
    reversed.append(-5);
    // Some values fail only in relation to others: 999999 wires bring the anode to 1004799, the
    // angle is half a turn from that of plane 0, and 2147483000 leaves too little room below the
    // largest int for 2400 channels. The null x counts as missing.
    const std::vector<Case> cases{{"ident", "a"},
                                  {"faces", Json::arrayValue},
                                  {"faces[0].face", 0.5},
                                  {"faces[0].x", {}},
                                  {"faces[0].drift_sign", 0},
                                  {"faces[0].y", reversed},
                                  {"faces[0].z[1]", 1e300},
                                  {"faces[0].planes", "uvw"},
                                  {"faces[0].planes[0].pitch", 0},
                                  {"faces[0].planes[0].start", std::nan("")},
                                  {"faces[0].planes[0].wires", 2'000'000'000},
                                  {"faces[0].planes[2].wires", 999'999},
                                  {"faces[0].planes[1].angle", 1.0472 - 3.14159265},
                                  {"faces[0].planes[1].first_channel", 2'147'483'000}};

    const std::string tn = "UniformAnode:spoiled";
    const auto anode = configure_anode(tn, anode_config());
    const auto face = anode->face(0);
    const auto error_of = [&](const Configuration& cfg) {
        return error_from([&] { configure_anode(tn, cfg); });
    };
    for (const auto& [key, value] : cases) {
        Configuration cfg = anode_config();
        // The key serves both as the path to the value and as the text expected in the error.
        Json::Path(key).make(cfg) = value;
        EXPECT_THAT(error_of(cfg), HasSubstr('"' + key + "\" must"));
    }
    Configuration twice = anode_config();
    twice["faces"].append(Configuration(twice["faces"][0]));
    EXPECT_THAT(error_of(twice), HasSubstr("\"faces[1].face\""));
    // Even equal numbers would have given a new face, so the same pointer shows that the failed
    // calls left the anode as it was.
    EXPECT_EQ(anode->face(0), face);
}
