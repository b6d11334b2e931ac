#include "decode_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_input.h"
#include "decode_inputs.h"
#include "capture_decode.h"
#include "decoding/decoder.h"
#include "dtmf/recognizer.h"
#include "files_in_order.h"
#include "output.h"
#include "output_watch.h"
#include "decoding/piece_reader.h"
#include "progress_bar.h"
#include "report_fields.h"
#include "stop_signals.h"

namespace dtmf2 {
namespace {

void Report(const std::string& message) { std::fprintf(stderr, "dtmf2: %s\n", message.c_str()); }

// Pipes, FIFOs and devices can be read only once, so only a regular file is read in pieces.
bool IsRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Writes the values into a recogniser and reads them back, so the user hears of the component's
// own clamping; --literal then uses the values the component settled on. The default detector
// has no recogniser: the user hears that Quality and threshold are not its settings.
DecodeSettings SettleSettings(const DecodeOptions& options) {
    DecodeSettings settings;
    dtmf::DetectorSettings& detector = settings.detector;
    detector.mode = options.literal ? dtmf::DetectorMode::Literal : dtmf::DetectorMode::Verified;
    detector.maxGainDb = options.maxGainDb;
    detector.mergeGapMs = options.mergeGapMs;
    detector.minDurationMs = options.minDurationMs;
    detector.maxTwistDb = options.maxTwistDb;
    detector.maxOffsetPercent = options.maxOffsetPercent;
    detector.minToneShare = options.minToneShare;
    detector.mixChannels = options.mix;
    settings.blockElements = options.blockElements;
    settings.pickedChannel = options.channel;
    if (!options.literal) {
        settings.defaultBlockSeconds = kDefaultVerifiedLiveBlockSeconds;
        if (options.qualityGiven || options.thresholdGiven) {
            Report(std::string(options.qualityGiven ? "--quality" : "--threshold") +
                   " sets the recogniser of --literal; the default detector does not use it");
        }
        return settings;
    }
    // The recogniser clamps its settings itself; one made only to ask it what it kept.
    dtmf::Recognizer probe;
    probe.SetQuality(options.quality);
    probe.SetRecognitionThreshold(options.threshold);
    detector.quality = probe.Quality();
    detector.threshold = probe.RecognitionThreshold();
    if (probe.Quality() != options.quality) {
        Report("--quality " + std::to_string(options.quality) + " was clamped to " +
               std::to_string(probe.Quality()) + " by the recogniser");
    }
    if (probe.RecognitionThreshold() != options.threshold) {
        Report("--threshold " + std::to_string(options.threshold) + " was clamped to " +
               std::to_string(probe.RecognitionThreshold()) + " by the recogniser");
    }
    return settings;
}

// Whole frames go in every push, so a --block that splits a stereo frame is cut to whole frames.
std::string BlockNote(const DecodeSettings& settings, const AudioSource& source) {
    if (settings.blockElements <= 0 || settings.blockElements % source.Channels() == 0) return "";
    return "--block " + std::to_string(settings.blockElements) + " splits a stereo frame; blocks of " +
           std::to_string(BlockElementsFor(settings, source.Rate(), source.Channels())) +
           " elements are pushed";
}

void ReportNotes(const FileResult& result, const std::string& shownName) {
    if (!result.note.empty()) Report(shownName + ": " + result.note);
}

// Standard output on the terminal that standard error is, where the progress bar is drawn.
bool OutputOnBarTerminal() {
    struct stat out {};
    struct stat err {};
    return ::isatty(STDOUT_FILENO) != 0 && ::isatty(STDERR_FILENO) != 0 &&
           ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
           out.st_rdev == err.st_rdev;
}

// One input's keys printed as they are found, a stretch at a time so that a busy recording costs
// a write per stretch and not per key. Once standard output is lost the decoding ends: the rest
// of a long input would be decoded for nobody.
class LiveKeys {
public:
    // `print`: the keys are printed (else only the output is watched); `bar`: the one their
    // lines share a terminal with, or null.
    LiveKeys(ResultPrinter& printer, OutputWatch& watch, std::string name, bool print, SharedProgressBar* bar)
        : m_printer(printer), m_watch(watch), m_name(std::move(name)), m_print(print), m_bar(bar) {}
    LiveKeys(const LiveKeys&) = delete;
    LiveKeys& operator=(const LiveKeys&) = delete;

    KeyListener Listener() {
        KeyListener listener;
        if (m_print) listener.key = [this](const KeyEvent& event) { m_stretch.push_back(event); };
        listener.heard = [this] { return Heard(); };
        return listener;
    }

private:
    bool Heard() {
        if (!m_stretch.empty()) {
            const auto write = [this] {
                for (const KeyEvent& event : m_stretch) m_printer.LiveKey(m_name, event);
                m_printer.Flush();
            };
            if (m_bar != nullptr) {
                m_bar->Above(write);
            } else {
                write();
            }
            m_stretch.clear();
        }
        m_watch.Check();
        return !m_watch.Failed() && !StopSignals::Stopped();
    }

    ResultPrinter& m_printer;
    OutputWatch& m_watch;
    std::string m_name;
    bool m_print;
    SharedProgressBar* m_bar;
    std::vector<KeyEvent> m_stretch;
};

int DecodeStandardInput(const DecodeOptions& options, DecodeSettings settings, ResultPrinter& printer,
                        OutputWatch& watch) {
    const std::string name = "-";
    if (options.jobs > 0) settings.detector.threads = options.jobs;
    RawFormat format;
    format.rate = options.rawRate;
    format.channels = options.rawChannels;
    format.encoding = options.rawEncoding;
    format.bigEndian = options.rawBigEndian;
    const auto source = OpenRawStream(STDIN_FILENO, format, StopSignals::Flag());
    const bool live = printer.PrintsLive();
    FileResult result;
    result.name = name;
    result.note = BlockNote(settings, *source);
    ReportNotes(result, "standard input");
    LiveKeys keys(printer, watch, name, live, nullptr);
    result.decoded = Decode(*source, settings, keys.Listener(), nullptr);
    StopSignals::InterruptEndedInput();
    if (result.decoded.error.empty() && StopSignals::Caught() != 0)
        result.decoded.error = StopSignals::Reason();
    result.ok = result.decoded.error.empty();
    result.partial = !result.ok;
    result.error = result.decoded.error;
    result.note = source->Note();
    if (!result.ok) Report("standard input: " + result.error);
    ReportNotes(result, "standard input");
    // Raw input read in the wrong format decodes to nothing without a word, as noise would.
    if (result.decoded.events.empty() && result.decoded.seconds > 0.0) {
        Report("standard input: no key in " + Seconds(result.decoded.seconds) + " s read as " +
               DescribeRawFormat(format) +
               "; if there should be keys, check --rate, --channels, --encoding and --endian");
    }
    printer.File(result, live);
    watch.Check();
    return result.ok ? kExitSuccess : kExitFileFailed;
}

FileResult DecodeFile(const DecodeInput& input, std::int64_t fileBytes, const DecodeOptions& options,
                      const DecodeSettings& settings, const KeyListener& listener, FileProgress& progress) {
    const std::string& path = input.path;
    FileResult result;
    result.name = path;
    try {
        if (!input.error.empty()) throw InputError(input.error);
        const auto source = OpenAudioFile(path, options.channel);
        ProgressSource counted(*source, fileBytes, progress);
        result.partial = true;
        // One file with threads to spare is cut into pieces decoded side by side, where its
        // format seeks exactly; the keys are those of decoding it in order.
        dtmf::SplitSettings split;
        if (IsRegularFile(path) && SplitSettingsFor(*source, settings, split)) {
            result.decoded =
                DecodeInPieces(PieceReaders(path, options.channel), split, settings.pickedChannel, listener,
                               [&](std::int64_t elements) { counted.ElementsDone(elements); });
        } else {
            result.decoded = Decode(counted, settings, listener, nullptr);
        }
        result.error = result.decoded.error;
        result.ok = result.error.empty();
        result.note = BlockNote(settings, *source);
    } catch (const NotAudioError& error) {
        // A folder's other files (notes, lists, pictures) are no failure of the run.
        result.skipped = input.found;
        result.error = error.what();
    } catch (const InputError& error) {
        result.error = error.what();
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    // A signal ends the file being read where it came, or the wait for a FIFO's writer.
    if (StopSignals::Caught() != 0 && (result.decoded.stopped || !result.error.empty())) {
        result.error = StopSignals::Reason();
        result.ok = false;
    }
    // A file that never opened is as done for the bar as one decoded.
    if (!result.partial) progress.bytesDone.fetch_add(fileBytes);
    if (result.ok) result.partial = false;
    return result;
}

int DecodeFiles(const DecodeOptions& options, const std::vector<DecodeInput>& inputs, DecodeSettings settings,
                ResultPrinter& printer, OutputWatch& watch) {
    settings.defaultBlockSeconds = kDefaultFileBlockSeconds;
    std::vector<std::string> paths;
    for (const DecodeInput& input : inputs) paths.push_back(input.path);
    const std::size_t jobs = FileJobs(paths.size(), options.jobs);
    // Asked for more jobs than there are files, each file's recogniser shares its blocks out.
    if (options.jobs > 0 && jobs > 0)
        settings.detector.threads = std::max(1, options.jobs / static_cast<std::int32_t>(jobs));

    // Several files are printed whole, in input order; one file's keys as they are found, as
    // live input's are, except a key string growing on the terminal the bar is drawn on: the two
    // would share its last line.
    const bool one = paths.size() == 1;
    const bool besideBar = one && OutputOnBarTerminal();
    const bool live = one && printer.PrintsLive() && (!besideBar || printer.LiveKeysEndLines());
    SharedProgressBar bar;
    LiveKeys keys(printer, watch, one ? paths.front() : "", live, besideBar ? &bar : nullptr);
    KeyListener listener = one ? keys.Listener() : KeyListener{};
    if (!one) listener.heard = [] { return !StopSignals::Stopped(); };

    int status = kExitSuccess;
    const auto process = [&](std::size_t i, FileProgress& shared) {
        // The last files, fewer than the workers, take the cores that the workers without a
        // file leave: the run no longer waits for its last file on one core.
        const std::size_t left = paths.size() - i;
        if (paths.size() <= jobs || left >= jobs) {
            return DecodeFile(inputs[i], shared.fileBytes[i], options, settings, listener, shared);
        }
        DecodeSettings tail = settings;
        tail.detector.threads = std::max(tail.detector.threads, static_cast<std::int32_t>(jobs / left));
        return DecodeFile(inputs[i], shared.fileBytes[i], options, tail, listener, shared);
    };
    const auto finish = [&](const FileResult& result) {
        if (result.skipped) {
            Report(result.name + ": skipped, " + result.error);
            return;
        }
        // Keys already printed end their line before a message follows them on a terminal.
        if (live) printer.File(result, true);
        if (!result.ok) {
            Report(result.name + ": " + result.error);
            status = kExitFileFailed;
        }
        ReportNotes(result, result.name);
        if (!live) printer.File(result, false);
        watch.Check();
        // Nobody is left to read what the files still to come would print.
        if (watch.Failed()) StopSignals::Stop();
    };
    ProcessFilesInOrder<FileResult>(
        paths, jobs, {"decoding threads", "decoding one file at a time", "decoding with those"}, process,
        finish, &bar);
    return status;
}

}  // namespace

int RunDecode(const DecodeOptions& options) {
    const DecodeSettings settings = SettleSettings(options);
    const bool fromStdin = options.inputs.size() == 1 && options.inputs.front() == "-";
    // Packet captures are told by their first bytes and decoded stream by stream.
    if (!fromStdin && AnyCaptureFile(options.inputs)) return DecodeCaptures(options, settings.detector);
    // Live keys must reach a pipe as they end; the buffering can only be chosen before any output.
    if (fromStdin) std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const StopSignals signals;
    OutputWatch watch(stdout);
    std::vector<std::string> notes;
    const std::vector<DecodeInput> inputs =
        fromStdin ? std::vector<DecodeInput>{} : ListDecodeInputs(options, notes);
    for (const std::string& note : notes) Report(note);
    // Names are shown once there can be several inputs, however many the folders held.
    const bool showNames = inputs.size() > 1 || options.recursive || !options.filesFrom.empty();
    const auto printer = MakePrinter(options.format, options.events, showNames, stdout);
    printer->Begin();
    watch.Check();
    int status = fromStdin ? DecodeStandardInput(options, settings, *printer, watch)
                           : DecodeFiles(options, inputs, settings, *printer, watch);
    printer->End();
    const std::string lost = watch.Finish();
    if (!lost.empty()) {
        Report("standard output: write failed (" + lost + ")");
        status = kExitFileFailed;
    }
    return status;
}

}  // namespace dtmf2
