/*
 * Samples each set of blobs into one tensor set. A fresh tree root gets one child for each
 * non-null blob, each configured sampler adds a named point cloud to that child, and the finished
 * tree is turned into tensors under a path made with the set's ident. The samplers are read in
 * configure, so it has to run before the first call.
 */
#include "KorvexClus/BlobSampling.h"

#include "KorvexAux/TensorDM.h"
#include "KorvexUtil/NamedFactory.h"
#include "nodes/Wiring.h"

namespace Korvex::Clus {

KORVEX_FACTORY(BlobSampling, INamed, IBlobSampling, IConfigurable)

namespace Tree = PointCloud::Tree;

BlobSampling::BlobSampling() : Aux::Logger("BlobSampling", "clus") {}

void BlobSampling::configure(const Configuration& cfg)
{
    m_datapath = get(cfg, "datapath", m_datapath);
    check_datapath("datapath", m_datapath);
    read_samplers(cfg, m_samplers, *log);
}

Configuration BlobSampling::default_configuration() const
{
    Configuration cfg;
    cfg["datapath"] = m_datapath;
    return cfg;
}

bool BlobSampling::operator()(const input_pointer& blobset, output_pointer& tensorset)
{
    tensorset = nullptr;
    if (!blobset) {
        log->debug("EOS at call {}", m_count++);
        return true;
    }

    const IBlob::vector& blobs = blobset->blobs();
    Tree::node_t root;
    // The index counts null blobs too, so a sampler gets the blob's place in the set: of blob,
    // null, blob the tree keeps two children, sampled with 0 and 2.
    for (int index = 0; index < std::ssize(blobs); ++index) {
        if (!blobs[index]) {
            log->debug("skipping null blob {} of {}", index, blobs.size());
            continue;
        }
        Tree::named_pointclouds_t& clouds = root.insert()->value.local_pcs();
        for (const auto& [name, sampler] : m_samplers)
            clouds.emplace(name, std::get<0>(sampler->sample_blob(blobs[index], index)));
    }

    const int ident = blobset->ident();
    tensorset = Aux::TensorDM::as_tensorset(
        Aux::TensorDM::as_tensors(root, event_datapath(m_datapath, ident)), ident);
    log->debug("sampled {} blobs from set {} making {} tensors at call {}", blobs.size(), ident,
               tensorset->tensors().size(), m_count++);
    return true;
}

} // namespace Korvex::Clus
