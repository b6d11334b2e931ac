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

#include "file_progress.h"
#include "joining_threads.h"
#include "output_watch.h"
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

int RedactFiles(const RedactOptions& options, const RedactChoices& choices, RedactPrinter& printer) {
    const std::vector<std::string>& paths = options.inputs;
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t jobs =
        std::min(paths.size(), static_cast<std::size_t>(options.jobs > 0 ? options.jobs : hardware));

    std::vector<std::optional<RedactResult>> results(paths.size());
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    FileProgress shared(paths.size());
    if (::isatty(STDERR_FILENO) != 0) MeasureInputs(paths, shared);

    const auto worker = [&] {
        for (std::size_t i = next.fetch_add(1); i < paths.size(); i = next.fetch_add(1)) {
            RedactResult result =
                RedactFile(paths[i], TargetOf(options, paths[i]), choices, shared.fileBytes[i], &shared);
            const std::lock_guard<std::mutex> lock(mutex);
            results[i] = std::move(result);
            finished.notify_all();
        }
    };

    std::optional<ProgressBar> progress;
    const auto drawProgress = [&] {
        if (shared.totalBytes <= 0 || shared.DeclaredSeconds() < kLongInputSeconds) return;
        if (!progress) progress.emplace(stderr, shared.totalBytes);
        progress->Draw(shared.bytesDone.load());
    };

    JoiningThreads threads;
    const std::size_t started = threads.Start(jobs, worker);
    if (started < jobs) {
        std::fprintf(stderr, "dtmf2: could start only %zu of %zu redaction threads; %s\n", started, jobs,
                     started == 0 ? "redacting one file at a time" : "redacting with those");
    }
    // Without any thread, the files are redacted here, before the results are printed.
    if (started == 0) worker();

    int status = kExitSuccess;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        while (!results[i]) {
            drawProgress();
            finished.wait_for(lock, kProgressInterval);
        }
        const RedactResult result = std::move(*results[i]);
        lock.unlock();
        drawProgress();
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
    OutputWatch watch(stdout);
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
    const std::string lost = watch.Finish();
    if (!lost.empty() && !live) {
        std::fprintf(stderr, "dtmf2: standard output: write failed (%s)\n", lost.c_str());
        status = kExitFileFailed;
    }
    return status;
}

}  // namespace dtmf2
