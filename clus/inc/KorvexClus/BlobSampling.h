#pragma once

#include "KorvexAux/Logger.h"
#include "KorvexIface/IBlobSampler.h"
#include "KorvexIface/IBlobSampling.h"
#include "KorvexIface/IConfigurable.h"

#include <map>
#include <string>

namespace Korvex::Clus {

/// The node from a set of blobs to a flat tree: one child for each blob, with one cloud for each sampler.
class BlobSampling : public Aux::Logger, public IBlobSampling, public IConfigurable {
public:
    BlobSampling();

    void configure(const Configuration& cfg) override;
    Configuration default_configuration() const override;

    using IBlobSampling::operator();
    bool operator()(const input_pointer& blobset, output_pointer& tensorset) override;

private:
    std::map<std::string, IBlobSampler::pointer> m_samplers; ///< by the name of the cloud they fill
    std::string m_datapath = "pointtrees/%d";
    std::size_t m_count = 0;
};

} // namespace Korvex::Clus
