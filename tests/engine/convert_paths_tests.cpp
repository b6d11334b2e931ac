// The fast conversions against the conversion done step by step as written.
#include <doctest.h>

#include <random>
#include <vector>

#include "dtmf/convert_rate.h"
#include "engine_test_support.h"

namespace dtmf {
namespace {

enum class Content { Noise, FullScale, Constant, Silence, Ramp, Steps };

std::vector<std::int16_t> Block(Content content, std::int32_t count, std::mt19937& rng) {
    std::uniform_int_distribution<int> any(-32768, 32767);
    std::uniform_int_distribution<int> small(-3, 3);
    std::vector<std::int16_t> block(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        int v = 0;
        switch (content) {
            case Content::Noise:
                v = any(rng) / 8;
                break;
            case Content::FullScale:
                v = (i % 2 == 0) ? 32767 : -32768;
                break;
            case Content::Constant:
                v = 1000;
                break;
            case Content::Silence:
                v = small(rng) == 0 ? 1 : 0;
                break;
            case Content::Ramp:
                v = (i * 37) % 20000 - 10000;
                break;
            case Content::Steps:
                v = (i / 3) % 2 == 0 ? 2205 : -4410;
                break;
        }
        block[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(v);
    }
    return block;
}

// Offers its floats to the conversion, as the recogniser's pending samples are offered.
class FloatSink final : public ConvertedSink {
public:
    void Take(std::int32_t, const std::int16_t*, std::int32_t) noexcept override { ++m_takes; }
    float* FloatValues() noexcept override { return m_values.data(); }

    // Converts into floats and returns them; any value handed to Take instead fails the check.
    std::vector<float> Convert(RateConverter& converter, const std::vector<std::int16_t>& block,
                               std::int32_t rate) {
        const std::int32_t count = static_cast<std::int32_t>(block.size());
        m_values.assign(static_cast<std::size_t>(ConvertedLength(count, rate)), -99999.0f);
        m_takes = 0;
        CHECK(converter.Convert(block.data(), count, rate, *this) == ConvertStatus::Ok);
        CHECK(m_takes == 0);
        return m_values;
    }

private:
    std::vector<float> m_values;
    int m_takes = 0;
};

std::vector<float> AsFloats(const std::vector<std::int16_t>& values) {
    return std::vector<float>(values.begin(), values.end());
}

// Starts of a tail conversion (RateConverter::ConvertFrom) in a block of `length` values: the
// first values, odd and even ones, the middle, and the last few, which at rates below the
// analysis rate lie beyond the forward pass's last step (the first few before the backward
// pass's), as the stereo blocks' frames start at even values. Those inside the block only.
std::vector<std::int32_t> TailStarts(std::int64_t length) {
    const std::int64_t starts[] = {0,          1,          2,          7,         length / 2 + 1,
                                   length - 8, length - 3, length - 2, length - 1};
    std::vector<std::int32_t> inside;
    for (const std::int64_t start : starts) {
        if (start >= 0 && start < length) inside.push_back(static_cast<std::int32_t>(start));
    }
    return inside;
}

// Collects a tail's values handed to Take at their places in the whole block, as stereo blocks
// hand them, or offers its floats for them, as mono blocks do.
class TailSink final : public ConvertedSink {
public:
    explicit TailSink(bool floats) : m_floats(floats) {}
    void Take(std::int32_t first, const std::int16_t* values, std::int32_t count) noexcept override {
        CHECK(!m_floats);
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int64_t at = std::int64_t{first} - m_from + i;
            if (at < 0 || at >= static_cast<std::int64_t>(m_values.size())) {
                ++m_outside;
                continue;
            }
            m_values[static_cast<std::size_t>(at)] = values[i];
        }
    }
    float* FloatValues() noexcept override { return m_floats ? m_values.data() : nullptr; }

    // The values from `from` on, each exactly once.
    std::vector<float> Convert(RateConverter& converter, const std::vector<std::int16_t>& block,
                               std::int32_t rate, std::int32_t from) {
        const std::int32_t count = static_cast<std::int32_t>(block.size());
        m_values.assign(static_cast<std::size_t>(ConvertedLength(count, rate) - from), -99999.0f);
        m_from = from;
        m_outside = 0;
        CHECK(converter.ConvertFrom(block.data(), count, rate, from, *this) == ConvertStatus::Ok);
        CHECK(m_outside == 0);
        return m_values;
    }

private:
    bool m_floats;
    std::vector<float> m_values;
    std::int32_t m_from = 0;
    int m_outside = 0;
};

// Every tail of `block`, both ways, against the tail of the whole conversion `reference`.
void CheckTails(RateConverter& converter, const std::vector<std::int16_t>& block, std::int32_t rate,
                const std::vector<std::int16_t>& reference) {
    const std::vector<float> whole = AsFloats(reference);
    for (const std::int32_t from : TailStarts(static_cast<std::int64_t>(reference.size()))) {
        CAPTURE(from);
        const std::vector<float> tail(whole.begin() + from, whole.end());
        REQUIRE(TailSink(false).Convert(converter, block, rate, from) == tail);
        REQUIRE(TailSink(true).Convert(converter, block, rate, from) == tail);
    }
}

}  // namespace

TEST_CASE("ConvertRate and RateConverter give exactly the step-by-step values") {
    // Integer-valued, constant and stepped blocks put many results on or next to an
    // integer, where the products by reciprocals have to be redone as divisions.
    // Rates above about 2.5 times the analysis rate read their elements one at a time.
    const std::int32_t rates[] = {6000,  8000,  11025, 12000, 16000, 22050, 24000,  32000,  44100,
                                  48000, 88200, 96000, 7,     1000,  8001,  100000, 192000, 384000};
    // Very low rates turn long blocks into millions of values; those add nothing here.
    constexpr std::int64_t kLongest = 400000;
    const std::int32_t counts[] = {1, 2, 3, 10, 160, 441, 800, 1023, 4096};
    const Content contents[] = {Content::Noise,   Content::FullScale, Content::Constant,
                                Content::Silence, Content::Ramp,      Content::Steps};
    test::ForEachVectorWidth([&](detail::VectorWidth width) {
        CAPTURE(static_cast<int>(width));
        std::mt19937 rng(77);
        RateConverter converter;
        for (const std::int32_t rate : rates) {
            for (const std::int32_t count : counts) {
                for (const Content content : contents) {
                    if (ConvertedLength(count, rate) > kLongest) continue;
                    CAPTURE(rate);
                    CAPTURE(count);
                    CAPTURE(static_cast<int>(content));
                    const std::vector<std::int16_t> block = Block(content, count, rng);
                    std::vector<std::int16_t> reference, once, kept;
                    const ConvertStatus status = ConvertRateStepByStep(block.data(), count, rate, reference);
                    REQUIRE(ConvertRate(block.data(), count, rate, once) == status);
                    REQUIRE(converter.Convert(block.data(), count, rate, kept) == status);
                    REQUIRE(once == reference);
                    REQUIRE(kept == reference);
                    // Written straight into a sink's floats, as mono blocks are pushed, and only
                    // from a value on, as a run started inside a block converts it.
                    if (status == ConvertStatus::Ok) {
                        RateConverter direct;
                        REQUIRE(FloatSink().Convert(direct, block, rate) == AsFloats(reference));
                        CheckTails(direct, block, rate, reference);
                    }
                    // A second block of the same rate and length reuses the kept grid.
                    const std::vector<std::int16_t> again = Block(Content::Noise, count, rng);
                    REQUIRE(ConvertRateStepByStep(again.data(), count, rate, reference) == status);
                    REQUIRE(converter.Convert(again.data(), count, rate, kept) == status);
                    REQUIRE(kept == reference);
                }
            }
        }
    });
}

TEST_CASE("a tail conversion starting outside its block gives nothing") {
    const std::vector<std::int16_t> block(800, 100);
    const std::int64_t length = ConvertedLength(800, 8000);
    RateConverter converter;
    TailSink sink(false);
    CHECK(converter.ConvertFrom(block.data(), 800, 8000, -1, sink) == ConvertStatus::NoOutput);
    CHECK(converter.ConvertFrom(block.data(), 800, 8000, static_cast<std::int32_t>(length), sink) ==
          ConvertStatus::NoOutput);
    CHECK(converter.ConvertFrom(block.data(), 10, 8000, 0, sink, 100) == ConvertStatus::TooLarge);
}

TEST_CASE("blocks too long for a kept grid convert the same way") {
    // Either side of the longest kept grid, the 10 s blocks in which files are pushed, and
    // an odd length beyond the kept grid, whose pieces pair with their mirror pieces shifted.
    struct Case {
        std::int32_t rate, count;
    };
    const Case cases[] = {{8000, 11880}, {8000, 11905},   {8000, 80000},
                          {8000, 80001}, {44100, 882000}, {192000, 100001}};
    test::ForEachVectorWidth([&](detail::VectorWidth width) {
        CAPTURE(static_cast<int>(width));
        std::mt19937 rng(8);
        RateConverter converter;
        for (const Case c : cases) {
            CAPTURE(c.rate);
            CAPTURE(c.count);
            const std::vector<std::int16_t> block = Block(Content::Noise, c.count, rng);
            std::vector<std::int16_t> reference, kept;
            REQUIRE(ConvertRateStepByStep(block.data(), c.count, c.rate, reference) == ConvertStatus::Ok);
            REQUIRE(converter.Convert(block.data(), c.count, c.rate, kept) == ConvertStatus::Ok);
            CHECK(kept == reference);
            // Straight into a sink's floats.
            CHECK(FloatSink().Convert(converter, block, c.rate) == AsFloats(reference));
            // Only from a value on, the pieces walking their own steps.
            CheckTails(converter, block, c.rate, reference);
        }
    });
}

}  // namespace dtmf
