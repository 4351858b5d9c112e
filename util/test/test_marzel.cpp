/*
 * Tests the path from a text protocol of named members to tar, zip, compressed or plain files. The
 * parser turns "name", attribute and "body" lines followed by raw bytes into members; the output
 * chain picks a container by the file name, and Archive offers the same outputs member by member.
 * Much of the checking is done by outside tools such as tar, unzip and cmp, run in a scratch
 * directory. Tests that limit the file size do so in a child process, since the limit would hit
 * everything that follows.
 */
#include "KorvexTest/Support.h"
#include "KorvexUtil/marzel/Archive.h"
#include "KorvexUtil/marzel/marzel.h"
#include "KorvexUtil/marzel/marzel_boost.h"

#include <csignal>
#include <ctime>
#include <random>

#include <sys/resource.h>
#include <unistd.h>

using namespace Korvex::Test;
using namespace std::string_literals;
using marzel::Archive;
using testing::AllOf;
using testing::HasSubstr;

namespace {

std::string noise(std::size_t size)
{
    // The fixed seed gives the same bytes at each call. Random bytes hardly compress, so the
    // output grows about as fast as the input.
    std::mt19937 random(1);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

/// Sends raw protocol text through the chain for `path`, and closes it.
void send(const std::string& path, const std::string& text)
{
    boost::iostreams::filtering_ostream out;
    marzel::output_filters(out, path, 1);
    out << text;
    // Closing the chain here lets errors that show only at the end of the stream, such as a body
    // cut short, leave this function as exceptions.
    out.pop();
}

template <typename Action>
std::string failure_of(Action action)
{
    return error_from<std::runtime_error>(action);
}

std::string text_of(const auto& field)
{
    // Built from the whole range, so NUL bytes inside a header field are kept; the expected
    // literals need their s suffix for the same reason.
    return {field.begin(), field.end()};
}

} // namespace

TEST(MemberProtocol, GivesTheSameMembersHoweverTheStreamIsCut)
{
    // The first body is exactly the 7 bytes "name z" and a newline, which must not be read as a
    // new header. Of the repeated uid the first value stays, and a name may contain spaces.
    const std::string stream =
        "name a b/\xC3\xA9\nuid 7\nuid 8\nuname x\nbody 7\nname z\nname empty\nbody 0\n";
    const std::vector<marzel::member_t> expected{
        {{{"name", "a b/\xC3\xA9"}, {"uid", "7"}, {"uname", "x"}, {"body", "7"}},
         {'n', 'a', 'm', 'e', ' ', 'z', '\n'}},
        {{{"name", "empty"}, {"body", "0"}}, {}}};

    // Cuts of each length from one byte to the whole stream fall inside keys, numbers, bodies and
    // the two-byte character.
    for (std::size_t step = 1; step <= stream.size(); ++step) {
        marzel::stream_parser parser;
        for (std::size_t at = 0; at < stream.size(); at += step) {
            parser.feed(stream.data() + at, std::min(step, stream.size() - at));
            // Feeding only adds bytes; proc is repeated until it can get no further with them.
            while (parser.proc()) {
            }
        }
        EXPECT_EQ(parser.collect(), expected) << step;
        EXPECT_NO_THROW(parser.require_no_leftover());
    }
}

TEST(TarHeader, HoldsTheAttributesAndBothFormsOfTheChecksum)
{
    marzel::params_t params{{"name", "a"}, {"body", "513"}, {"mode", "493"}, {"mtime", "0"},
                            {"uid", "8"},  {"gid", "9"},    {"uname", "ab"}, {"gname", "c"}};
    const marzel::Header header = marzel::make_header(params);
    // Values come in as decimal text and are stored in octal: 493 becomes 755, uid 8 becomes 10,
    // and the body length 513 becomes 1001.
    EXPECT_EQ(text_of(header.mode_) + text_of(header.uid_) + text_of(header.gid_), "0000755\0"
                                                                                   "0000010\0"
                                                                                   "0000011\0"s);
    EXPECT_EQ(text_of(header.size_) + text_of(header.mtime_), "00000001001\0"
                                                              "00000000000\0"s);
    EXPECT_EQ(text_of(header.magic_) + text_of(header.version_), "ustar  \0"s);
    EXPECT_EQ(text_of(header.uname_), "ab" + std::string(30, '\0'));
    // The header bytes add up to 3404, octal 6514, with the checksum field itself counted as eight
    // spaces.
    EXPECT_EQ(text_of(header.chksum_), "006514\0 "s);

    params["name"] = std::string(100, '\xFF');
    params["uname"] = params["gname"] = std::string(40, '\xFF');
    // Bytes count as unsigned and the 40-byte names are cut to their 32-byte fields: 100 * 255 + 2
    // * 32 * 255 + 3013 = 44833, octal 127441. The field then holds eight digits and no
    // terminator.
    EXPECT_EQ(text_of(marzel::make_header(params).chksum_), "00127441");
}

TEST(Archive, IsReadByTheStandardTools)
{
    const std::pair<std::string, std::string> readers[] = {
        {"out.tar", "tar -xOf"},        {"out.tar.gz", "tar -xzOf"}, {"out.tgz", "tar -xzOf"},
        {"out.tar.bz2", "tar -xjOf"},   {"out.tbz2", "tar -xjOf"},   {"a/b/out.zip", "unzip -p"},
        {"my_tar/out.npz", "unzip -p"}, {"x_zip.bin", "unzip -p"}};
    const ScratchDir scratch;
    // 300001 is no multiple of 512, so tar has to pad the body, and a name of 100 bytes fills its
    // header field with no room for a NUL.
    const std::string large = noise(300'001), longest_name(100, 'n');
    for (const auto& [path, reader] : readers) {
        Archive archive(path);
        archive.write("empty", {});
        archive.write("folder/large", {large, "tail"});
        archive.write(longest_name, {"last"});
        archive.close();

        const std::string command = reader + ' ' + path;
        // Compared inside EXPECT_TRUE so that a failure does not print 300 kB of noise.
        EXPECT_TRUE(run(command).output == large + "taillast") << path;
        EXPECT_EQ(run(command + " empty " + longest_name + " && echo ok").output, "lastok\n") << path;
    }
}

TEST(OutputChain, PadsTarRecordsAndPassesOtherNamesThrough)
{
    const ScratchDir scratch;
    const std::string stream = "name a\nbody 513\n" + std::string(513, 'x') + "name b\nbody 0\n";
    send("plain.tar.xz", stream);
    const std::string tar = read_file("plain.tar.xz");
    // Header, 513 bytes padded to 1024, second header with no body, and 1024 zero bytes that end
    // the archive.
    ASSERT_EQ(tar.size(), 512 + 1024 + 512 + 1024);
    EXPECT_EQ(tar.substr(512, 1024), std::string(513, 'x') + std::string(511, '\0'));
    EXPECT_EQ(tar.substr(2048), std::string(1024, '\0'));
    EXPECT_THAT(run("tar -tvf - <plain.tar.xz").output,
                HasSubstr(run("printf -- '-rw-r--r-- %s/%s' $(id -un) $(id -gn)").output));

    // The name match is case-sensitive and wants the whole ending, so these files receive the
    // protocol text unchanged.
    for (const std::string path : {"out.dat", "OUT.NPZ", "x_zipper.bin", "folder/no-extension"}) {
        send(path, stream);
        EXPECT_EQ(read_file(path), stream) << path;
    }
    send("out.gz", stream);
    EXPECT_EQ(run("gzip -dc out.gz").output, stream);

    EXPECT_THAT(failure_of([] { send("out.tar.zip", ""); }), HasSubstr("out.tar.zip"));
    EXPECT_FALSE(std::filesystem::exists("out.tar.zip"));
}

TEST(OutputChain, KeepsTheFinishedMembersAndReportsABadOne)
{
    // 9000000000000000000 still fits a signed 64-bit length and fails only for want of bytes,
    // while twenty nines do not fit and are refused as a number. Signs and hexadecimal are refused
    // as well.
    const std::pair<std::string, std::string> cases[] = {
        {"name b\nbody 5\nabc", "b ends after 3 of its 5 bytes"},
        {"name b\nbody 9000000000000000000\n", "b ends after 0 of"},
        {"name b\nsize 3\nbody 3\nabcname c\nbody 0\n", "malformed or unfinished"},
        {"name b\nbody 3", "malformed or unfinished"},
        {"name b\nbody -3\nabc", "bad body length \"-3\""},
        {"name b\nbody 0x3\nname c\nbody 0\n", "bad body length"},
        {"name b\nbody 99999999999999999999\n", "bad body length"}};
    const ScratchDir scratch;
    for (const auto& [bad, message] : cases) {
        for (const std::string path : {"out.tgz", "out.zip"})
            EXPECT_THAT(failure_of([&] { send(path, "name a\nbody 2\nok" + bad); }),
                        AllOf(HasSubstr(path), HasSubstr(message)));
        // Member a was complete before the bad one came, so both archives must still be finished
        // and readable with a alone.
        EXPECT_EQ(run("tar -tzf out.tgz && unzip -Z1 out.zip && unzip -p out.zip").output, "a\na\nok") << bad;
    }

    boost::iostreams::filtering_ostream out;
    marzel::output_filters(out, "early.zip", 1);
    // There is no closing here: the noise pushes the bad header through the buffers, and the error
    // has to come out of the stream operator itself, which by default would only set a state bit.
    EXPECT_THAT(failure_of([&] { out << "name b\nbody x\n"
                                     << noise(100'000); }),
                HasSubstr("bad body length"));
}

TEST(OutputChain, RefusesWhatATarHeaderCannotHold)
{
    const ScratchDir scratch;
    // Each value is just too large or negative: 2097152 is 8^7 and 8589934592 is 8^11, one more
    // than 7 and 11 octal digits hold. The mode is 2^32 + 420 and would pass for 0644 if cut to 32
    // bits.
    for (const std::string& header :
         {"name " + std::string(101, 'n'), "name b\nuid 2097152"s, "name b\ngid -1"s,
          "name b\nmtime 8589934592"s, "name b\nmode 4294967716"s}) {
        EXPECT_THAT(
            failure_of([&] { send("out.tar", "name a\nuid 2097151\nbody 0\n" + header + "\nbody 0\n"); }),
            AllOf(HasSubstr("out.tar"), HasSubstr("does not fit")));
        EXPECT_EQ(run("tar -tf out.tar").output, "a\n");
    }
}

TEST(Archive, ReportsAFullDiskButNeverFromItsDestructor)
{
    const ScratchDir scratch;
    const auto write_on_a_full_disk = [] {
        // Only the soft limit is 0; the hard one stays open so that the limit can be lifted again
        // for the report.
        rlimit file_size{0, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &file_size);
        // By default this signal ends the process; ignored, it lets the write fail with "File too
        // large".
        std::signal(SIGXFSZ, SIG_IGN);
        std::string report;
        for (const std::string path : {"full.zip", "full.tar", "full.tgz", "full.tbz", "full.dat"}) {
            // Small bodies may sit in buffers until close, large ones fail during write; both must
            // give the same kind of report.
            for (const std::size_t size : {1, 30'000, 300'000}) {
                const auto write_and_close = [&] {
                    Archive archive(path);
                    archive.write("member", {noise(size)});
                    archive.close();
                };
                report += failure_of(write_and_close) + "\n";
            }
            // Destroyed without close, so the failure happens in the destructor, where an escaping
            // exception would terminate the process.
            Archive{path};
        }
        report += "files left:";
        for (const auto& entry : std::filesystem::directory_iterator("."))
            report += " " + entry.path().filename().string();
        file_size.rlim_cur = RLIM_INFINITY; // for the report to reach the test
        setrlimit(RLIMIT_FSIZE, &file_size);
        std::cerr << report;
        _exit(0);
    };
    EXPECT_EXIT(write_on_a_full_disk(), testing::ExitedWithCode(0),
                "^(failed to write [^\n]*full[.][a-z]+: File too large\n){15}files left: full.dat$");
}

TEST(Archive, AppearsUnderItsNameOnlyWhenClosedAndOnlyWholeIfItMustBe)
{
    const ScratchDir scratch;
    std::filesystem::create_symlink("/dev/full", "linked.zip");
    {
        Archive kept("kept.zip");
        Archive dropped = Archive::zip("dropped.npz", marzel::Packing::stored, marzel::Partial::dropped);
        Archive linked("linked.zip");
        for (Archive* archive : {&kept, &dropped, &linked})
            archive->write("a", {"text"});
        EXPECT_EQ(run("ls").output, "dropped.npz.part\nkept.zip.part\nlinked.zip\nlinked.zip.part\n");
        // The finished file replaces the link and is not written through it: /dev/full would
        // refuse each write, yet the archive is readable afterwards.
        linked.close();
    }
    EXPECT_EQ(run("ls -F && unzip -p kept.zip && unzip -p linked.zip").output,
              "kept.zip\nlinked.zip\ntexttext");
}

TEST(Archive, AZipThatRunsOutOfRoomKeepsItsEarlierMembersReadable)
{
    const ScratchDir scratch;
    const auto write_within_limit = [] {
        constexpr rlimit file_size{100'000, 100'000};
        setrlimit(RLIMIT_FSIZE, &file_size);
        std::signal(SIGXFSZ, SIG_IGN);
        Archive archive("out.zip");
        archive.write("a", {noise(40'000)});
        archive.write("b", {noise(40'000)});
        // The first two members take some 80000 of the 100000 bytes, so the third cannot fit. As
        // _exit skips the destructor, the archive must be readable under its final name by the
        // time write throws.
        std::cerr << failure_of([&] { archive.write("c", {noise(40'000)}); });
        _exit(0);
    };
    EXPECT_EXIT(write_within_limit(), testing::ExitedWithCode(0),
                "failed to write c to out.zip: File too large");
    EXPECT_EQ(python("import zipfile\n"
                     "archive = zipfile.ZipFile('out.zip')\n"
                     "print(*(len(archive.read(name)) for name in archive.namelist()))"),
              "40000 40000\n");
}

TEST(Archive, ReportsMisuseAndFilesThatCannotBeOpened)
{
    const ScratchDir scratch;
    run("mkdir folder.zip folder.tar && mkfifo pipe.tar");
    EXPECT_THAT(failure_of([] { Archive("folder.zip"); }),
                testing::StartsWith("failed to initialize miniz writing to folder.zip"));
    EXPECT_THAT(failure_of([] { Archive("folder.tar"); }), HasSubstr("folder.tar: Is a directory"));
    // Opening a pipe for writing could block until a reader comes, so the name has to be refused
    // instead.
    EXPECT_THAT(failure_of([] { Archive("pipe.tar"); }),
                HasSubstr("pipe.tar: that name is taken by what is no file"));
    EXPECT_EQ(run("ls -F").output, "folder.tar/\nfolder.zip/\npipe.tar|\n");

    Archive archive("out.zip");
    // The name goes into a line-based protocol, where a line break would start further header
    // lines and a second member.
    EXPECT_THAT(failure_of([&] { archive.write("a\nbody 0\nname b", {}); }), HasSubstr("one line"));
    archive.close();
    archive.close();
    EXPECT_THAT(failure_of([&] { archive.write("late", {}); }), HasSubstr("closed"));
}

TEST(Archive, BytesDependOnNeitherClockNorTimeZoneNorUser)
{
    const ScratchDir scratch;
    // POSIX signs run backwards: the zones are UTC+14 and UTC-12, 26 hours apart, so their local
    // dates differ at any moment.
    for (const std::string zone : {"EAST-14", "WEST+12"}) {
        setenv("TZ", zone.c_str(), 1);
        tzset();
        Archive::zip(zone + "_gz.part").write("a", {"text"});
        Archive(zone + ".tgz").write("a", {"text"});
    }
    unsetenv("TZ");
    EXPECT_EQ(run("cmp *.part && cmp *.tgz").output, "");
    EXPECT_THAT(run("unzip -ZT EAST*.part").output, HasSubstr("19800101.000000 a"));
    EXPECT_THAT(run("tar --utc --numeric-owner -tvf EAST*.tgz").output,
                AllOf(HasSubstr(" 0/0 "), HasSubstr("1980-01-01")));
}
