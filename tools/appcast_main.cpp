// stepwright-appcast: the update feed of a release, each package signed with the release key (Ed25519, libsodium),
// in the appcast form the application's updater and the macOS update framework read.
//   stepwright-appcast keygen SEED_FILE
//       writes a new secret seed (base64, readable by its owner only) and prints the public key to configure the
//       application with (STEPWRIGHT_UPDATE_PUBLIC_KEY)
//   stepwright-appcast feed --key SEED_FILE --base-url URL [--title TEXT] [--minimum-system VERSION]
//                           VERSION=PACKAGE...
//       prints the feed: one item per version, its enclosure at URL/<package's file name>, with its length and
//       signature
#include "core/text/xml_text.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sodium.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The encoded length macro counts the terminating zero that sodium_bin2base64 writes, so the
// string is allocated one char too long and cut afterwards. A 32-byte seed takes 45 chars here and
// comes back as 44; a 64-byte signature comes back as 88.
std::string base64(const unsigned char* bytes, std::size_t size)
{
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1); // the terminating zero
    return text;
}

// Binary mode hands the bytes over unconverted, which the feed needs because length and signature
// must describe the package exactly. An empty file gives an empty string; only a file that cannot
// be opened gives nullopt.
std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives 1 so that callers can write `return fail(...)`, while usage() gives 2 for a wrong command
// line. Both write to stderr, which keeps stdout for the public key or the feed.
int fail(const std::string& message)
{
    std::fprintf(stderr, "stepwright-appcast: %s\n", message.c_str());
    return 1;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: stepwright-appcast keygen SEED_FILE\n"
                 "       stepwright-appcast feed --key SEED_FILE --base-url URL [--title TEXT] "
                 "[--minimum-system VERSION] VERSION=PACKAGE...\n");
    return 2;
}

// Only the seed is stored, because the whole key pair follows from it: feed() derives the same
// pair again. The public key is printed last, so a file that cannot be opened prints none.
int keygen(const std::string& path)
{
    unsigned char seed[crypto_sign_SEEDBYTES];
    randombytes_buf(seed, sizeof seed);
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(publicKey, secretKey, seed);
    const mode_t previous = umask(077); // the seed is the release key: its owner reads it, nobody else
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The mask belongs to the whole process, so it is narrowed for the opening alone and put back
    // at once.
    umask(previous);
    if (!out || !(out << base64(seed, sizeof seed) << '\n')) {
        return fail("cannot write " + path);
    }
    // sodium_memzero is used because a plain memset before the end of a buffer's life may be
    // optimised away.
    sodium_memzero(seed, sizeof seed);
    sodium_memzero(secretKey, sizeof secretKey);
    std::printf("%s\n", base64(publicKey, sizeof publicKey).c_str());
    return 0;
}

// Checks the arguments first, then the key, then reads and signs the packages in the order given.
// The XML grows in memory and is printed in one go at the end, so a package that cannot be read
// leaves stdout empty instead of half a feed.
int feed(const std::vector<std::string>& args)
{
    std::string keyPath, baseUrl, title = "Stepwright", minimumSystem;
    std::vector<std::pair<std::string, std::string>> releases;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option in last place has no value, matches none of the option branches and ends in
        // usage().
        const bool hasValue = i + 1 < args.size();
        if (a == "--key" && hasValue) {
            keyPath = args[++i];
        } else if (a == "--base-url" && hasValue) {
            baseUrl = args[++i];
        } else if (a == "--title" && hasValue) {
            title = args[++i];
        } else if (a == "--minimum-system" && hasValue) {
            minimumSystem = args[++i];
        } else if (const std::size_t eq = a.find('='); eq != std::string::npos && eq > 0 && !a.starts_with("--")) {
            // Splits at the first '=', so "1.2.0=out/a=b.zip" is version "1.2.0" with the path
            // "out/a=b.zip". An empty version is refused, and so is a mistyped option such as
            // "--titel=X", which would otherwise pass for a release.
            releases.emplace_back(a.substr(0, eq), a.substr(eq + 1));
        } else {
            return usage();
        }
    }
    if (keyPath.empty() || baseUrl.empty() || releases.empty()) {
        return usage();
    }
    // Turns "dl//" into "dl", so that joining the file name with "/" below adds exactly one slash.
    while (baseUrl.ends_with('/')) {
        baseUrl.pop_back();
    }
    const std::optional<std::string> seedText = readFile(keyPath);
    unsigned char seed[crypto_sign_SEEDBYTES];
    std::size_t seedLength = 0;
    // The ignored characters let the newline written by keygen() through. A text too long for the
    // buffer makes the decoder fail, but a shorter one decodes without error, so the length is
    // compared as well.
    if (!seedText
        || sodium_base642bin(seed,
                             sizeof seed,
                             seedText->data(),
                             seedText->size(),
                             " \r\n",
                             &seedLength,
                             nullptr,
                             sodium_base64_VARIANT_ORIGINAL)
               != 0
        || seedLength != sizeof seed) {
        return fail("the key file " + keyPath + " does not hold a base64 seed of 32 bytes");
    }
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(publicKey, secretKey, seed);
    sodium_memzero(seed, sizeof seed);

    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
                      "  <channel>\n    <title>";
    sw::appendXmlText(xml, title);
    xml += "</title>\n";
    for (const auto& [version, path] : releases) {
        const std::optional<std::string> bytes = readFile(path);
        if (!bytes) {
            // The secret key is wiped on both ways out of the loop, here and after the last item.
            sodium_memzero(secretKey, sizeof secretKey);
            return fail("cannot read " + path);
        }
        unsigned char signature[crypto_sign_BYTES];
        // Length and signature come from the same bytes in memory, so they agree even if the file
        // changes meanwhile. No signature length is asked for, as Ed25519 signatures have a fixed
        // size.
        crypto_sign_detached(
            signature, nullptr, reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size(), secretKey);
        // "out/App-1.2.zip" becomes "App-1.2.zip"; a path without a slash is used whole.
        const std::size_t slash = path.find_last_of('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        xml += "    <item>\n      <title>";
        sw::appendXmlText(xml, title + " " + version);
        xml += "</title>\n      <sparkle:version>";
        sw::appendXmlText(xml, version);
        xml += "</sparkle:version>\n      <sparkle:shortVersionString>";
        sw::appendXmlText(xml, version);
        xml += "</sparkle:shortVersionString>\n";
        if (!minimumSystem.empty()) {
            xml += "      <sparkle:minimumSystemVersion>";
            sw::appendXmlText(xml, minimumSystem);
            xml += "</sparkle:minimumSystemVersion>\n";
        }
        xml += "      <enclosure url=\"";
        // The address stands inside quotes and needs attribute escaping; the base64 signature
        // below has no character that XML would misread.
        sw::appendXmlAttribute(xml, baseUrl + "/" + name);
        xml += "\" length=\"" + std::to_string(bytes->size())
               + "\" type=\"application/octet-stream\" "
                 "sparkle:edSignature=\""
               + base64(signature, sizeof signature) + "\"/>\n    </item>\n";
    }
    sodium_memzero(secretKey, sizeof secretKey);
    xml += "  </channel>\n</rss>\n";
    std::fwrite(xml.data(), 1, xml.size(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before any other libsodium call. It gives 1 when the library is already set up, so
    // only a negative result is a failure.
    if (sodium_init() < 0) {
        return fail("libsodium did not start");
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "keygen") {
        return keygen(args[1]);
    }
    if (!args.empty() && args[0] == "feed") {
        return feed(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    return usage();
}
