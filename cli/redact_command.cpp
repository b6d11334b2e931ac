#include "redact_command.h"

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
#include <vector>

#include <sndfile.h>

#include "progress_bar.h"
#include "redact_file.h"
#include "redact_report.h"
#include "redact_stream.h"

namespace dtmf2 {
namespace {

// Inputs shorter than this finish too soon for a progress bar to help.
constexpr double kLongInputSeconds = 30.0;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

dtmf::RedactionFill FillOf(RedactFill fill) {
    switch (fill) {
        case RedactFill::Noise:
            return dtmf::RedactionFill::Noise;
        case RedactFill::Tone:
            return dtmf::RedactionFill::Tone;
        case RedactFill::Silence:
            break;
    }
    return dtmf::RedactionFill::Silence;
}

std::string TargetOf(const RedactOptions& options, const std::string& input) {
    switch (options.target) {
        case RedactTarget::Output:
            return options.output;
        case RedactTarget::Suffix:
            return SuffixedName(input, options.suffix);
        case RedactTarget::InPlace:
        case RedactTarget::None:
            break;
    }
    return input;
}

// Frames the files hold, for the progress bar; 0 when they are too short to need one.
std::int64_t LongInputFrames(const std::vector<std::string>& paths) {
    if (::isatty(STDERR_FILENO) == 0) return 0;
    double seconds = 0.0;
    std::int64_t frames = 0;
    for (const auto& path : paths) {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (file == nullptr) continue;  // reported when the file itself is redacted
        sf_close(file);
        if (info.samplerate <= 0) continue;
        frames += info.frames;
        seconds += static_cast<double>(info.frames) / info.samplerate;
    }
    return seconds >= kLongInputSeconds ? frames : 0;
}

// Worker threads that are joined however the scope is left.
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

int RedactFiles(const RedactOptions& options, const RedactChoices& choices, RedactPrinter& printer) {
    const std::vector<std::string>& paths = options.inputs;
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t jobs =
        std::min(paths.size(), static_cast<std::size_t>(options.jobs > 0 ? options.jobs : hardware));

    std::vector<std::optional<RedactResult>> results(paths.size());
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    std::atomic<std::int64_t> framesDone{0};

    const auto worker = [&] {
        for (std::size_t i = next.fetch_add(1); i < paths.size(); i = next.fetch_add(1)) {
            RedactResult result = RedactFile(paths[i], TargetOf(options, paths[i]), choices, &framesDone);
            const std::lock_guard<std::mutex> lock(mutex);
            results[i] = std::move(result);
            finished.notify_all();
        }
    };

    const std::int64_t progressTotal = LongInputFrames(paths);
    std::optional<ProgressBar> progress;
    if (progressTotal > 0) progress.emplace(stderr, progressTotal);

    JoiningThreads threads;
    threads.Start(jobs, worker);

    int status = kExitSuccess;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        while (!results[i]) {
            if (progress) progress->Draw(framesDone.load());
            finished.wait_for(lock, kProgressInterval);
        }
        const RedactResult result = std::move(*results[i]);
        lock.unlock();
        if (progress) progress->Clear();
        if (!result.ok) {
            std::fprintf(stderr, "dtmf2: %s: %s\n", result.name.c_str(), result.error.c_str());
            status = kExitFileFailed;
        }
        printer.File(result, false);
    }
    return status;
}

}  // namespace

std::string SuffixedName(const std::string& input, const std::string& suffix) {
    const auto slash = input.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = input.rfind('.');
    // A leading dot names a hidden file; it is no extension.
    if (dot == std::string::npos || dot <= nameStart) return input + suffix;
    return input.substr(0, dot) + suffix + input.substr(dot);
}

int RunRedact(const RedactOptions& options) {
    // A file-size limit must fail the write, not end the program with a half-written file.
    ::signal(SIGXFSZ, SIG_IGN);
    RedactChoices choices;
    choices.fill = FillOf(options.fill);
    choices.marginMs = options.marginMs;
    const bool live = options.inputs.size() == 1 && options.inputs.front() == "-";
    // The live filter's standard output is the audio, so its report goes to standard error.
    const auto printer = MakeRedactPrinter(options.format, options.showKeys, options.inputs.size() > 1,
                                           live ? stderr : stdout);
    printer->Begin();
    int status = kExitSuccess;
    if (live) {
        // A reader that went away is a write error to report, not a signal to die of.
        ::signal(SIGPIPE, SIG_IGN);
        status = RedactStandardInput(options, choices, *printer);
    } else {
        status = RedactFiles(options, choices, *printer);
    }
    printer->End();
    return status;
}

}  // namespace dtmf2
