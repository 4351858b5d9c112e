#pragma once

#include "KorvexAux/Logger.h"
#include "KorvexClus/IClusGeomHelper.h"
#include "KorvexIface/IConfigurable.h"

#include <array>
#include <string>
#include <unordered_map>

namespace Korvex::PointCloud::Facade {
struct TPCParams;
}

namespace Korvex::Clus {

/// Hands out the parameters of its configuration, which has one object for each face under "a<anode>f<face>".
/// It knows no corrections.
class SimpleClusGeomHelper : public Aux::Logger, public IClusGeomHelper, public IConfigurable {
public:
    SimpleClusGeomHelper();

    void configure(const Configuration& cfg) override;

    Configuration get_params(int apa, int face) const override;
    bool is_in_FV(const Point& point, int apa, int face) const override;
    bool is_in_FV_dim(const Point& point, int dim, double margin, int apa, int face) const override;
    Point get_corrected_point(const Point& point, CorrectionType type, int apa, int face) const override;

private:
    /// The fiducial volume along one axis.
    struct Limits {
        double min, max, min_margin, max_margin;

        bool contains(double value) const { return min + min_margin <= value && value <= max - max_margin; }
    };
    using FV = std::array<Limits, 3>;

    static FV fiducial_volume(const PointCloud::Facade::TPCParams& tp);
    const FV& find_FV(int apa, int face) const;

    Configuration m_tpcparams;
    std::unordered_map<std::string, FV> m_FV_map;
};

} // namespace Korvex::Clus
