/*
 * Decodes one audio source for Python and wraps the outcome in a result object that can be
 * printed, compared, pickled and turned into a dict or a data frame. The input and settings are
 * worked out with the interpreter held; opening and decoding then run without it, so that other
 * Python threads can go on. Meanwhile a listener takes the interpreter back now and then to run
 * signal handlers, and an exception from one stops the decoding. Failures are kept until the
 * interpreter is back and raised then, with what was decoded so far where there is any.
 */
#include "decode_binding.h"

#include <pybind11/stl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_input.h"
#include "capture_binding.h"
#include "decode_input.h"
#include "decoding/decoder.h"
#include "detector_settings.h"
#include "errors.h"
#include "presses.h"

namespace py = pybind11;

namespace dtmf_python {
namespace {

// The path holds the raw bytes of the system's spelling, which need not be UTF-8, so PathText must
// turn it into Python text. An empty error means that the source was read to its end; DecodeFile
// and ResultRepr both test it that way.
struct DecodeResult {
    std::string path;
    std::string keys;
    std::vector<Press> presses;
    double seconds = 0.0;
    std::string error;  // why the file could not be read to its end
};

dtmf2::DecodeSettings SettingsFor(const DetectorKeywords& keywords, const std::optional<std::int64_t>& block,
                                  const std::optional<std::int32_t>& channel) {
    dtmf2::DecodeSettings settings;
    settings.detector = CheckedDetectorSettings(keywords);
    if (block && (*block < 1 || *block > dtmf2::kMaxBlockElements)) {
        throw py::value_error("block must be from 1 to " + std::to_string(dtmf2::kMaxBlockElements) +
                              " elements, not " + std::to_string(*block));
    }
    // None becomes 0, which cannot be mistaken for a request because the check above refuses a
    // block of 0. The default length in seconds is set in either case.
    settings.blockElements = block.value_or(0);
    settings.defaultBlockSeconds = dtmf2::kDefaultFileBlockSeconds;
    // Here too 0 stands for no choice. DecodeFile refuses a channel below 1 before it calls this,
    // so a caller's own 0 never gets this far.
    settings.pickedChannel = channel.value_or(0);
    return settings;
}

// A signal's Python exception (KeyboardInterrupt for Ctrl-C) taken while the decoding runs
// without the interpreter, to be raised once it is back; touched only with the GIL held.
class PendingSignal {
public:
    PendingSignal() = default;
    // The object owns three references, and a copy would release the same ones a second time.
    PendingSignal(const PendingSignal&) = delete;
    PendingSignal& operator=(const PendingSignal&) = delete;
    // Needs the interpreter, which DecodeFile ensures by declaring the object outside the scope
    // that releases it. The pointers are null when no handler raised and after Raise, and then
    // nothing is released.
    ~PendingSignal() {
        Py_XDECREF(m_type);
        Py_XDECREF(m_value);
        Py_XDECREF(m_trace);
    }

    // Runs the interpreter's signal handlers; true when one raised, whose exception is kept.
    bool Check() {
        // CPython runs signal handlers on the main thread only; on any other thread this call
        // returns 0, so a decoding there is not stopped by Ctrl-C.
        if (PyErr_CheckSignals() == 0) return false;
        // Fetching clears the interpreter's error indicator, so the exception lives only here
        // while the decoding winds down. It overwrites the pointers without releasing them, so
        // Check must not be called again once it has returned true.
        PyErr_Fetch(&m_type, &m_value, &m_trace);
        return true;
    }

    bool Raised() const { return m_type != nullptr; }

    // Raises the kept exception with `partial` (what was decoded before it) as its attribute.
    [[noreturn]] void Raise(const py::object& partial) {
        // A fetched exception may still be a type with a bare argument or no value; normalising
        // makes the value an instance, which can take an attribute.
        PyErr_NormalizeException(&m_type, &m_value, &m_trace);
        if (m_value != nullptr) PyObject_SetAttrString(m_value, "partial", partial.ptr());
        PyErr_Restore(m_type, m_value, m_trace);
        // PyErr_Restore took over the three references, so they are forgotten here; otherwise the
        // destructor would release them again. The throw then picks up the restored error.
        m_type = m_value = m_trace = nullptr;
        throw py::error_already_set();
    }

private:
    PyObject* m_type = nullptr;
    PyObject* m_value = nullptr;
    PyObject* m_trace = nullptr;
};

// How often a decoding takes the interpreter back to run its signal handlers.
constexpr auto kSignalCheckInterval = std::chrono::milliseconds(200);

// Between blocks, at most every kSignalCheckInterval: stops the decoding when a handler raised.
dtmf2::KeyListener SignalListener(PendingSignal& pending) {
    dtmf2::KeyListener listener;
    // The time is shared so that copies of the callback all count from the same last check. It
    // starts at the present, so the first check comes no sooner than one interval into the work.
    auto last = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    listener.heard = [&pending, last] {
        const auto now = std::chrono::steady_clock::now();
        // If blocks end 150, 230 and 400 ms after the start, only the one at 230 runs the
        // handlers: 150 is short of 200, and 400 is just 170 after the last check. This also
        // spares most short blocks the cost of taking the interpreter.
        if (now - *last < kSignalCheckInterval) return true;
        *last = now;
        // DecodeFile has released the interpreter by the time this runs, and Check calls into
        // Python, so it must be taken back for the rest of the callback.
        const py::gil_scoped_acquire held;
        return !pending.Check();
    };
    return listener;
}

py::object DecodeFile(const py::object& source, const DetectorKeywords& keywords,
                      const std::optional<std::int64_t>& block, const std::optional<std::int32_t>& channel) {
    // Declared ahead of the scope that releases the interpreter, so the buffer it holds outlives
    // the audio source and is let go with the interpreter held again.
    const Input input = InputOf(source);
    // A packet capture gives its streams, as dtmf2 decode prints them.
    if (IsCapture(input))
        return DecodeCaptureInput(input, CheckedDetectorSettings(keywords), py::none(), py::none());
    // A 0 must be refused here, because further down it means all channels and would quietly
    // decode something other than what was asked for.
    if (channel && *channel < 1)
        throw py::value_error("channel counts from 1, not " + std::to_string(*channel));
    if (channel && keywords.mixChannels)
        throw py::value_error(
            "mix_channels and channel exclude each other (channel decodes one channel alone)");
    const dtmf2::DecodeSettings settings = SettingsFor(keywords, block, channel);

    DecodeResult result;
    result.path = input.name;
    std::string openFailure;
    // The listener keeps a reference to this object, so it must be declared first and outlive the
    // decoding.
    PendingSignal pending;
    const dtmf2::KeyListener listener = SignalListener(pending);
    {
        // From here to the end of the block no Python object may be touched. An InputError is
        // therefore kept as text, and any other exception takes the interpreter back as it leaves
        // the scope.
        const py::gil_scoped_release released;
        try {
            const auto source = OpenInput(input, channel.value_or(0));
            const dtmf2::DecodeResult decoded = dtmf2::Decode(*source, settings, listener, nullptr);
            result.keys = decoded.keys;
            result.seconds = decoded.seconds;
            result.error = decoded.error;
            result.presses.reserve(decoded.events.size());
            // The result is filled only after Decode has returned, so an InputError thrown on the
            // way leaves it without keys or presses.
            for (const dtmf2::KeyEvent& event : decoded.events) result.presses.push_back(PressOf(event));
        } catch (const dtmf2::InputError& error) {
            openFailure = error.what();
        }
    }
    // The signal comes before both file errors: a decoding stopped by Ctrl-C must end in
    // KeyboardInterrupt, even if a read error was noted as well.
    if (pending.Raised()) pending.Raise(py::cast(result));
    // Nothing was decoded in this case, so `partial` is None. The last argument is false for
    // contents in memory, whose name may belong to no file on disk.
    if (!openFailure.empty()) ThrowFileError(result.path, openFailure, py::none(), !input.inMemory);
    // As dtmf2 prints the keys found before a read error, the exception carries them.
    if (!result.error.empty()) ThrowFileError(result.path, result.error, py::cast(result), !input.inMemory);
    return py::cast(result);
}

py::object PathText(const DecodeResult& result) {
    // Converting the string directly would raise for a name that is not UTF-8. With
    // surrogateescape a stray byte FF becomes the code point U+DCFF instead, which os.fsencode
    // turns back into the same byte where the file system encoding is UTF-8.
    return py::bytes(result.path).attr("decode")("utf-8", "surrogateescape");
}

constexpr std::size_t kReprPresses = 4;

// Shows at most kReprPresses presses so that a long file stays readable. Four presses are listed
// in full; six give the first four and then ", ... (6 presses)".
std::string ResultRepr(const DecodeResult& result) {
    std::string presses;
    for (std::size_t i = 0; i < result.presses.size() && i < kReprPresses; ++i) {
        presses += (i ? ", " : "") + py::repr(py::cast(result.presses[i])).cast<std::string>();
    }
    if (result.presses.size() > kReprPresses) {
        presses += ", ... (" + std::to_string(result.presses.size()) + " presses)";
    }
    std::string repr = "DecodeResult(path=" + py::repr(PathText(result)).cast<std::string>() +
                       ", keys=" + py::repr(py::str(result.keys)).cast<std::string>() +
                       ", seconds=" + py::repr(py::float_(result.seconds)).cast<std::string>();
    if (!result.error.empty()) repr += ", error=" + py::repr(py::str(result.error)).cast<std::string>();
    return repr + ", presses=[" + presses + "])";
}

py::dict ResultDict(const DecodeResult& result) {
    py::list presses;
    for (const Press& press : result.presses) presses.append(PressDict(press));
    py::dict fields;
    fields["path"] = PathText(result);
    fields["keys"] = result.keys;
    fields["seconds"] = result.seconds;
    fields["error"] = result.error;
    fields["presses"] = presses;
    return fields;
}

py::object ResultFrame(const DecodeResult& result) {
    py::module_ pandas;
    try {
        // Imported on call, so the module loads without pandas. Only ImportError and its
        // subclasses get the friendlier message; an installed pandas that fails in another way
        // raises its own exception.
        pandas = py::module_::import("pandas");
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_ImportError)) throw;
        throw py::import_error("DecodeResult.to_pandas needs pandas (Debian: python3-pandas)");
    }
    // These must be keys that PressDict fills, since each is looked up by name for every press
    // below.
    const char* const names[] = {"key",        "start",   "end",     "row_level_db", "column_level_db",
                                 "confidence", "channel", "channels"};
    py::dict columns;
    py::list files;
    for (std::size_t i = 0; i < result.presses.size(); ++i) files.append(PathText(result));
    columns["file"] = files;
    // Every column exists before the first press is added, so a result without presses still gives
    // a frame with all its columns and no rows. The file column goes in first and so stays first.
    for (const char* name : names) columns[name] = py::list();
    for (const Press& press : result.presses) {
        const py::dict fields = PressDict(press);
        // The cast borrows the list that the dict holds, so the append changes the column itself
        // and not a copy.
        for (const char* name : names) columns[name].cast<py::list>().append(fields[name]);
    }
    return pandas.attr("DataFrame")(columns);
}

// The path is pickled as bytes because it may not be valid UTF-8. ResultFromState reads the fields
// back by position, so the order here, the indexes there and kResultStateSize must change
// together.
py::tuple ResultState(const DecodeResult& result) {
    return py::make_tuple(py::bytes(result.path), result.keys, result.presses, result.seconds, result.error);
}

constexpr std::size_t kResultStateSize = 5;

DecodeResult ResultFromState(const py::tuple& state) {
    // Checked before any index is used, so a tuple of another length gives a clear ValueError.
    if (state.size() != kResultStateSize) throw py::value_error("DecodeResult: bad pickled state");
    DecodeResult result;
    result.path = state[0].cast<std::string>();
    result.keys = state[1].cast<std::string>();
    result.presses = state[2].cast<std::vector<Press>>();
    result.seconds = state[3].cast<double>();
    result.error = state[4].cast<std::string>();
    return result;
}

}  // namespace

void BindDecode(py::module_& module) {
    // The class must be registered before the first decode, because DecodeFile hands its result
    // over with py::cast.
    py::class_<DecodeResult>(module, "DecodeResult", "The presses decoded from one file.")
        .def(py::init([](const py::object& path, const std::string& keys, const std::vector<Press>& presses,
                         double seconds, const std::string& error) {
                 DecodeResult result;
                 result.path = FileSystemName(path);
                 result.keys = keys;
                 result.presses = presses;
                 result.seconds = seconds;
                 result.error = error;
                 return result;
             }),
             py::arg("path"), py::kw_only(), py::arg("keys") = "", py::arg("presses") = std::vector<Press>{},
             py::arg("seconds") = 0.0, py::arg("error") = "",
             "A result made by hand, e.g. for a file that could not be decoded at all (error set).")
        .def_property_readonly("path", &PathText,
                               "The file that was decoded (surrogate escapes for bytes of its name that "
                               "are not UTF-8); '<bytes>' or the file object's name for contents.")
        .def_readonly("keys", &DecodeResult::keys, "Every key in the order pressed, as one string.")
        .def_readonly("presses", &DecodeResult::presses, "The presses (dtmf.Press), in order.")
        .def_readonly("seconds", &DecodeResult::seconds, "Length of the file in seconds (of what was read).")
        .def_readonly("error", &DecodeResult::error,
                      "Why the file could not be read to its end ('' when it was): set only on the "
                      "result an OSError carries as its attribute `partial`.")
        .def("__repr__", &ResultRepr)
        .def("__eq__",
             [](const DecodeResult& a, const DecodeResult& b) {
                 // The presses are compared as Python lists, so two presses are equal exactly when
                 // dtmf.Press says so.
                 return a.path == b.path && a.keys == b.keys && a.seconds == b.seconds &&
                        a.error == b.error && py::cast(a.presses).equal(py::cast(b.presses));
             })
        .def("_asdict", &ResultDict,
             "path, keys, seconds, error and presses (each as its _asdict()) by name.")
        .def("to_dict", &ResultDict, "The same as _asdict().")
        .def("to_pandas", &ResultFrame,
             "A pandas.DataFrame of the presses, one row each: file, key, start, end, row_level_db, "
             "column_level_db, confidence, channel, channels. Needs pandas (Debian: python3-pandas), "
             "which the module itself does not; ImportError without it.")
        .def(py::pickle(&ResultState, &ResultFromState));

    // The interpreter keeps a pointer to the text, so it must outlive the module.
    static const std::string doc = std::string(
                                       R"doc(Decode the keys of an audio file in any format libsndfile reads.

Gives exactly the presses `dtmf2 decode FILE` prints for the same options: the same reading,
the same blocks, the same detector and the same press times. The interpreter's other threads
run meanwhile, and Ctrl-C (or another signal whose handler raises) stops it within a second
or so: its KeyboardInterrupt carries the DecodeResult of what was decoded before as its
attribute `partial`.

path                -- str, bytes or os.PathLike naming the file; or the file's contents:
                       bytes holding a NUL byte (as every audio file's header does),
                       bytearray, memoryview, or a binary file object (read to its end
                       first). A path holding a NUL raises ValueError, as open() does.
block               -- elements per push (--block); default: 10 s of the file.
channel             -- decode only this channel, counted from 1 (--channel); by default
                       stereo is decoded as is and more channels are mixed to mono. Its presses
                       name it counted from 0, as every Press does: channel=2 gives channel 1.
)doc") + kDetectorKeywordsDoc + R"doc(

Raises ValueError for settings out of range and OSError (with the file name) for a file that
cannot be opened or read. When reading fails part-way the OSError's attribute `partial` holds
the DecodeResult of what was read before (the keys dtmf2 prints in that case); otherwise it
is None.)doc";
    module.def(
        "decode",
        [](const py::object& path, bool literal, const std::optional<std::int32_t>& quality,
           const std::optional<std::int32_t>& threshold, const std::optional<std::int64_t>& block,
           const std::optional<std::int32_t>& channel, const std::optional<double>& maxGainDb,
           const std::optional<double>& mergeGapMs, const std::optional<double>& minDurationMs,
           const std::optional<double>& maxTwistDb, const std::optional<double>& maxOffsetPercent,
           const std::optional<double>& minToneShare, bool mixChannels) {
            // The braces fill DetectorKeywords by position. Several neighbours share a type, so
            // two swapped values would still compile and silently tune the wrong stage; the
            // py::arg list must follow the lambda's parameters for the same reason.
            return DecodeFile(
                path,
                DetectorKeywords{literal, quality, threshold, maxGainDb, mergeGapMs, minDurationMs,
                                 maxTwistDb, maxOffsetPercent, minToneShare, mixChannels},
                block, channel);
        },
        py::arg("path"), py::kw_only(), py::arg("literal") = false, py::arg("quality") = py::none(),
        py::arg("threshold") = py::none(), py::arg("block") = py::none(), py::arg("channel") = py::none(),
        py::arg("max_gain_db") = py::none(), py::arg("merge_gap_ms") = py::none(),
        py::arg("min_duration_ms") = py::none(), py::arg("max_twist_db") = py::none(),
        py::arg("max_offset_percent") = py::none(), py::arg("min_tone_share") = py::none(),
        py::arg("mix_channels") = false, doc.c_str());
}

}  // namespace dtmf_python
