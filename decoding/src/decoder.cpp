#include "decoding/decoder.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "block_reader.h"
#include "dtmf/key_detector.h"

namespace dtmf2 {

std::int64_t BlockElementsFor(const DecodeSettings& settings, std::int32_t rate, std::int32_t channels) {
    const std::int64_t frameCap = std::max<std::int64_t>(1, kMaxBlockElements / channels);
    if (settings.blockElements > 0) {
        // A push that ends inside a frame would shift the channels of every later one.
        return std::clamp<std::int64_t>(settings.blockElements / channels, 1, frameCap) * channels;
    }
    const double frames = std::round(settings.defaultBlockSeconds * rate);
    return static_cast<std::int64_t>(std::clamp<double>(frames, 1.0, static_cast<double>(frameCap))) *
           channels;
}

namespace {

std::string PushFailure(dtmf::DetectorStatus status, std::int64_t count) {
    if (status == dtmf::DetectorStatus::OutOfMemory) {
        return "out of memory (the recogniser could not take a block of " + std::to_string(count) +
               " elements)";
    }
    return "the recogniser could not take a block of " + std::to_string(count) + " elements";
}

// Thrown through the split decoding, whose callbacks cannot otherwise end it; it stops its
// threads and joins them on the way out.
struct ListenerStopped {};

// Every piece's recogniser takes pending room of megabytes (a 10 s block at the analysis rate),
// and glibc gives chunks that large back to the kernel when they are freed, so that each piece
// faulted its room in anew (more than half the page faults of a split run, and half its system
// time). Kept in the heap, the room of a finished piece is taken by the next one on its thread.
void KeepFreedRoomInHeap() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

}  // namespace

bool SplitSettingsFor(const AudioSource& source, const DecodeSettings& settings, dtmf::SplitSettings& split) {
    if (settings.detector.threads < 2 || !source.SeeksExactly()) return false;
    split.detector = settings.detector;
    split.detector.rate = source.Rate();
    split.detector.channels = source.Channels();
    split.blockElements = BlockElementsFor(settings, source.Rate(), source.Channels());
    split.frames = source.DeclaredFrames();
    if (split.frames <= 0) return false;
    if (dtmf::KeyDetector(split.detector).Status() != dtmf::DetectorStatus::Ok) return false;
    return dtmf::SplitWorthwhile(split);
}

DecodeResult DecodeInPieces(const dtmf::FrameReaderFactory& readers, const dtmf::SplitSettings& split,
                            std::int32_t pickedChannel, const KeyListener& listener,
                            const std::function<void(std::int64_t)>& elementsDone) {
    DecodeResult result;
    const ChannelLayout layout = LayoutOf(split.detector, pickedChannel);
    KeepFreedRoomInHeap();
    std::int64_t elements = 0;
    try {
        // The split decoding hands on a stretch of presses, then how far it is: the stretch ends there.
        const dtmf::SplitOutcome outcome = dtmf::DecodeSplit(
            readers, split,
            [&](const dtmf::KeyPress& press) {
                const KeyEvent event = EventOf(press, layout);
                result.keys.push_back(event.key);
                result.events.push_back(event);
                if (listener.key) listener.key(event);
            },
            [&](std::int64_t done) {
                elements = done;
                if (elementsDone) elementsDone(done);
                if (listener.heard && !listener.heard()) throw ListenerStopped{};
            });
        result.error = outcome.status == dtmf::DetectorStatus::Ok
                           ? outcome.failure
                           : PushFailure(outcome.status, outcome.failedBlockElements);
        elements = outcome.elements;
    } catch (const ListenerStopped&) {
        result.stopped = true;
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    } catch (const std::system_error& error) {
        result.error = error.what();
    }
    result.seconds =
        static_cast<double>(elements) / (static_cast<double>(split.detector.rate) * split.detector.channels);
    return result;
}

DecodeResult Decode(AudioSource& source, const DecodeSettings& settings, const KeyListener& listener,
                    std::atomic<std::int64_t>* elementsDone) {
    dtmf::DetectorSettings detectorSettings = settings.detector;
    detectorSettings.rate = source.Rate();
    detectorSettings.channels = source.Channels();
    dtmf::KeyDetector detector(detectorSettings);
    DecodeResult result;
    if (detector.Status() == dtmf::DetectorStatus::InvalidSettings) {
        result.error = "the recogniser does not take " + std::to_string(source.Rate()) + " Hz with " +
                       std::to_string(source.Channels()) + " channels";
        return result;
    }

    const ChannelLayout layout = LayoutOf(detector.Settings(), settings.pickedChannel);
    std::vector<dtmf::KeyPress> presses;
    const auto deliver = [&] {
        for (const dtmf::KeyPress& press : presses) {
            const KeyEvent event = EventOf(press, layout);
            result.keys.push_back(event.key);
            result.events.push_back(event);
            if (listener.key) listener.key(event);
        }
        presses.clear();
        return !listener.heard || listener.heard();
    };

    const auto blockElements =
        static_cast<std::size_t>(BlockElementsFor(settings, source.Rate(), source.Channels()));
    std::vector<std::int16_t> block;
    std::int64_t totalElements = 0;
    try {
        // With threads to spare, the next block is read while this one is decoded.
        BlockReader reader(source, blockElements, settings.detector.threads > 1);
        std::string failure;
        for (;;) {
            const std::size_t count = reader.Next(block, failure);
            if (count == 0) break;
            const dtmf::DetectorStatus pushed = detector.Push(block.data(), count, presses);
            result.stopped = !deliver();
            if (pushed != dtmf::DetectorStatus::Ok) {
                throw InputError(PushFailure(pushed, static_cast<std::int64_t>(count)));
            }
            totalElements += static_cast<std::int64_t>(count);
            if (elementsDone != nullptr) elementsDone->fetch_add(static_cast<std::int64_t>(count));
            if (!failure.empty() || result.stopped) break;
        }
        result.error = failure;
    } catch (const InputError& error) {
        result.error = error.what();
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    }
    // Also after a failure: the input ended there, and a key still held was found. Stopped,
    // nobody is left to hear it.
    if (!result.stopped) {
        presses.clear();
        detector.Finish(presses);
        try {
            deliver();
        } catch (const std::bad_alloc&) {
            if (result.error.empty()) result.error = "out of memory";
        }
    }
    result.seconds =
        static_cast<double>(totalElements) / (static_cast<double>(source.Rate()) * source.Channels());
    return result;
}

}  // namespace dtmf2
