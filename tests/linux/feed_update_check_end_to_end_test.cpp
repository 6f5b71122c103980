// The update check over the real backends: curl against a local server, libxml2, OpenSSL, and
// an installer whose opener is a script that records what it was given.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/redirect_following_http_client.h"
#include "app/update_check.h"
#include "platform/linux/curl_http_client.h"
#include "platform/linux/libxml_update_feed_parser.h"
#include "platform/linux/openssl_ed25519_verifier.h"
#include "platform/linux/update_config.h"
#include "platform/linux/xdg_package_installer.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"
#include "update_signing_key.h"

namespace tovalo {
namespace {

using test_support::TempDir;
using testing::LocalHttpServer;
using testing::UpdateSigningKey;
using Kind = UpdateCheckResult::Kind;

// Reads the whole file as raw bytes, NULs included. A file that cannot be opened yields an empty
// string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A package with a NUL and high bytes, as a real one has.
const std::string kPackage = std::string("!<arch>\ndebian-binary\0\xff\xfe", 24) + "control";

// Each case builds a new publisher: a signing key, a local server for both the feed and the
// package, and a temporary folder. The folder holds the opener script, the files the opener
// writes, and the installer's cache, so no case sees another case's files.
struct Publisher {
    UpdateSigningKey key;
    LocalHttpServer server;
    TempDir dir{"tovalo-updates"};

    // The package URL is /dl/tovalo_<version>_amd64.deb on the local server. The length and
    // signature are written as given, so a test can announce values that disagree with the bytes
    // it serves.
    std::string item(const std::string& version, const std::string& signature,
                     std::size_t length) const {
        return "<item><title>Tovalo " + version + "</title><tv:version>" + version +
               "</tv:version><tv:releaseNotesLink>" + server.url("/notes") +
               "</tv:releaseNotesLink><enclosure url=\"" +
               server.url("/dl/tovalo_" + version + "_amd64.deb") + "\" length=\"" +
               std::to_string(length) + "\" tv:edSignature=\"" + signature + "\"/></item>";
    }
    // Declares the tv namespace, which the item's version, notes link and edSignature attribute
    // use.
    std::string feed(const std::string& items) const {
        return "<?xml version=\"1.0\"?><rss version=\"2.0\" "
               "xmlns:tv=\"https://tovalo.example/xmlns/updates\"><channel>" +
               items + "</channel></rss>";
    }

    // The opener records its argument and the file's bytes next to it.
    std::string opener(int exitCode) const {
        // The script writes its first argument to the file "opened", copies the file it names to
        // "opened-bytes", and exits with exitCode. Its path goes to the installer as the program
        // that opens packages.
        const auto path = dir.file("opener.sh");
        std::ofstream(path) << "#!/bin/sh\necho \"$1\" > '" << dir.file("opened")
                            << "'\ncp \"$1\" '" << dir.file("opened-bytes") << "'\nexit "
                            << exitCode << "\n";
        ::chmod(path.c_str(), 0700);
        return path;
    }

    // Every call rewrites the opener script and builds a fresh UpdateCheck. The running version is
    // fixed at 1.2.0, and every verdict on what is newer is made against it.
    UpdateCheck check(int openerExit = 0) const {
        return UpdateCheck({.feedUrl = server.url("/feed.xml"),
                            .currentVersion = "1.2.0",
                            // Wired as the program wires it.
                            .http = std::make_shared<RedirectFollowingHttpClient>(
                                std::make_shared<CurlHttpClient>()),
                            .parser = std::make_shared<LibxmlUpdateFeedParser>(),
                            .verifier = std::make_shared<OpenSslEd25519Verifier>(
                                *OpenSslEd25519Verifier::fromBase64(key.publicKeyBase64())),
                            .installer = std::make_shared<XdgPackageInstaller>(
                                dir.file("cache/tovalo/updates"), opener(openerExit))});
    }
};

TEST(FeedUpdateCheckEndToEndTest, ComparesTheFeedsNewestVersionWithTheRunningOne) {
    struct Case {
        const char* label;
        std::vector<std::string> versions;
        Kind expected;
        const char* offered;
    };
    // Versions compare part by part as numbers, so 1.10.0 beats 1.9.0 and 1.1.0. A 1.2.0
    // pre-release is not taken as newer than 1.2.0, so the last case is up to date and offers an
    // empty version.
    const std::vector<Case> cases = {
        {"newer", {"1.1.0", "1.10.0", "1.9.0"}, Kind::newVersion, "1.10.0"},
        {"same", {"1.2.0"}, Kind::upToDate, ""},
        {"older", {"1.1.9", "1.2.0-rc.2"}, Kind::upToDate, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Publisher publisher;
        std::string items;
        for (const auto& version : c.versions) {
            // Every item is signed with the publisher's key over kPackage, so the cases differ
            // only in their versions.
            items += publisher.item(version, publisher.key.signBase64(kPackage), kPackage.size());
        }
        publisher.server.setDefaultResponse(200, publisher.feed(items));
        const auto result = publisher.check().check();
        EXPECT_EQ(result.kind, c.expected);
        EXPECT_EQ(result.item.version, c.offered);
        const auto requests = publisher.server.requests();
        // check() fetches only the feed; no package is requested until install() is called.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].target, "/feed.xml");
    }
}

TEST(FeedUpdateCheckEndToEndTest, AFeedThatCannotBeReadOrReachedIsAnError) {
    struct Case {
        const char* label;
        int status;
        std::string body;
        bool stopServer;
        UpdateFailure expected;
    };
    // A body libxml2 cannot read, or one that is not a feed, counts as malformed. Any non-200
    // status or a refused connection counts as unreachable, whatever the body holds.
    const std::vector<Case> cases = {
        {"malformed", 200, "<rss><channel><item>", false, UpdateFailure::feedMalformed},
        {"not XML", 200, "{\"version\":\"9\"}", false, UpdateFailure::feedMalformed},
        {"not found", 404, "<rss><channel/></rss>", false, UpdateFailure::feedUnreachable},
        {"server error", 503, "", false, UpdateFailure::feedUnreachable},
        {"server down", 200, "", true, UpdateFailure::feedUnreachable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Publisher publisher;
        publisher.server.setDefaultResponse(c.status, c.body);
        // The check is built while the server still runs, so its feed URL names the port. After
        // stop() that port refuses connections.
        const auto check = publisher.check();
        if (c.stopServer) {
            publisher.server.stop();
        }
        const auto result = check.check();
        EXPECT_EQ(result.kind, Kind::failed);
        EXPECT_EQ(result.failure, c.expected);
    }
}

TEST(FeedUpdateCheckEndToEndTest, InstallsOnlyAPackageWhoseLengthAndSignatureMatch) {
    // A second key whose signatures must be refused, though they are well-formed.
    const UpdateSigningKey stranger;
    struct Case {
        const char* label;
        bool signedByPublisher;
        bool tampered;  // the server sends other bytes of the same length
        std::ptrdiff_t lengthOffset;
        int packageStatus;
        int openerExit;
        std::optional<UpdateFailure> expected;
    };
    const std::vector<Case> cases = {
        {"verified", true, false, 0, 200, 0, std::nullopt},
        {"signed by another key", false, false, 0, 200, 0, UpdateFailure::badSignature},
        {"tampered in transit", true, true, 0, 200, 0, UpdateFailure::badSignature},
        {"longer than announced", true, false, -1, 200, 0, UpdateFailure::wrongLength},
        {"shorter than announced", true, false, 1, 200, 0, UpdateFailure::wrongLength},
        {"package missing", true, false, 0, 404, 0, UpdateFailure::downloadFailed},
        {"installer fails", true, false, 0, 200, 3, UpdateFailure::installerFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Publisher publisher;
        const auto signature = c.signedByPublisher ? publisher.key.signBase64(kPackage)
                                                   : stranger.signBase64(kPackage);
        // lengthOffset moves the announced length away from kPackage's real size. With -1 the
        // served bytes are one longer than announced, and with +1 they are one shorter.
        const auto length =
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(kPackage.size()) + c.lengthOffset);
        // The server answers the feed request and then the package request with these two queued
        // responses, in that order.
        publisher.server.enqueueResponse(
            200, publisher.feed(publisher.item("1.3.0", signature, length)));
        std::string served = kPackage;
        if (c.tampered) {
            // Changing the last byte keeps the length right, so only the signature check can catch
            // the change.
            served.back() = 'X';
        }
        publisher.server.enqueueResponse(c.packageStatus, served);
        const auto check = publisher.check(c.openerExit);
        const auto result = check.check();
        ASSERT_EQ(result.kind, Kind::newVersion);
        // install() yields nullopt when the opener ran and exited 0, and otherwise the failure
        // this case expects.
        EXPECT_EQ(check.install(result.item), c.expected);
        const auto requests = publisher.server.requests();
        // Every case fetches the package, refused ones included, so there are exactly two
        // requests, the second for the announced path.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].target, "/dl/tovalo_1.3.0_amd64.deb");

        const auto stored = publisher.dir.file("cache/tovalo/updates/tovalo_1.3.0_amd64.deb");
        // The package reaches the opener only after passing the length and signature checks. A
        // failing opener still received the file, so that case is checked like a success.
        const bool handedOver = !c.expected || *c.expected == UpdateFailure::installerFailed;
        if (handedOver) {
            EXPECT_EQ(readFile(publisher.dir.file("opened")), stored + "\n");
            EXPECT_EQ(readFile(publisher.dir.file("opened-bytes")), kPackage);
            struct stat info {};
            ASSERT_EQ(::stat(stored.c_str(), &info), 0);
            // The stored package is readable and writable by its owner only.
            EXPECT_EQ(info.st_mode & 0777, 0600u);
        } else {
            // A refused package, including one that got a 404, never reaches the opener and leaves
            // no file in the cache.
            EXPECT_FALSE(std::filesystem::exists(publisher.dir.file("opened")));
            EXPECT_FALSE(std::filesystem::exists(stored)) << "a refused package is never stored";
        }
    }
}

TEST(FeedUpdateCheckEndToEndTest, APackageIsFetchedWhateverItsSizeUpToWhatTheFeedAnnounced) {
    // Larger than what other requests may buffer.
    std::string large(17 * 1024 * 1024, 'p');
    // The large package starts with kPackage's bytes and is padded with 'p' up to 17 MiB, then
    // signed whole.
    large.replace(0, kPackage.size(), kPackage);
    struct Case {
        const char* label;
        std::size_t announced;
        std::optional<UpdateFailure> expected;
    };
    const std::vector<Case> cases = {
        {"large and as announced", large.size(), std::nullopt},
        // Not buffered past the announced length: the transfer is abandoned.
        {"far longer than announced", 1000, UpdateFailure::downloadFailed},
        // Not even asked for.
        {"announced beyond belief", std::size_t{8} << 30, UpdateFailure::downloadFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Publisher publisher;
        publisher.server.enqueueResponse(
            200,
            publisher.feed(publisher.item("1.3.0", publisher.key.signBase64(large), c.announced)));
        publisher.server.enqueueResponse(200, large);
        const auto check = publisher.check();
        const auto result = check.check();
        ASSERT_EQ(result.kind, Kind::newVersion);
        EXPECT_EQ(check.install(result.item), c.expected);
        // An announced length above the served size is refused before download, so only the feed
        // is fetched, as in the 8 GiB case. A shorter announced length still starts the download
        // and abandons it.
        EXPECT_EQ(publisher.server.requests().size(), c.announced > large.size() ? 1u : 2u);
        if (!c.expected) {
            // On success the opener received the whole 17 MiB body, byte for byte.
            EXPECT_EQ(readFile(publisher.dir.file("opened-bytes")), large);
        }
    }
}

TEST(FeedUpdateCheckEndToEndTest, AnInstallerThatCannotStartOrANameWithFoldersFails) {
    TempDir dir;
    // An opener path that does not exist cannot be started, so install() reports failure.
    XdgPackageInstaller missing(dir.file("updates"), dir.file("no-such-opener"));
    EXPECT_FALSE(missing.install("p.deb", "bytes"));
    // The program true exits 0, so any failure below comes from the package name alone.
    XdgPackageInstaller ok(dir.file("updates"), "true");
    // Empty and dot names, and any name holding a slash, are refused.
    for (const char* name : {"", ".", "..", "../p.deb", "a/p.deb"}) {
        EXPECT_FALSE(ok.install(name, "bytes")) << name;
    }
    // The loop included "../p.deb", so this check shows nothing escaped into the parent folder.
    EXPECT_FALSE(std::filesystem::exists(dir.file("p.deb")));
    // A link planted where the package goes is replaced, never written through.
    std::ofstream(dir.file("victim")) << "keep";
    std::filesystem::create_directories(dir.file("planted"));
    std::filesystem::create_symlink(dir.file("victim"), dir.file("planted/p.deb"));
    XdgPackageInstaller planted(dir.file("planted"), "true");
    // The install succeeds despite the link. The two reads show that victim kept its content and
    // that planted/p.deb now holds the new bytes.
    EXPECT_TRUE(planted.install("p.deb", "bytes"));
    EXPECT_EQ(readFile(dir.file("victim")), "keep");
    EXPECT_EQ(readFile(dir.file("planted/p.deb")), "bytes");
}

#ifdef TOVALO_DEFAULT_UPDATE_BUILD
// The default build names no feed: the program then never asks the network about updates.
// Feeds and packages are often served through another host: redirects are followed to https
// addresses only. Over this plain-HTTP server a redirect to http is refused without a second
// request, and one to https is followed (and then fails at the handshake, as the server speaks
// no TLS).
TEST(FeedUpdateCheckEndToEndTest, RedirectsAreFollowedOnlyToHttps) {
    Publisher publisher;
    auto& server = publisher.server;
    // The local server under an https scheme, which the redirect client accepts as a target.
    const auto https = "https://127.0.0.1:" + std::to_string(server.port()) + "/feed.xml";

    server.enqueueRedirect(302, server.url("/moved.xml"));
    auto result = publisher.check().check();
    EXPECT_EQ(result.kind, Kind::failed);
    EXPECT_EQ(result.failure, UpdateFailure::feedUnreachable);
    // A 302 to a plain-http path ends the check as unreachable after the single redirecting
    // request.
    EXPECT_EQ(server.requests().size(), 1u) << "followed a redirect to http";

    // The redirect client is called directly so its error text can be read. Status 0 with
    // "non-https" in the error means it stopped before making a second request.
    RedirectFollowingHttpClient client(std::make_shared<CurlHttpClient>());
    HttpRequest get;
    get.method = "GET";
    get.url = server.url("/feed.xml");
    get.timeout = seconds(5);
    server.enqueueRedirect(301, server.url("/moved.xml"));
    const auto toHttp = client.perform(get);
    EXPECT_EQ(toHttp.status, 0);
    EXPECT_NE(toHttp.error.find("non-https"), std::string::npos) << toHttp.error;

    // A 307 to https is followed. The failure then comes from the TLS handshake, so an error is
    // set but it does not name the scheme rule.
    server.enqueueRedirect(307, https);
    const auto toHttps = client.perform(get);
    EXPECT_EQ(toHttps.status, 0);
    EXPECT_EQ(toHttps.error.find("non-https"), std::string::npos) << toHttps.error;
    EXPECT_FALSE(toHttps.error.empty());

    // A package address that redirects to http is not downloaded.
    const std::string signature = publisher.key.signBase64(kPackage);
    server.enqueueResponse(200,
                           publisher.feed(publisher.item("1.3.0", signature, kPackage.size())));
    const auto offer = publisher.check().check();
    ASSERT_EQ(offer.kind, Kind::newVersion);
    server.enqueueRedirect(302, server.url("/elsewhere.deb"));
    const std::size_t before = server.requests().size();
    // The package download meets the queued 302 to http and counts as a download failure, with
    // exactly one request more than before.
    EXPECT_EQ(publisher.check().install(offer.item), UpdateFailure::downloadFailed);
    EXPECT_EQ(server.requests().size(), before + 1);
}

TEST(FeedUpdateCheckEndToEndTest, TheDefaultBuildNamesNoFeed) {
    EXPECT_FALSE(UpdateConfig::builtIn().isEnabled());
}
#endif

// Checking needs both a non-empty feed URL and a non-empty public key; either one empty disables
// it.
TEST(FeedUpdateCheckEndToEndTest, ChecksOnlyWithBothAFeedAndAKey) {
    EXPECT_FALSE((UpdateConfig{}).isEnabled());
    EXPECT_FALSE(
        (UpdateConfig{.feedUrl = "https://h.example/feed.xml", .publicKey = ""}).isEnabled());
    EXPECT_FALSE((UpdateConfig{.feedUrl = "", .publicKey = "AAAA"}).isEnabled());
    EXPECT_TRUE(
        (UpdateConfig{.feedUrl = "https://h.example/feed.xml", .publicKey = "AAAA"}).isEnabled());
}

}  // namespace
}  // namespace tovalo
