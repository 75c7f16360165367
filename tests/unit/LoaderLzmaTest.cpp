// The loader's own LZMA decoder, held against the SDK's coder: what the
// SDK codes it decodes to the same bytes, and damaged data never makes it
// write outside its buffers or report success for other bytes than the
// SDK would decode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "LzmaDec.h"
#include "LzmaEnc.h"
#include "loader/LzmaSmall.h"
#include "storage/BranchX86.h"
#include "storage/PackedEngine.h"

namespace {

void* Alloc(void*, size_t size) { return std::malloc(size); }
void Free(void*, void* address) { std::free(address); }
ISzAlloc kAlloc = {Alloc, Free};

struct TCoded {
    std::string Props;
    std::string Stream;
};

TCoded Encode(const std::string& data, int lc, int lp, int pb, bool endMark = false) {
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = 5;
    props.dictSize = 1u << 16;
    props.lc = lc;
    props.lp = lp;
    props.pb = pb;
    props.writeEndMark = endMark ? 1 : 0;
    std::vector<Byte> coded(data.size() + data.size() / 2 + 4096);
    SizeT codedSize = coded.size();
    Byte p[LZMA_PROPS_SIZE];
    SizeT propsSize = LZMA_PROPS_SIZE;
    EXPECT_EQ(LzmaEncode(coded.data(), &codedSize, reinterpret_cast<const Byte*>(data.data()), data.size(), &props, p,
                         &propsSize, 0, nullptr, &kAlloc, &kAlloc),
              SZ_OK);
    return {std::string(reinterpret_cast<char*>(p), propsSize), std::string(reinterpret_cast<char*>(coded.data()), codedSize)};
}

// The loader's decoder on exactly sized buffers (so that a stray write
// shows under the sanitizers); true and the output when it succeeds.
bool SmallDecode(const TCoded& c, std::size_t size, std::string& out) {
    const auto* props = reinterpret_cast<const unsigned char*>(c.Props.data());
    std::vector<unsigned char> state(LzmaSmallStateSize(props));
    std::vector<unsigned char> buffer(size);
    std::vector<unsigned char> in(c.Stream.begin(), c.Stream.end());
    const int ok = LzmaSmallDecode(buffer.data(), size, in.data(), in.size(), props, state.data());
    out.assign(buffer.begin(), buffer.end());
    return ok == 1;
}

// The SDK's decoder as the loader used it: the whole stream, its end.
bool SdkDecode(const TCoded& c, std::size_t size, std::string& out) {
    std::vector<Byte> buffer(size);
    SizeT outSize = size, inSize = c.Stream.size();
    ELzmaStatus status;
    const SRes res = LzmaDecode(buffer.data(), &outSize, reinterpret_cast<const Byte*>(c.Stream.data()), &inSize,
                                reinterpret_cast<const Byte*>(c.Props.data()), LZMA_PROPS_SIZE, LZMA_FINISH_END,
                                &status, &kAlloc);
    out.assign(buffer.begin(), buffer.end());
    return res == SZ_OK && outSize == size;
}

std::string Sample(std::size_t size, unsigned seed) {
    // Text-like runs, repeats at several distances (rep matches, long
    // matches) and noise.
    std::mt19937 rng(seed);
    std::string s;
    const char* words[] = {"setup ", "engine ", "folder ", "\r\n", "\0\0\0\0", "program files "};
    while (s.size() < size) {
        const unsigned kind = rng() % 4;
        if (kind == 0) s += words[rng() % 6];
        else if (kind == 1 && s.size() > 300) s += s.substr(s.size() - 1 - rng() % 300, 2 + rng() % 200);
        else if (kind == 2) s += static_cast<char>(rng());
        else s.append(rng() % 40, static_cast<char>('a' + rng() % 3));
    }
    s.resize(size);
    return s;
}

TEST(LoaderLzma, DecodesWhatTheSdkCodesForEveryKindOfProperties) {
    struct {
        std::size_t size;
        int lc, lp, pb;
    } cases[] = {{1, 3, 0, 0}, {2, 3, 0, 2}, {5000, 3, 0, 0}, {70000, 0, 0, 0}, {70000, 8, 0, 4},
                 {70000, 0, 4, 4}, {70000, 4, 2, 1}, {300000, 3, 0, 2}};
    for (const auto& c : cases) {
        const std::string data = Sample(c.size, static_cast<unsigned>(c.size) + c.lc);
        const TCoded coded = Encode(data, c.lc, c.lp, c.pb);
        std::string out;
        EXPECT_TRUE(SmallDecode(coded, data.size(), out)) << c.size << " " << c.lc << c.lp << c.pb;
        EXPECT_TRUE(out == data) << c.size << " " << c.lc << c.lp << c.pb;
    }
    // Noise, which the coder can only code bit by bit, and the engine as
    // the builder codes it (the header, then the stream).
    std::mt19937 rng(7);
    std::string noise(100000, '\0');
    for (char& ch : noise) ch = static_cast<char>(rng());
    const std::string resource = ux::EncodePackedEngine(noise);
    const TCoded engine{resource.substr(40, 5), resource.substr(UX_ENGINE_HEADER_SIZE)};
    std::string out;
    EXPECT_TRUE(SmallDecode(engine, noise.size(), out));
    UxBranchX86(reinterpret_cast<unsigned char*>(&out[0]), out.size(), 0);
    EXPECT_TRUE(out == noise);
}

TEST(LoaderLzma, RefusesStreamsThatDoNotDecodeToExactlyTheSize) {
    const std::string data = Sample(20000, 3);
    const TCoded coded = Encode(data, 3, 0, 0);
    std::string out;
    TCoded shortened = coded;
    shortened.Stream.resize(coded.Stream.size() - 3);
    EXPECT_FALSE(SmallDecode(shortened, data.size(), out));
    // A size the stream does not hold, either way.
    EXPECT_FALSE(SmallDecode(coded, data.size() + 1, out));
    EXPECT_FALSE(SmallDecode(coded, data.size() - 1, out));
    // An end mark where the program should go on.
    EXPECT_FALSE(SmallDecode(Encode(data, 3, 0, 0, true), data.size() + 10, out));
    // Properties that are not LZMA's.
    TCoded badProps = coded;
    badProps.Props[0] = static_cast<char>(9 * 5 * 5);
    EXPECT_EQ(LzmaSmallStateSize(reinterpret_cast<const unsigned char*>(badProps.Props.data())), 0u);
}

TEST(LoaderLzma, DamagedStreamsStayInTheirBuffersAndNeverDecodeOtherwiseThanTheSdk) {
    const std::string data = Sample(3000, 11);
    const TCoded coded = Encode(data, 3, 0, 0);
    std::mt19937 rng(5);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        TCoded damaged = coded;
        const int flips = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < flips; ++k)
            damaged.Stream[rng() % damaged.Stream.size()] ^= static_cast<char>(1u << (rng() % 8));
        std::string small, sdk;
        if (SmallDecode(damaged, data.size(), small)) {
            ASSERT_TRUE(SdkDecode(damaged, data.size(), sdk)) << round;
            ASSERT_TRUE(small == sdk) << round;
        } else {
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
}

}  // namespace
