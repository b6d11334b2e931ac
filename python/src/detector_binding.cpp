/*
 * Offers a streaming key detector to Python: blocks of samples go in, and the presses they
 * complete come out. Samples are checked with the interpreter held, the analysis runs without it
 * under a mutex, and the status is turned into an exception or the key presses into Python's type
 * once both are settled. The end of the stream is remembered, so later blocks are refused. The
 * settings are checked before the underlying detector is built.
 */
#include "detector_binding.h"

#include <pybind11/stl.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "detector_settings.h"
#include "dtmf/key_detector.h"
#include "decoding/key_event.h"
#include "presses.h"
#include "range_check.h"
#include "dtmf/detector_limits.h"
#include "sample_array.h"

namespace py = pybind11;

namespace dtmf_python {
namespace {

// The detector hears every channel of what it is given, counted from 0.
std::vector<Press> ToPresses(const std::vector<dtmf::KeyPress>& completed,
                             const dtmf::DetectorSettings& settings) {
    // Goes through the same KeyEvent and PressOf as a decoded file does, so presses from blocks
    // and from files have the same fields and meaning.
    const dtmf2::ChannelLayout layout = dtmf2::LayoutOf(settings, 0);
    std::vector<Press> presses;
    presses.reserve(completed.size());
    for (const dtmf::KeyPress& key : completed) presses.push_back(PressOf(dtmf2::EventOf(key, layout)));
    return presses;
}

// Python threads may share one detector; the mutex keeps its calls one at a time, as the
// detector requires, while the interpreter runs other threads.
class Detector {
public:
    Detector(std::int32_t rate, std::int32_t channels, const DetectorKeywords& keywords)
        : m_detector(SettingsFor(rate, channels, keywords)) {
        // The detector judges the settings for itself after the range checks and reports through
        // its status. Throwing here means that Python never gets an object whose detector refused
        // its settings.
        if (m_detector.Status() != dtmf::DetectorStatus::Ok) {
            throw py::value_error(std::string("the detector does not take these settings: ") +
                                  dtmf::DescribeStatus(m_detector.Status()) + " (rate " +
                                  std::to_string(rate) + " Hz, " + std::to_string(channels) + " channel(s))");
        }
    }

    std::vector<Press> Push(const py::handle& samples) {
        // Looks at a Python object, so it must run before the interpreter is released. A bad array
        // raises here and leaves the stream as it was.
        const SampleBlock block = CheckSamples(samples, m_detector.Settings().channels);
        dtmf::DetectorStatus status = dtmf::DetectorStatus::Ok;
        std::vector<dtmf::KeyPress> completed;
        bool finished = false;
        {
            const py::gil_scoped_release released;
            // The interpreter is released before the mutex is taken, and the mutex, declared
            // later, is freed before the interpreter is taken back. So no thread waits for the
            // interpreter while it holds the mutex. FramesPushed and Clipped rely on this: they
            // wait for the mutex with the interpreter held, and the reverse order elsewhere could
            // deadlock.
            const std::lock_guard<std::mutex> lock(m_mutex);
            // Read under the mutex, since another thread may be finishing the stream at this
            // moment, and kept in a local so that the exception is raised after both are given
            // back.
            finished = m_finished;
            if (!finished) {
                status = m_detector.Push(block.data, block.count, completed);
                m_clipped += static_cast<std::int64_t>(block.clipped);
            }
        }
        if (finished) throw py::value_error("push() after finish(): make a new Detector for a new stream");
        Check(status);
        return ToPresses(completed, m_detector.Settings());
    }

    std::vector<Press> Finish() {
        dtmf::DetectorStatus status = dtmf::DetectorStatus::Ok;
        std::vector<dtmf::KeyPress> completed;
        {
            const py::gil_scoped_release released;
            const std::lock_guard<std::mutex> lock(m_mutex);
            // Only the first call reaches the detector. A second one leaves the status Ok and the
            // list empty, and so returns no presses.
            if (!m_finished) status = m_detector.Finish(completed);
            // Set whatever the status was, so a finish that failed still closes the stream and is
            // not tried again.
            m_finished = true;
        }
        Check(status);
        return ToPresses(completed, m_detector.Settings());
    }

    const dtmf::DetectorSettings& Settings() const { return m_detector.Settings(); }

    std::int64_t FramesPushed() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_detector.FramesPushed();
    }

    // Takes the mutex because a push on another thread may be adding to the count.
    std::int64_t Clipped() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_clipped;
    }

    double MaxDelaySeconds() const {
        // The cast comes before the division so that fractions survive: 4000 frames at 8000 Hz
        // give 0.5 s, where whole numbers would give 0.
        return static_cast<double>(m_detector.MaxDelayFrames()) / m_detector.Settings().rate;
    }

private:
    // Called from the constructor's initialiser list, so a bad rate, channel count or keyword
    // throws before the detector exists.
    static dtmf::DetectorSettings SettingsFor(std::int32_t rate, std::int32_t channels,
                                              const DetectorKeywords& keywords) {
        if (channels != 1 && channels != 2) {
            throw py::value_error("channels must be 1 or 2, not " + std::to_string(channels));
        }
        // The rates dtmf2 takes, from files and raw input alike.
        CheckRange("rate", rate, std::int64_t{dtmf::kMinInputRate}, std::int64_t{dtmf::kMaxInputRate});
        dtmf::DetectorSettings settings = CheckedDetectorSettings(keywords);
        // CheckedDetectorSettings leaves the rate and the channels alone, because a file brings
        // its own; for a stream they come from the caller and are set here.
        settings.rate = rate;
        settings.channels = channels;
        return settings;
    }

    // Turns a status into the exception Python sees; call it with the mutex free. The switch has
    // no default, so a compiler that warns about unhandled enumerators will point here when a
    // status is added.
    static void Check(dtmf::DetectorStatus status) {
        switch (status) {
            case dtmf::DetectorStatus::Ok:
                return;
            case dtmf::DetectorStatus::OutOfMemory:
                // pybind11 translates this to MemoryError.
                throw std::bad_alloc();
            case dtmf::DetectorStatus::TooLarge:
                throw py::value_error("the block is too large for the detector; push it in parts");
            case dtmf::DetectorStatus::InvalidSettings:
                break;
        }
        throw py::value_error(std::string("the detector failed: ") + dtmf::DescribeStatus(status));
    }

    dtmf::KeyDetector m_detector;
    // Guards the pushes and finishes of m_detector as well as the two fields below. It also makes
    // the class neither copyable nor movable.
    std::mutex m_mutex;
    bool m_finished = false;
    // A running total over all pushes, kept here because each SampleBlock knows only its own
    // count.
    std::int64_t m_clipped = 0;
};

}  // namespace

void BindDetector(py::module_& module) {
    // The interpreter keeps a pointer to the text, so it must outlive the module.
    static const std::string constructorDoc = std::string(
                                                  "rate                -- sample rate of the input in Hz.\n"
                                                  "channels            -- 1 (mono) or 2 (stereo).\n") +
                                              kDetectorKeywordsDoc +
                                              "\n\nRaises ValueError for settings out of range.";
    static const std::string pushDoc =
        std::string(R"doc(Analyse one block and return the presses (dtmf.Press) it completed, in order.

samples -- a C-contiguous, non-empty NumPy array: 1-D (interleaved elements; a stereo block
           may end inside a frame) or 2-D (frames x channels), of dtype )doc") +
        kAcceptedSamples + R"doc(.
           Samples are read as dtmf2 reads a file of that sample format.

Raises TypeError for objects other than arrays, ValueError for other dtypes, shapes,
non-contiguous or empty arrays, NaN and for a push after finish(), MemoryError when memory ran
out.)doc";
    py::class_<Detector>(module, "Detector", R"doc(Key presses from blocks of samples.

Push blocks as they arrive; each push returns the presses that the samples so far have
completed, and finish() returns those still held at the end of the stream. Presses are timed in
seconds from the first sample pushed.

By default the detector hears each channel on its own at its own rate, joins a press's pieces
across short gaps, verifies every press against the audio it came from (the energy at the key's
two tones, their frequencies, twist, duration, steadiness), names the channels it was heard on
and reports it a bounded time (max_delay) after it ends. literal=True reports exactly what the COM
component reports when given the same blocks, Quality and threshold: every push is one block
of the component.

The interpreter's other threads run while a block is analysed. One detector may be shared by
threads; its calls then run one at a time.)doc")
        .def(py::init([](std::int32_t rate, std::int32_t channels, bool literal,
                         const std::optional<std::int32_t>& quality,
                         const std::optional<std::int32_t>& threshold, const std::optional<double>& maxGainDb,
                         const std::optional<double>& mergeGapMs, const std::optional<double>& minDurationMs,
                         const std::optional<double>& maxTwistDb,
                         const std::optional<double>& maxOffsetPercent,
                         const std::optional<double>& minToneShare, bool mixChannels) {
                 // Built on the heap because the mutex keeps a Detector from being returned by
                 // value. The arguments up to threshold may be given by position from Python, so
                 // changing their order would change what existing calls mean; those after it are
                 // by keyword only.
                 return std::make_unique<Detector>(
                     rate, channels,
                     DetectorKeywords{literal, quality, threshold, maxGainDb, mergeGapMs, minDurationMs,
                                      maxTwistDb, maxOffsetPercent, minToneShare, mixChannels});
             }),
             py::arg("rate"), py::arg("channels") = 1, py::arg("literal") = false,
             py::arg("quality") = py::none(), py::arg("threshold") = py::none(), py::kw_only(),
             py::arg("max_gain_db") = py::none(), py::arg("merge_gap_ms") = py::none(),
             py::arg("min_duration_ms") = py::none(), py::arg("max_twist_db") = py::none(),
             py::arg("max_offset_percent") = py::none(), py::arg("min_tone_share") = py::none(),
             py::arg("mix_channels") = false, constructorDoc.c_str())
        .def("push", &Detector::Push, py::arg("samples"), pushDoc.c_str())
        .def("finish", &Detector::Finish,
             "End the stream and return the presses still held. Later pushes raise ValueError; "
             "a second finish() returns [].")
        .def_property_readonly(
            "rate", [](const Detector& d) { return d.Settings().rate; }, "Sample rate in Hz.")
        .def_property_readonly(
            "channels", [](const Detector& d) { return d.Settings().channels; }, "1 or 2.")
        .def_property_readonly(
            "literal", [](const Detector& d) { return d.Settings().mode == dtmf::DetectorMode::Literal; },
            "True when the detector reports what the COM component would.")
        .def_property_readonly(
            "mix_channels", [](const Detector& d) { return d.Settings().mixChannels; },
            "True when stereo is averaged to one signal before detection.")
        .def_property_readonly(
            "quality", [](const Detector& d) { return d.Settings().quality; }, "The Quality in use.")
        .def_property_readonly(
            "threshold", [](const Detector& d) { return d.Settings().threshold; },
            "The threshold in use, dB.")
        .def_property_readonly("clipped_samples", &Detector::Clipped,
                               "Float elements pushed so far that lay beyond -1..1 and were clipped to "
                               "full scale.")
        .def_property_readonly("frames_pushed", &Detector::FramesPushed, "Frames pushed so far.")
        .def_property_readonly("max_delay", &Detector::MaxDelaySeconds,
                               "Upper bound in seconds on how long after its end a press is reported.");
}

}  // namespace dtmf_python
