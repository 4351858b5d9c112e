#pragma once

#include "KorvexUtil/marzel/Archive.h"

#include <boost/iostreams/filtering_stream.hpp>

#include <memory>
#include <string>

namespace marzel {

class ZipWriter;

/// Completes the empty chain `out` so that the members sent to it end up in the file `outname`, and creates
/// the file's folder. The file takes its name only when the chain is closed (see `Archive`). Words of the
/// file's own name, each behind a dot or an underscore, choose the format:
///
/// - tar, tgz, tbz, tbz2 give a tar file, and so do txz, tix and tpxz, though without compression;
/// - gz, tgz compress with gzip and bz2, tbz, tbz2 with bzip2, at the given `level`;
/// - zip, npz give a zip file, which cannot be combined with tar;
/// - without tar or zip the file receives the member protocol itself.
///
/// Failures are runtime errors that name the file, thrown by the write that meets them and again by
/// `out.pop()`, which completes the archive. A failing `out.flush()` throws too, but Boost drops its cause.
/// `Archive` takes care of all this.
///
/// A zip file's writer is returned, through which what the chain holds so far can be published, as
/// `Archive::publish` does; other formats return null.
std::shared_ptr<ZipWriter> output_filters(boost::iostreams::filtering_ostream& out,
                                          const std::string& outname, int level);

/// Like `output_filters`, but gives a zip file whatever its name.
std::shared_ptr<ZipWriter> zip_output(boost::iostreams::filtering_ostream& out, const std::string& outname,
                                      Packing packing);

/// Makes the file of a complete chain vanish when the chain is closed, instead of taking its name.
void abandon_output(boost::iostreams::filtering_ostream& out) noexcept;

} // namespace marzel
