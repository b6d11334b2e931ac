#include "decode_command.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "audio_input.h"
#include "decoder.h"
#include "dtmf/recognizer.h"
#include "output.h"
#include "progress_bar.h"

namespace dtmf2 {
namespace {

// Inputs shorter than this finish too soon for a progress bar to help.
constexpr double kLongInputSeconds = 30.0;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

void Report(const std::string& message) { std::fprintf(stderr, "dtmf2: %s\n", message.c_str()); }

// Writes the values into a recogniser and reads them back, so the user hears of the component's
// own clamping; decoding then uses the values the component settled on.
DecodeSettings SettleSettings(const DecodeOptions& options) {
    dtmf::Recognizer probe;
    probe.SetQuality(options.quality);
    probe.SetRecognitionThreshold(options.threshold);
    DecodeSettings settings;
    settings.quality = probe.Quality();
    settings.threshold = probe.RecognitionThreshold();
    settings.blockElements = options.blockElements;
    if (settings.quality != options.quality) {
        Report("--quality " + std::to_string(options.quality) + " was clamped to " +
               std::to_string(settings.quality) + " by the recogniser");
    }
    if (settings.threshold != options.threshold) {
        Report("--threshold " + std::to_string(options.threshold) + " was clamped to " +
               std::to_string(settings.threshold) + " by the recogniser");
    }
    return settings;
}

std::atomic<bool> g_interrupted{false};

extern "C" void OnInterrupt(int /*signal*/) { g_interrupted.store(true); }

// While live input is read, Ctrl-C ends the input instead of the program, so that a key still
// held is reported and the output is completed.
class InterruptEndsInput {
public:
    InterruptEndsInput() {
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the blocked read must return
        sigaction(SIGINT, &action, &m_previous);
    }
    ~InterruptEndsInput() { sigaction(SIGINT, &m_previous, nullptr); }
    InterruptEndsInput(const InterruptEndsInput&) = delete;
    InterruptEndsInput& operator=(const InterruptEndsInput&) = delete;

private:
    struct sigaction m_previous {};
};

int DecodeStandardInput(const DecodeOptions& options, const DecodeSettings& settings,
                        ResultPrinter& printer) {
    const std::string name = "-";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const InterruptEndsInput interrupts;
    const auto source = OpenRawInput(STDIN_FILENO, options.rawRate, options.rawChannels, &g_interrupted);
    const bool live = printer.PrintsLive();
    FileResult result;
    result.name = name;
    try {
        const auto onKey = [&](const KeyEvent& event) {
            if (live) printer.LiveKey(name, event);
        };
        result.decoded = Decode(*source, settings, onKey, nullptr);
        result.ok = true;
    } catch (const InputError& error) {
        result.error = error.what();
        Report("standard input: " + result.error);
    }
    printer.File(result, live);
    return result.ok ? kExitSuccess : kExitFileFailed;
}

// Worker threads that are joined however the scope is left, so that a failure to start one
// cannot leave the others running unjoined.
class JoiningThreads {
public:
    JoiningThreads() = default;
    ~JoiningThreads() {
        for (auto& thread : m_threads) thread.join();
    }
    JoiningThreads(const JoiningThreads&) = delete;
    JoiningThreads& operator=(const JoiningThreads&) = delete;

    template <typename Work>
    void Start(std::size_t count, const Work& work) {
        m_threads.reserve(count);
        for (std::size_t t = 0; t < count; ++t) m_threads.emplace_back(work);
    }

private:
    std::vector<std::thread> m_threads;
};

FileResult DecodeFile(const std::string& path, const DecodeOptions& options, const DecodeSettings& settings,
                      std::atomic<std::int64_t>& elementsDone) {
    FileResult result;
    result.name = path;
    try {
        const auto source = OpenAudioFile(path, options.channel);
        result.decoded = Decode(*source, settings, {}, &elementsDone);
        result.ok = true;
    } catch (const InputError& error) {
        result.error = error.what();
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    return result;
}

// Elements the files will push, for the progress bar; 0 when the input is too short to need one.
std::int64_t LongInputElements(const std::vector<std::string>& paths, std::int32_t channel) {
    if (::isatty(STDERR_FILENO) == 0) return 0;
    double seconds = 0.0;
    std::int64_t elements = 0;
    for (const auto& path : paths) {
        try {
            const FileInfo info = ProbeAudioFile(path);
            const std::int64_t pushedChannels = (channel == 0 && info.channels == 2) ? 2 : 1;
            elements += info.frames * pushedChannels;
            seconds += static_cast<double>(info.frames) / info.rate;
        } catch (const InputError&) {
            // Reported when the file itself is decoded.
        }
    }
    return seconds >= kLongInputSeconds ? elements : 0;
}

int DecodeFiles(const DecodeOptions& options, DecodeSettings settings, ResultPrinter& printer) {
    settings.defaultBlockSeconds = kDefaultFileBlockSeconds;
    const std::vector<std::string>& paths = options.inputs;
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t jobs =
        std::min(paths.size(), static_cast<std::size_t>(options.jobs > 0 ? options.jobs : hardware));

    std::vector<std::optional<FileResult>> results(paths.size());
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    std::atomic<std::int64_t> elementsDone{0};

    const auto worker = [&] {
        for (std::size_t i = next.fetch_add(1); i < paths.size(); i = next.fetch_add(1)) {
            FileResult result = DecodeFile(paths[i], options, settings, elementsDone);
            const std::lock_guard<std::mutex> lock(mutex);
            results[i] = std::move(result);
            finished.notify_all();
        }
    };

    const std::int64_t progressTotal = LongInputElements(paths, options.channel);
    std::optional<ProgressBar> progress;
    if (progressTotal > 0) progress.emplace(stderr, progressTotal);

    JoiningThreads threads;
    threads.Start(jobs, worker);

    int status = kExitSuccess;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        while (!results[i]) {
            if (progress) progress->Draw(elementsDone.load());
            finished.wait_for(lock, kProgressInterval);
        }
        const FileResult result = std::move(*results[i]);
        lock.unlock();
        if (progress) progress->Clear();
        if (!result.ok) {
            Report(result.name + ": " + result.error);
            status = kExitFileFailed;
        }
        printer.File(result, false);
    }
    return status;
}

}  // namespace

int RunDecode(const DecodeOptions& options) {
    const DecodeSettings settings = SettleSettings(options);
    const bool fromStdin = options.inputs.size() == 1 && options.inputs.front() == "-";
    const auto printer = MakePrinter(options.format, options.events, options.inputs.size() > 1, stdout);
    printer->Begin();
    const int status = fromStdin ? DecodeStandardInput(options, settings, *printer)
                                 : DecodeFiles(options, settings, *printer);
    printer->End();
    return status;
}

}  // namespace dtmf2
