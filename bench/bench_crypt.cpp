// Cipher speed: one key derivation (262,144 rounds of SHA-1) in ms beside the
// lower limit that libcrypto's SHA-1 rate sets for the bytes it hashes, and
// AES-128-CBC decryption in MB/s beside libcrypto's EVP aes-128-cbc, each on
// the portable code and on the path chosen for this processor (SHA
// instructions, AES-NI). Run once as is (libcrypto at its best) and once with
// OPENSSL_ia32cap masking its AES-NI and SHA paths (scripts/bench does both):
// the summary then sets the portable figures against libcrypto's software
// ones.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "summary_line.h"
#include "crypt/aes.h"
#include "crypt/key_derivation.h"
#include "crypt/sha1.h"

namespace {

const size_t kHashSize = 1u << 20;
// The stored-file copy reads 64 KiB at a time; the decoder 32 KiB.
const size_t kCipherSize = 64u << 10;

const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
const uint8_t kIv[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const uint8_t kSalt[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// ------------------------------------------------------------------ SHA-1

void runSha1(benchmark::State& state, bool generic) {
    std::vector<uint8_t> data = benchsupport::noise(kHashSize);
    sha1ForceGeneric(generic);
    for (auto _ : state) {
        Sha1Context context;
        sha1Init(&context);
        sha1Update(&context, data.data(), data.size());
        uint32_t digest[5];
        sha1Final(&context, digest);
        benchmark::DoNotOptimize(digest);
    }
    sha1ForceGeneric(false);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kHashSize));
}

void BM_sha1Portable(benchmark::State& state) { runSha1(state, true); }
BENCHMARK(BM_sha1Portable)->Unit(benchmark::kMicrosecond);

void BM_sha1Dispatched(benchmark::State& state) { runSha1(state, false); }
BENCHMARK(BM_sha1Dispatched)->Unit(benchmark::kMicrosecond);

void BM_opensslSha1(benchmark::State& state) {
    std::vector<uint8_t> data = benchsupport::noise(kHashSize);
    for (auto _ : state) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha1(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kHashSize));
}
BENCHMARK(BM_opensslSha1)->Unit(benchmark::kMicrosecond);

// One derivation (no cache) of a password of range(0) characters with a
// salt, in the key style range(1) (0 old, 1 new).
void runDerive(benchmark::State& state, bool generic) {
    std::u16string password;
    for (int64_t i = 0; i < state.range(0); i++) password += char16_t('a' + i % 26);
    sha1ForceGeneric(generic);
    for (auto _ : state) {
        uint8_t key[16], iv[16];
        deriveKeyAndIv(password.c_str(), kSalt, state.range(1) != 0, key, iv);
        benchmark::DoNotOptimize(key);
    }
    sha1ForceGeneric(false);
}

// 8 characters: 24 bytes of material, nothing compressed in place; 40: 88
// bytes, a block in place in most rounds of the old style.
void deriveCases(benchmark::internal::Benchmark* b) {
    b->Args({8, 1})->Args({40, 0})->Args({40, 1})->Unit(benchmark::kMillisecond);
}

void BM_deriveKeyPortable(benchmark::State& state) { runDerive(state, true); }
BENCHMARK(BM_deriveKeyPortable)->Apply(deriveCases);

void BM_deriveKeyDispatched(benchmark::State& state) { runDerive(state, false); }
BENCHMARK(BM_deriveKeyDispatched)->Apply(deriveCases);

// ------------------------------------------------------------------ AES

void runAes(benchmark::State& state, bool generic) {
    std::vector<uint8_t> data = benchsupport::noise(kCipherSize);
    aesForceGeneric(generic);
    AesContext context;
    aesInit(&context, kKey, kIv);
    for (auto _ : state) {
        aesDecryptCbc(&context, data.data(), data.size());
        benchmark::ClobberMemory();
    }
    aesForceGeneric(false);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCipherSize));
}

void BM_aesDecryptTables(benchmark::State& state) { runAes(state, true); }
BENCHMARK(BM_aesDecryptTables);

void BM_aesDecryptDispatched(benchmark::State& state) { runAes(state, false); }
BENCHMARK(BM_aesDecryptDispatched);

void BM_opensslAesCbcDecrypt(benchmark::State& state) {
    std::vector<uint8_t> data = benchsupport::noise(kCipherSize);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, kKey, kIv);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    for (auto _ : state) {
        int out = 0;
        EVP_DecryptUpdate(ctx, data.data(), &out, data.data(), int(data.size()));
        benchmark::ClobberMemory();
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCipherSize));
}
BENCHMARK(BM_opensslAesCbcDecrypt);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchsupport::RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const char* mask = std::getenv("OPENSSL_ia32cap");
    std::printf("\nlibcrypto %s\n", mask ? (std::string("with OPENSSL_ia32cap=") + mask).c_str() : "at its best");
    std::printf("SHA-1 accelerated here: %s; AES-NI here: %s\n", sha1Accelerated() ? "yes" : "no",
                aesAccelerated() ? "yes" : "no");
    const double sslSha1 = reporter.megabytes("BM_opensslSha1");
    if (sslSha1 > 0) {
        std::printf("SHA-1 1 MiB: libcrypto %.0f MB/s", sslSha1);
        for (const char* path : {"Portable", "Dispatched"}) {
            double ours = reporter.megabytes(std::string("BM_sha1") + path);
            if (ours > 0) std::printf(", %s %.0f MB/s", path, ours);
            if (ours > 0)
                printSummaryLine("native", (std::string("SHA-1 ") + path).c_str(), ours,
                                 mask ? "libcrypto, software" : "libcrypto", sslSha1, "MB/s");
        }
        std::printf("\n");
        struct Case {
            const char* args;
            int characters;
        } cases[] = {{"8/1", 8}, {"40/0", 40}, {"40/1", 40}};
        for (const Case& c : cases) {
            // The bytes one derivation hashes: material and counter per round.
            double bytes = double(kKeyRounds) * (2.0 * c.characters + 8 + 3);
            double limit = bytes / (sslSha1 * 1e6) * 1e3;
            for (const char* path : {"Portable", "Dispatched"}) {
                double ms = reporter.milliseconds(std::string("BM_deriveKey") + path + "/" + c.args);
                if (ms > 0)
                    std::printf("deriveKey %s %-10s %7.2f ms, limit from libcrypto's SHA-1 %6.2f ms, ratio %.2f\n",
                                c.args, path, ms, limit, ms / limit);
            }
        }
    }
    const double sslAes = reporter.megabytes("BM_opensslAesCbcDecrypt");
    if (sslAes > 0) {
        for (const char* path : {"Tables", "Dispatched"}) {
            double ours = reporter.megabytes(std::string("BM_aesDecrypt") + path);
            if (ours > 0)
                std::printf("AES-128-CBC decrypt %-10s %7.0f MB/s, libcrypto %7.0f MB/s, ratio %.2f\n", path,
                            ours, sslAes, ours / sslAes);
            if (ours > 0)
                printSummaryLine("native", (std::string("AES-128-CBC decrypt ") + path).c_str(), ours,
                                 mask ? "libcrypto, software" : "libcrypto", sslAes, "MB/s");
        }
    }
    return 0;
}
