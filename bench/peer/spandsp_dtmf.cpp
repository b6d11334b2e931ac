// spandsp's DTMF receiver (dtmf_rx) as a detector of the evaluation suite: takes the inputs of
// `dtmf2 decode` and prints the JSON document of `dtmf2 decode --format json --events`.
//   spandsp_dtmf FILE...                                   any file libsndfile reads
//   spandsp_dtmf --rate HZ [--channels N] [--block N] -    raw 16-bit samples on standard input
// --format, --events and -j are accepted and ignored (the output is always that document).
// The receiver works at 8000 Hz on one channel: channels are averaged and other rates converted.
#include <sndfile.hh>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "resampler.h"

// spandsp's headers define math helpers of their own, so the standard headers come first, and
// each of them needs the ones before it.
// clang-format off
#include <spandsp/telephony.h>
#include <spandsp/logging.h>
#include <spandsp/super_tone_rx.h>
#include <spandsp/dtmf.h>
// clang-format on

namespace {

constexpr int kReceiverRate = 8000;
// The receiver decides per block of 102 samples and confirms a change after two blocks agree.
constexpr std::size_t kReceiverBlock = 102;
// Silence pushed after the input, so that a key still sounding at its end is confirmed ended.
constexpr std::size_t kTrailingBlocks = 4;
// How far a confirmed start and end lie after the true ones, in samples at 8000 Hz: the mean
// delays (29.5 ms and 21.5 ms) on the clean level and rate conditions of the evaluation suite.
// Taking them off puts the receiver's times on the same footing as those of dtmf2.
constexpr double kStartDelay = 236.0;
constexpr double kEndDelay = 172.0;

struct Press {
    char key;
    double start;
    double end;
};

struct Decoded {
    std::vector<Press> presses;
    double seconds = 0.0;
};

struct Input {
    std::vector<std::int16_t> interleaved;
    int rate = 0;
    int channels = 0;
};

class Receiver {
public:
    Receiver() : m_state(dtmf_rx_init(nullptr, nullptr, nullptr)) {
        if (m_state != nullptr) dtmf_rx_set_realtime_callback(m_state, &Receiver::OnTone, this);
    }
    ~Receiver() {
        if (m_state != nullptr) dtmf_rx_free(m_state);
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    bool Ok() const { return m_state != nullptr; }

    std::vector<Press> Run(const std::vector<std::int16_t>& samples) {
        std::vector<std::int16_t> padded = samples;
        padded.resize(samples.size() + kTrailingBlocks * kReceiverBlock, 0);
        for (std::size_t at = 0; at < padded.size(); at += kReceiverBlock) {
            const std::size_t count = std::min(kReceiverBlock, padded.size() - at);
            m_position = static_cast<double>(at + count);
            dtmf_rx(m_state, padded.data() + at, static_cast<int>(count));
        }
        if (m_open) Close(static_cast<double>(samples.size()) + kEndDelay);
        return m_presses;
    }

private:
    static void OnTone(void* user, int code, int /*level*/, int /*delay*/) {
        auto* self = static_cast<Receiver*>(user);
        if (self->m_open) self->Close(self->m_position);
        if (code != 0) {
            self->m_open = true;
            self->m_current =
                Press{static_cast<char>(code), (self->m_position - kStartDelay) / kReceiverRate, 0.0};
        }
    }

    void Close(double position) {
        m_current.end = std::max(m_current.start, (position - kEndDelay) / kReceiverRate);
        m_presses.push_back(m_current);
        m_open = false;
    }

    dtmf_rx_state_t* m_state;
    double m_position = 0.0;
    bool m_open = false;
    Press m_current{};
    std::vector<Press> m_presses;
};

bool ReadFile(const std::string& path, Input& input, std::string& error) {
    SndfileHandle file(path.c_str());
    if (file.error() != SF_ERR_NO_ERROR || file.channels() <= 0) {
        error = file.strError();
        return false;
    }
    input.rate = file.samplerate();
    input.channels = file.channels();
    input.interleaved.resize(static_cast<std::size_t>(file.frames()) *
                             static_cast<std::size_t>(input.channels));
    const sf_count_t got = file.readf(input.interleaved.data(), file.frames());
    input.interleaved.resize(static_cast<std::size_t>(got) * static_cast<std::size_t>(input.channels));
    return true;
}

bool ReadStandardInput(Input& input, std::string& error) {
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0) {
            error = "read failed";
            return false;
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    input.interleaved.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < input.interleaved.size(); ++i) {
        input.interleaved[i] =
            static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    }
    return true;
}

bool Decode(const Input& input, Decoded& decoded, std::string& error) {
    if (input.rate <= 0 || input.channels <= 0) {
        error = "no audio";
        return false;
    }
    const std::vector<float> mono = dtmf_peer::MixToMono(input.interleaved, input.channels);
    decoded.seconds = static_cast<double>(mono.size()) / input.rate;
    Receiver receiver;
    if (!receiver.Ok()) {
        error = "the receiver could not be made";
        return false;
    }
    decoded.presses = receiver.Run(dtmf_peer::Resample(mono, input.rate, kReceiverRate));
    return true;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void PrintFile(const std::string& name, const Decoded* decoded, const std::string& error, bool first) {
    std::printf("%s{\"file\": %s, ", first ? "" : ", ", JsonString(name).c_str());
    if (decoded == nullptr) {
        std::printf("\"error\": %s}", JsonString(error).c_str());
        return;
    }
    std::string keys;
    for (const Press& p : decoded->presses) keys += p.key;
    std::printf("\"seconds\": %.3f, \"keys\": %s, \"events\": [", decoded->seconds, JsonString(keys).c_str());
    for (std::size_t i = 0; i < decoded->presses.size(); ++i) {
        const Press& p = decoded->presses[i];
        std::printf("%s{\"key\": \"%c\", \"start\": %.3f, \"end\": %.3f}", i ? ", " : "", p.key, p.start,
                    p.end);
    }
    std::printf("]}");
}

int Usage() {
    std::fprintf(stderr,
                 "usage: spandsp_dtmf FILE... | spandsp_dtmf --rate HZ [--channels N] [--block N] -\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> inputs;
    int rawRate = kReceiverRate;
    int rawChannels = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--events") continue;
        if (arg == "--format" || arg == "-j" || arg == "--jobs" || arg == "--block") {
            if (!hasValue) return Usage();
            ++i;
        } else if (arg == "--rate" || arg == "--channels") {
            if (!hasValue) return Usage();
            const int value = std::atoi(argv[++i]);
            if (value <= 0 || (arg == "--channels" && value > 2)) return Usage();
            (arg == "--rate" ? rawRate : rawChannels) = value;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage();
        } else {
            inputs.push_back(arg);
        }
    }
    if (inputs.empty()) return Usage();

    int status = 0;
    std::printf("{\"files\": [");
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        Input input;
        Decoded decoded;
        std::string error;
        bool ok = false;
        if (inputs[i] == "-") {
            input.rate = rawRate;
            input.channels = rawChannels;
            ok = ReadStandardInput(input, error);
        } else {
            ok = ReadFile(inputs[i], input, error);
        }
        ok = ok && Decode(input, decoded, error);
        if (!ok) status = 1;
        PrintFile(inputs[i], ok ? &decoded : nullptr, error, i == 0);
    }
    std::printf("]}\n");
    return status;
}
