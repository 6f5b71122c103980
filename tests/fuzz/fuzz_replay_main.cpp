// Runs a fuzz target without libFuzzer, for builds with GCC: every file of the corpus folders
// given, then a fixed number of inputs made from them by small seeded mutations (flipped,
// inserted, removed and repeated bytes, pieces of two files joined), the same on every run. The
// test suite runs each target this way under the address and undefined-behaviour sanitizers.
//
//   <target>_replay [--mutations=N] [--seed=S] <corpus folder or file>...

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The input being run, for the report of a failure.
const Bytes* current = nullptr;

void say(const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, size);
        if (written <= 0) {
            return;
        }
        text += written;
        size -= static_cast<std::size_t>(written);
    }
}

// A failed property aborts: the input that broke it is printed, escaped, so it can be added to
// the corpus and turned into a unit test.
extern "C" void printCurrentInput(int) {
    static const char kHex[] = "0123456789abcdef";
    const char header[] = "\nfailing input: \"";
    say(header, sizeof header - 1);
    for (std::size_t i = 0; current && i < current->size(); ++i) {
        const std::uint8_t byte = (*current)[i];
        char escaped[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        const bool plain = byte >= 0x20 && byte < 0x7f && byte != '\\' && byte != '"';
        say(plain ? reinterpret_cast<const char*>(&byte) : escaped, plain ? 1 : 4);
    }
    say("\"\n", 2);
    std::signal(SIGABRT, SIG_DFL);
}

void run(const Bytes& input) {
    current = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    current = nullptr;
}

// Values a parser treats specially more often than a random byte would hit them.
constexpr std::uint8_t kInteresting[] = {0,   '\n', '"', '{', '}', '[',  ']',  ',',  ':',  '\\',
                                         '<', '>',  '=', '#', '+', 0x1b, 0x7f, 0x80, 0xc3, 0xff};

Bytes mutate(const std::vector<Bytes>& corpus, std::mt19937_64& random) {
    const auto pick = [&](std::size_t bound) {
        return bound == 0 ? std::size_t{0}
                          : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    Bytes input = corpus[pick(corpus.size())];
    const std::size_t steps = 1 + pick(4);
    for (std::size_t step = 0; step < steps; ++step) {
        const std::size_t at = pick(input.size() + 1);
        switch (pick(6)) {
            case 0:
                if (at < input.size()) {
                    input[at] ^= static_cast<std::uint8_t>(1u << pick(8));
                }
                break;
            case 1:
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(at),
                             kInteresting[pick(std::size(kInteresting))]);
                break;
            case 2:
                if (at < input.size()) {
                    const std::size_t count =
                        1 + pick(std::min<std::size_t>(16, input.size() - at));
                    input.erase(input.begin() + static_cast<std::ptrdiff_t>(at),
                                input.begin() + static_cast<std::ptrdiff_t>(at + count));
                }
                break;
            case 3:
                if (at < input.size()) {
                    const std::size_t count =
                        1 + pick(std::min<std::size_t>(64, input.size() - at));
                    const Bytes piece(input.begin() + static_cast<std::ptrdiff_t>(at),
                                      input.begin() + static_cast<std::ptrdiff_t>(at + count));
                    input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(),
                                 piece.end());
                }
                break;
            case 4: {
                const Bytes& other = corpus[pick(corpus.size())];
                const std::size_t from = pick(other.size() + 1);
                input.resize(at);
                input.insert(input.end(), other.begin() + static_cast<std::ptrdiff_t>(from),
                             other.end());
                break;
            }
            default:
                if (at < input.size()) {
                    input[at] = static_cast<std::uint8_t>(random());
                }
                break;
        }
    }
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mutations = 0;
    std::uint64_t seed = 1;
    std::vector<Bytes> corpus;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--mutations=")) {
            mutations = std::stoul(std::string(arg.substr(12)));
        } else if (arg.starts_with("--seed=")) {
            seed = std::stoull(std::string(arg.substr(7)));
        } else if (std::filesystem::is_directory(arg)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(arg)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
            std::sort(files.begin(), files.end());
            for (const auto& file : files) {
                corpus.push_back(readFile(file));
            }
        } else if (std::filesystem::is_regular_file(arg)) {
            corpus.push_back(readFile(arg));
        } else {
            std::fprintf(stderr, "no corpus at %s\n", argv[i]);
            return 2;
        }
    }
    if (corpus.empty()) {
        std::fprintf(stderr, "usage: %s [--mutations=N] [--seed=S] <corpus>...\n", argv[0]);
        return 2;
    }
    std::signal(SIGABRT, printCurrentInput);
    for (const auto& input : corpus) {
        run(input);
    }
    std::mt19937_64 random(seed);
    for (std::size_t i = 0; i < mutations; ++i) {
        run(mutate(corpus, random));
    }
    std::printf("%zu corpus inputs and %zu mutations passed\n", corpus.size(), mutations);
    return 0;
}
