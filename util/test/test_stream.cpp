/*
 * Checks the reader and writer of NumPy archives against NumPy itself, hand-made headers and
 * damaged files. What one side writes the other loads, and the results are compared as bytes or
 * printed text. Input that cannot be read must end in an error that starts with the file's name.
 */
#include "KorvexTest/Support.h"
#include "KorvexUtil/Stream.h"

#include <cstdint>
#include <numeric>

using namespace Korvex;
using namespace Korvex::Test;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// T has to fit the array's dtype, which is not compared here. Its size must divide the byte count:
// the vector's length is rounded down, while the copy takes every byte.
template <typename T>
std::vector<T> values_of(const Stream::NumpyArray& array)
{
    std::vector<T> values(array.bytes.size() / sizeof(T));
    std::ranges::copy(array.bytes, reinterpret_cast<std::byte*>(values.data()));
    return values;
}

template <typename T>
void write(marzel::Archive& out, const std::string& name, const std::vector<T>& values,
           const std::vector<std::size_t>& shape, const std::string& dtype)
{
    Stream::write(out, name, std::as_bytes(std::span(values)), shape, dtype);
}

/// Names, types, shapes and values in a form that can be compared.
std::string contents_of(const std::string& path)
{
    std::string text;
    for (const auto& [name, array] : Stream::read(path))
        text += name + array.dtype + testing::PrintToString(array.shape) +
                testing::PrintToString(values_of<std::uint8_t>(array));
    return text;
}

} // namespace

TEST(Stream, WritesWhatNumPyLoads)
{
    const ScratchDir scratch;
    marzel::Archive out("out.npz");
    write<float>(out, "a/grid", {1, 2, 3, 4, 5, 6.5}, {2, 3}, "f4");
    write<std::uint64_t>(out, "list", {UINT64_MAX}, {1}, "u8");
    // An empty shape means a scalar: the product of no dimensions is 1, so one value of 4 bytes
    // fits.
    write<std::int32_t>(out, "single", {-7}, {}, "i4");
    write<double>(out, "none", {}, {0, 38}, "f8");
    // Three floats need 12 bytes and two give 8. NumPy's listing below has no "bad", so a refused
    // write must leave nothing behind.
    EXPECT_EQ(error_from([&] {
                  write<float>(out, "bad", {1, 2}, {3}, "f4");
              }),
              "array bad: 8 bytes for a shape of 12");
    EXPECT_THAT(error_from([&] { write<float>(out, "bad", {1}, {1}, "x4"); }), HasSubstr("\"x4\""));
    out.close();

    EXPECT_EQ(python("for k, v in np.load('out.npz').items(): print(k, v.dtype, v.shape, v.tolist())\n"
                     "np.savez('copy.npz', **np.load('out.npz'))"),
              "a/grid float32 (2, 3) [[1.0, 2.0, 3.0], [4.0, 5.0, 6.5]]\n"
              "list uint64 (1,) [18446744073709551615]\n"
              "single int32 () -7\n"
              "none float64 (0, 38) []\n");
    EXPECT_EQ(contents_of("out.npz"), contents_of("copy.npz"));
}

TEST(Stream, ReadsEveryLayoutThatNumPyWritesAndOnlyWhatIsWanted)
{
    const ScratchDir scratch;
    // The cube is stored big-endian and in Fortran order, yet must come back as 0 to 23 in C
    // order. Six members exceed the lowered count limit, which makes zipfile add the ZIP64 end
    // records to wide.npz.
    python(R"(
cube = np.arange(24).reshape(2, 3, 4)
arrays = {'skip/object': np.array([{}, None]), 'skip/text': 'abc', 'skip/\u00e9': 1,
          'cube': np.asfortranarray(cube.astype('>i4')), 'ident': 7, 'large': np.arange(400000.)}
np.savez('plain.npz', **arrays)
np.savez_compressed('packed.npz', **arrays)
np.savez('empty.npz')
import zipfile
zipfile.ZIP_FILECOUNT_LIMIT = 1
np.savez('wide.npz', **arrays))");
    std::vector<std::int32_t> counting(24);
    std::iota(counting.begin(), counting.end(), 0);

    for (const std::string path : {"plain.npz", "packed.npz", "wide.npz"}) {
        const auto arrays =
            Stream::read(path, [](const std::string& name) { return !name.starts_with("skip/"); });
        ASSERT_EQ(arrays.size(), 3);
        EXPECT_EQ(arrays.at("cube").dtype, "i4");
        EXPECT_THAT(arrays.at("cube").shape, ElementsAre(2, 3, 4));
        EXPECT_EQ(values_of<std::int32_t>(arrays.at("cube")), counting);
        EXPECT_THAT(arrays.at("ident").shape, ElementsAre());
        EXPECT_THAT(values_of<std::int64_t>(arrays.at("ident")), ElementsAre(7));
        EXPECT_EQ(values_of<double>(arrays.at("large")).back(), 399999);
        // Without the filter the object array is reached and refused, so the filter must act
        // before a dtype is judged.
        EXPECT_EQ(error_from([&] { Stream::read(path); }),
                  path + ": skip/object.npy: the dtype \"O\" is not a plain number");
    }
    EXPECT_TRUE(Stream::read("empty.npz").empty());
}

TEST(Stream, RefusesHeadersThatDoNotDescribeTheirData)
{
    // Each archive holds 16 bytes of values. 4294967296 squared is 2^64, which wraps to 0 in 64
    // bits, and a zero dimension makes the product 0 too, so looking at the product alone would
    // miss both.
    const std::array<std::string, 3> cases[] = {
        {"'<f8'", "(3,)", "declares 24 bytes of values, but the zip file 16"},
        {"'<f8'", "(1,)", "declares 8 bytes of values, but the zip file 16"},
        {"'<f8'", "(1000000000000,)", "too large"},
        {"'<f8'", "(4294967296, 4294967296)", "too large"},
        {"'<f8'", "(1000000000000, 0)", "too large"},
        {"'<f8'", "(-2,)", "malformed"},
        {"'<f8'", "(2", "malformed"},
        {"'<c16'", "(1,)", "not a plain number"},
        {"'<f\n'", "(2,)", "\"f \" is not a plain number"},
        {"[('x', '<f8')]", "(2,)", "not a plain number"}};
    const ScratchDir scratch;
    for (const auto& [descr, shape, message] : cases) {
        const std::string header = "{'descr': " + descr + ", 'fortran_order': False, 'shape': " + shape + "}";
        // The length is two bytes, low one first, and the high one is fixed at 0, so a header must
        // stay below 256 characters. The first case has 55.
        const std::string version_and_length{1, 0, static_cast<char>(header.size()), 0};
        // The temporary archive ends with this statement, which completes the file before it is
        // read.
        marzel::Archive("bad.npz").write("a.npy",
                                         {"\x93NUMPY", version_and_length, header, std::string(16, 'x')});
        EXPECT_THAT(error_from([] { Stream::read("bad.npz"); }),
                    AllOf(StartsWith("bad.npz: a.npy: "), HasSubstr(message)));
    }
    EXPECT_EQ(error_from([] { Stream::read("absent.npz"); }), "absent.npz: No such file or directory");
    EXPECT_EQ(error_from([] { Stream::read("."); }), ".: Is a directory");
}

TEST(Stream, AnyCutWipeOrFlipGivesTheRightDataOrAnError)
{
    const ScratchDir scratch;
    python("arrays = dict(a=np.arange(5.), b=np.arange(6).reshape(2, 3))\n"
           "np.savez('plain.npz', **arrays)\nnp.savez_compressed('packed.npz', **arrays)");
    {
        marzel::Archive out("ours.npz");
        write<float>(out, "a", {1, 2, 3}, {3}, "f4");
        write<float>(out, "b", {4}, {}, "f4");
    }
    for (const std::string path : {"plain.npz", "packed.npz", "ours.npz"}) {
        const std::string intact = read_file(path), expected = contents_of(path);
        // Passes on the right data or on a ValueError with a one-line message; another exception
        // escapes and fails the test.
        const auto check = [&](const std::string& bytes, std::size_t at) {
            std::filesystem::remove("damaged.npz");
            std::ofstream("damaged.npz", std::ios::binary) << bytes;
            try {
                EXPECT_EQ(contents_of("damaged.npz"), expected) << path << " at " << at;
            } catch (const ValueError& error) {
                EXPECT_THAT(message_of(error), AllOf(StartsWith("damaged.npz: "), Not(HasSubstr("\n"))));
            }
        };
        for (std::size_t at = 0; at < intact.size(); ++at) {
            check(intact.substr(0, at), at);
            // Near the end fewer than 8 bytes are replaced by 8 zeros, so the file grows: by 7 at
            // the last byte.
            check(std::string(intact).replace(at, 8, 8, '\0'), at);
            for (const char mask : {'\x01', '\x02', '\xFF'}) {
                std::string flipped = intact;
                flipped[at] ^= mask;
                check(flipped, at);
            }
        }
    }
}
