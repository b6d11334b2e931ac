/*
 * Holds the rate conversion to exact results: how many values a block turns into, what they are,
 * and when the conversion declines. The length is roughly count * 88200 / rate, so 441 elements at
 * 44100 Hz give 882. The Convert helper insists on success and hands the values back, while the
 * checks on refusals call ConvertRate directly, because they need its status and an output vector
 * that must keep its old content.
 */
#include <doctest.h>

#include <cstdint>
#include <vector>

#include "dtmf/convert_rate.h"

namespace dtmf {
namespace {

std::vector<std::int16_t> Convert(const std::vector<std::int16_t>& in, std::int32_t rate) {
    std::vector<std::int16_t> out;
    REQUIRE(ConvertRate(in.data(), static_cast<std::int32_t>(in.size()), rate, out) == ConvertStatus::Ok);
    return out;
}

// s, then `zeros` zeros, then s.
std::vector<std::int16_t> Bracketed(std::int16_t s, int zeros) {
    // The size leaves room for both ends, so zeros = 0 gives {s, s}.
    std::vector<std::int16_t> v(static_cast<std::size_t>(zeros) + 2, 0);
    v.front() = s;
    v.back() = s;
    return v;
}

}  // namespace

TEST_CASE("converted length by rate and element count") {
    const std::int32_t counts[] = {1, 2, 160, 441, 480, 1000, 4096};
    struct Row {
        std::int32_t rate;
        std::int64_t lengths[7];
    };
    // Fractions are dropped: 1000 elements at 48000 Hz make 1837.5 and give 1837. Where the
    // quotient is whole, the ratio's rounding decides: 160 at 24000 Hz is exactly 588 but gives
    // 587, as the ratio lies slightly too high.
    const Row rows[] = {
        {6000, {14, 29, 2351, 6482, 7055, 14699, 60211}}, {8000, {11, 22, 1764, 4862, 5292, 11025, 45158}},
        {11025, {8, 16, 1280, 3528, 3840, 8000, 32768}},  {12000, {7, 14, 1175, 3241, 3527, 7349, 30105}},
        {16000, {5, 11, 882, 2431, 2646, 5512, 22579}},   {22050, {4, 8, 640, 1764, 1920, 4000, 16384}},
        {24000, {3, 7, 587, 1620, 1763, 3674, 15052}},    {32000, {2, 5, 441, 1215, 1323, 2756, 11289}},
        {44100, {2, 4, 320, 882, 960, 2000, 8192}},       {48000, {1, 3, 293, 810, 881, 1837, 7526}},
        {88200, {1, 2, 160, 441, 480, 1000, 4096}},       {96000, {0, 1, 146, 405, 440, 918, 3763}},
    };
    for (const Row& row : rows) {
        for (int c = 0; c < 7; ++c) {
            CAPTURE(row.rate);
            CAPTURE(counts[c]);
            CHECK(ConvertedLength(counts[c], row.rate) == row.lengths[c]);
            const std::vector<std::int16_t> in(static_cast<std::size_t>(counts[c]), 7);
            std::vector<std::int16_t> out;
            const ConvertStatus status = ConvertRate(in.data(), counts[c], row.rate, out);
            // One element at 96000 Hz is the table's single zero length. It counts as NoOutput,
            // and the vector stays empty.
            CHECK(status == (row.lengths[c] == 0 ? ConvertStatus::NoOutput : ConvertStatus::Ok));
            CHECK(static_cast<std::int64_t>(out.size()) == row.lengths[c]);
        }
    }
}

TEST_CASE("the single-precision ratio can add a value to long blocks at 8000 Hz") {
    // The exact quotient is 522573.975; the ratio lies slightly below 8000 / 88200.
    CHECK(ConvertedLength(47399, 8000) == 522574);
    // The conversion must really write the added value, or a buffer sized by ConvertedLength would
    // be one off.
    const std::vector<std::int16_t> in(47399, -3);
    CHECK(Convert(in, 8000).size() == 522574u);
}

TEST_CASE("the ratio is exact for the 11025 Hz family and rounded for the others") {
    struct Case {
        std::int32_t rate;
        int sign;  // of ratio - rate / 88200
    };
    const Case cases[] = {{11025, 0}, {22050, 0}, {44100, 0}, {88200, 0}, {6000, 1},   {12000, 1},
                          {24000, 1}, {48000, 1}, {96000, 1}, {8000, -1}, {16000, -1}, {32000, -1}};
    for (const Case& c : cases) {
        CAPTURE(c.rate);
        const double exact = c.rate / 88200.0;
        // Widening to double changes nothing in a single-precision value, so its rounding error
        // shows in full. The exact ratios are powers of two, such as 11025 / 88200 = 1/8.
        const double ratio = ConversionRatio(c.rate);
        CHECK((ratio > exact) - (ratio < exact) == c.sign);
    }
}

TEST_CASE("a one-element block converts to its value at both ends") {
    struct Case {
        std::int32_t rate;
        int zeros;  // -1: the value alone
    };
    // The zeros are the converted length less the two ends: 14 values at 6000 Hz leave 12. A
    // length of 1 gives -1.
    const Case cases[] = {{6000, 12}, {8000, 9},  {11025, 6}, {12000, 5},  {16000, 3}, {22050, 2},
                          {24000, 1}, {32000, 0}, {44100, 0}, {48000, -1}, {88200, -1}};
    // The two extremes must come through without scaling or wrapping.
    for (const std::int16_t s : {std::int16_t{1234}, std::int16_t{-32768}, std::int16_t{32767}}) {
        for (const Case& c : cases) {
            CAPTURE(c.rate);
            CAPTURE(s);
            const std::vector<std::int16_t> expected =
                c.zeros < 0 ? std::vector<std::int16_t>{s} : Bracketed(s, c.zeros);
            CHECK(Convert({s}, c.rate) == expected);
        }
        // The old content shows that a refusal neither clears nor resizes the output.
        std::vector<std::int16_t> out{1, 2, 3};
        CHECK(ConvertRate(&s, 1, 96000, out) == ConvertStatus::NoOutput);
        CHECK(out == std::vector<std::int16_t>{1, 2, 3});
    }
}

TEST_CASE("converted values blend a forward and a backward interpolation") {
    struct Case {
        const char* what;
        std::vector<std::int16_t> in;
        std::int32_t rate;
        std::vector<std::int16_t> expected;
    };
    std::vector<std::int16_t> ninehundreds(8, 900);
    ninehundreds.insert(ninehundreds.begin(), 1000);
    ninehundreds.push_back(1000);
    std::vector<std::int16_t> ninefifties(18, 950);
    ninefifties.insert(ninefifties.begin(), 1000);
    ninefifties.push_back(1000);
    // For these evenly spaced inputs the interior fits a straight line between the ends, scaled by
    // (n - 1) / n for n output values. Three elements at 44100 Hz give n = 6: the line's 180 and
    // 260 become 150 and 216.7, listed as 149 and 216 because sums just short of a whole number
    // are truncated.
    const Case cases[] = {
        {"88200 Hz keeps the length and scales the interior", std::vector<std::int16_t>(10, 1000), 88200,
         ninehundreds},
        {"44100 Hz doubles the length", std::vector<std::int16_t>(10, 1000), 44100, ninefifties},
        {"two elements at 44100 Hz", {100, 200}, 44100, {100, 100, 125, 200}},
        {"two elements at 96000 Hz: the last element wins", {100, 200}, 96000, {200}},
        {"three elements at 44100 Hz", {100, 300, 500}, 44100, {100, 149, 216, 283, 349, 500}},
        {"the shares are truncated together", {100, 300, 500}, 88200, {100, 200, 500}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        CHECK(Convert(c.in, c.rate) == c.expected);
    }
}

TEST_CASE("conversion refuses what it cannot hold and keeps the output untouched") {
    // doctest runs the case afresh for each SUBCASE, so both vectors start anew and the last check
    // follows each one.
    const std::vector<std::int16_t> in(100000, 5);
    std::vector<std::int16_t> out{9};
    SUBCASE("a rate of 1 Hz would give 8.8 billion values") {
        CHECK(ConvertedLength(100000, 1) > 8'000'000'000);
        CHECK(ConvertRate(in.data(), 100000, 1, out) == ConvertStatus::TooLarge);
    }
    SUBCASE("the caller's limit") {
        // The limit is inclusive: the block gives 2000 values, so 1999 refuses it and 2000 lets it
        // through.
        CHECK(ConvertRate(in.data(), 1000, 44100, out, 1999) == ConvertStatus::TooLarge);
        CHECK(ConvertRate(in.data(), 1000, 44100, out, 2000) == ConvertStatus::Ok);
        CHECK(out.size() == 2000u);
        // Success replaced the content; the marker is put back for the shared check at the end.
        out = {9};
    }
    SUBCASE("rates of 0 or below and empty blocks give nothing") {
        CHECK(ConvertRate(in.data(), 10, 0, out) == ConvertStatus::NoOutput);
        CHECK(ConvertRate(in.data(), 10, -44100, out) == ConvertStatus::NoOutput);
        CHECK(ConvertRate(in.data(), 0, 44100, out) == ConvertStatus::NoOutput);
        CHECK(ConvertedLength(10, -1) == 0);
    }
    SUBCASE("the highest rate") {
        CHECK(ConvertedLength(100000, INT32_MAX) == 4);
        CHECK(ConvertRate(in.data(), 100000, INT32_MAX, out) == ConvertStatus::Ok);
        // The length is 4.1 cut to 4, and the interior is 5 * 3 / 4 = 3.75, truncated to 3.
        CHECK(out == std::vector<std::int16_t>{5, 3, 3, 5});
        out = {9};
    }
    CHECK(out == std::vector<std::int16_t>{9});
}

}  // namespace dtmf
