/*
 * Checks the helper that answers questions about the faces of a detector: parameters, fiducial
 * volume and point corrections. Members named like `a2f1` configure apa 2, face 1, and what they
 * leave out is filled from defaults.
 */
#include "KorvexClus/IClusGeomHelper.h"
#include "KorvexTest/Support.h"
#include "support/Components.h"

using namespace Korvex;
using namespace Korvex::Test;

namespace {

IClusGeomHelper::pointer two_faces()
{
    return component<IClusGeomHelper>(
        "SimpleClusGeomHelper",
        json(R"({"a0f0": {"tick": 400}, "a2f1": {"FV_xmin": 100, "FV_ymax_margin": 0, "FV_zmax": 500}})"));
}

TEST(GeomHelper, AnswersOnlyForItsFacesAndKnowsNoCorrection)
{
    const auto helper = two_faces();
    EXPECT_EQ(helper->get_params(0, 0), json(R"({"tick": 400})"));
    EXPECT_EQ(error_from([&] { helper->get_params(0, 1); }), "failed to find params for apa 0 face 1");
    EXPECT_EQ(error_from([&] { helper->is_in_FV({}, 1, 2); }), "failed to find face for wpid 2");
    EXPECT_THROW(helper->is_in_FV_dim({}, 3, 0, 1, 2), ValueError);

    // Without a correction the point comes back as it is, even for apa 5, face 5, which is not
    // configured.
    EXPECT_EQ(helper->get_corrected_point({1, 2, 3}, IClusGeomHelper::NONE, 5, 5), Point(1, 2, 3));
    EXPECT_THROW(helper->get_corrected_point({}, IClusGeomHelper::SCE, 0, 0), ValueError);
}

TEST(GeomHelper, FiducialVolumeIncludesItsBounds)
{
    const auto helper = two_faces();
    // Both corners lie exactly on the bounds, margins included. With `FV_xmin` 100, x begins at
    // 120, and with `FV_zmax` 500, z ends at 470. `FV_ymax_margin` is 0, so 1015 is the upper y
    // bound itself.
    const Point low{120, -970, 180};
    const Point high{2530, 1015, 470};
    for (const auto& [corner, outward] : {std::pair{low, -0.1}, std::pair{high, 0.1}}) {
        EXPECT_TRUE(helper->is_in_FV(corner, 2, 1));
        // Moves one axis at a time, so each of the six bounds has to refuse the point by itself.
        for (int axis = 0; axis < 3; ++axis) {
            Point outside = corner;
            outside[axis] += outward;
            EXPECT_FALSE(helper->is_in_FV(outside, 2, 1)) << outside;
        }
    }

    // Along one axis only the caller's margin counts.
    EXPECT_TRUE(helper->is_in_FV_dim({0, 0, 495}, 2, 5, 2, 1));
    // The limit is 500 less the margin: 495 still fits a margin of 5 but exceeds 494.
    EXPECT_FALSE(helper->is_in_FV_dim({0, 0, 495}, 2, 6, 2, 1));
    // At the lower end the margin is added: 104 is below 100 + 5.
    EXPECT_FALSE(helper->is_in_FV_dim({104, 0, 0}, 0, 5, 2, 1));
    // Axis -1 stands for no axis, so even a huge margin excludes nothing.
    EXPECT_TRUE(helper->is_in_FV_dim({}, -1, 1e6, 2, 1));
}

TEST(GeomHelper, RefusesAFaceWhoseMemberHoldsNoParameters)
{
    // Only a face's member reaches a node; a note beside the faces keeps working.
    const auto helper = component<IClusGeomHelper>("SimpleClusGeomHelper",
                                                   json(R"({"a0f0": {"tick": 400}, "note": "run 5"})"));
    EXPECT_EQ(helper->get_params(0, 0), json(R"({"tick": 400})"));

    // The second name shows that a negative apa and a face of two digits still count as a face,
    // unlike `note`.
    for (const char* face : {"a0f1", "a-1f10"}) {
        for (const char* value : {"500", "[500]", R"("run 5")"}) {
            Configuration cfg;
            cfg[face] = json(value);
            EXPECT_EQ(error_from([&] { component<IClusGeomHelper>("SimpleClusGeomHelper", cfg); }),
                      String::format("\"%s\": must be an object of parameters", face));
        }
    }
}

} // namespace
