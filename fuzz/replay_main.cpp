// Runs a fuzz target over stored inputs, without a fuzzing engine: every
// regular file under each argument (a file, or a folder searched through),
// in name order, goes once to LLVMFuzzerTestOneInput. A crash, a sanitizer
// report, an input that never returns (the test's time limit) or one after
// which the program has held more memory than the engine allows (2 GiB)
// fails the run; the name of the input under way is printed before it
// starts, so the failing one is the last named.
#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {
// The fuzzing engine's default limit on the memory a run holds.
constexpr long kMemoryLimitKb = 2048L * 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s INPUT|FOLDER...\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        const fs::path place = argv[i];
        if (fs::is_regular_file(place, error)) {
            inputs.push_back(place);
        } else if (fs::is_directory(place, error)) {
            for (fs::recursive_directory_iterator it(place, error), end; !error && it != end;
                 it.increment(error))
                if (it->is_regular_file(error)) inputs.push_back(it->path());
        }
        if (error || !fs::exists(place)) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
            return 2;
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "%s: no inputs\n", argv[0]);
        return 2;
    }
    // As the engine does: before the first input, with the program's own
    // arguments.
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    for (const fs::path& input : inputs) {
        std::printf("%s\n", input.c_str());
        std::fflush(stdout);
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], input.c_str());
            return 2;
        }
        const std::vector<uint8_t> read((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        // In a block of its own size, as the engine gives it: the sanitizers
        // see a read past its end.
        const std::vector<uint8_t> bytes(read);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        rusage use{};
        if (::getrusage(RUSAGE_SELF, &use) == 0 && use.ru_maxrss > kMemoryLimitKb) {
            std::fprintf(stderr, "%s: %s took the program to %ld MiB, over the %ld MiB allowed\n",
                         argv[0], input.c_str(), use.ru_maxrss / 1024, kMemoryLimitKb / 1024);
            return 1;
        }
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
