#pragma once

#include "KorvexUtil/Configuration.h"
#include "KorvexUtil/Interface.h"
#include "KorvexUtil/Point.h"

namespace Korvex {

/// A service that knows the detector's parameters for each face of each anode (`apa`).
class IClusGeomHelper : public IComponent<IClusGeomHelper> {
public:
    enum CorrectionType { NONE = -1, SCE = 0 };

    /// The parameters in the form that `Grouping::set_params` reads.
    virtual Configuration get_params(int apa, int face) const = 0;

    /// Whether the point lies in the fiducial volume shrunk by its margins, bounds included.
    virtual bool is_in_FV(const Point& point, int apa, int face) const = 0;

    /// The same along one axis, with the caller's margin on both sides. No other `dim` than 0 to 2 has
    /// limits.
    virtual bool is_in_FV_dim(const Point& point, int dim, double margin, int apa, int face) const = 0;

    virtual Point get_corrected_point(const Point& point, CorrectionType type, int apa, int face) const = 0;
};

} // namespace Korvex
