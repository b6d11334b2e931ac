// Decodes keys it makes itself from the keypad table, through the installed headers and
// libraries only: the recogniser prints each key with the first window of its run
// ("KEY@POSITION ..."), then the key detector in literal mode the same keys with the first frame
// of each press ("KEY:FRAME ...").
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "dtmf/key_detector.h"
#include "dtmf/keypad.h"
#include "dtmf/recognizer.h"
#include "dtmf/symbol.h"

namespace {

constexpr int kRate = 8000;
constexpr int kToneSamples = 800;   // 100 ms
constexpr int kPauseSamples = 800;  // 100 ms
constexpr double kAmplitude = 8000.0;
constexpr double kPi = 3.141592653589793;

std::vector<std::int16_t> Tones(const char* keys) {
    std::vector<std::int16_t> samples(kPauseSamples, 0);
    for (const char* key = keys; *key != '\0'; ++key) {
        dtmf::KeyTones tones{};
        if (!dtmf::NominalTones(dtmf::CharToSymbol(*key), tones)) return {};
        for (int i = 0; i < kToneSamples; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double value =
                kAmplitude * (std::sin(2 * kPi * tones.rowHz * t) + std::sin(2 * kPi * tones.columnHz * t));
            samples.push_back(static_cast<std::int16_t>(std::lround(value)));
        }
        samples.insert(samples.end(), kPauseSamples, 0);
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::int16_t> samples = Tones(argc > 1 ? argv[1] : "159#");
    dtmf::Recognizer recognizer;
    recognizer.SetFormatArray(kRate, 1);
    recognizer.SetKeyHandler([](dtmf::SymbolCode code, const dtmf::RunSpan& run) {
        std::printf("%c@%lld ", dtmf::SymbolToChar(code), static_cast<long long>(run.firstWindow));
    });
    recognizer.StartRecognize();
    const dtmf::PushResult result =
        recognizer.PushBlock(samples.data(), static_cast<std::int32_t>(samples.size()));
    recognizer.StopRecognize();
    std::printf("\n");

    dtmf::DetectorSettings settings;
    settings.rate = kRate;
    settings.mode = dtmf::DetectorMode::Literal;
    dtmf::KeyDetector detector(settings);
    std::vector<dtmf::KeyPress> presses;
    const dtmf::DetectorStatus pushed = detector.Push(samples.data(), samples.size(), presses);
    const dtmf::DetectorStatus finished = detector.Finish(presses);
    for (const dtmf::KeyPress& press : presses)
        std::printf("%c:%lld ", press.key, static_cast<long long>(press.startFrame));
    std::printf("\n");
    const bool ok = result == dtmf::PushResult::Accepted && pushed == dtmf::DetectorStatus::Ok &&
                    finished == dtmf::DetectorStatus::Ok;
    return ok ? 0 : 1;
}
