#include "decode_binding.h"

#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio_input.h"
#include "decoder.h"
#include "dtmf/recognizer_settings.h"
#include "errors.h"
#include "options.h"
#include "presses.h"

namespace py = pybind11;

namespace dtmf_python {
namespace {

// The ranges within which the recogniser takes Quality and threshold as given; dtmf2 clamps
// values outside them with a note, the module refuses them.
constexpr std::int32_t kMinQuality = 1;
constexpr std::int32_t kMaxQuality = 4;

struct DecodeResult {
    std::string path;
    std::string keys;
    std::vector<Press> presses;
    double seconds = 0.0;
    std::string error;  // why the file could not be read to its end
};

// The file name as the system spells it, whatever form of path Python was given.
std::string FileSystemPath(const py::object& path) {
    const py::object encoded = py::module_::import("os").attr("fsencode")(path);
    return encoded.cast<std::string>();
}

std::int32_t CheckedSetting(const char* name, const std::optional<std::int32_t>& value, std::int32_t fallback,
                            std::int32_t low, std::int32_t high) {
    if (!value) return fallback;
    if (*value < low || *value > high) {
        throw py::value_error(std::string(name) + " must be from " + std::to_string(low) + " to " +
                              std::to_string(high) + ", not " + std::to_string(*value));
    }
    return *value;
}

dtmf2::DecodeSettings SettingsFor(const std::optional<std::int32_t>& quality,
                                  const std::optional<std::int32_t>& threshold,
                                  const std::optional<std::int64_t>& block) {
    dtmf2::DecodeSettings settings;
    // What dtmf2 decode gives: the verified detector, at its own Quality and threshold unless
    // they are given.
    settings.detector.quality = quality ? CheckedSetting("quality", quality, 0, kMinQuality, kMaxQuality) : 0;
    settings.detector.threshold =
        threshold ? CheckedSetting("threshold", threshold, 0, dtmf::kMinThreshold, dtmf::kMaxThreshold) : 0;
    if (block && (*block < 1 || *block > dtmf2::kMaxBlockElements)) {
        throw py::value_error("block must be from 1 to " + std::to_string(dtmf2::kMaxBlockElements) +
                              " elements, not " + std::to_string(*block));
    }
    settings.blockElements = block.value_or(0);
    settings.defaultBlockSeconds = dtmf2::kDefaultFileBlockSeconds;
    return settings;
}

DecodeResult DecodeFile(const py::object& pathObject, const std::optional<std::int32_t>& quality,
                        const std::optional<std::int32_t>& threshold,
                        const std::optional<std::int64_t>& block,
                        const std::optional<std::int32_t>& channel) {
    const std::string path = FileSystemPath(pathObject);
    const dtmf2::DecodeSettings settings = SettingsFor(quality, threshold, block);
    if (channel && *channel < 1)
        throw py::value_error("channel counts from 1, not " + std::to_string(*channel));

    DecodeResult result;
    result.path = path;
    std::string openFailure;
    {
        const py::gil_scoped_release released;
        try {
            const auto source = dtmf2::OpenAudioFile(path, channel.value_or(0));
            const dtmf2::DecodeResult decoded = dtmf2::Decode(*source, settings, {}, nullptr);
            result.keys = decoded.keys;
            result.seconds = decoded.seconds;
            result.error = decoded.error;
            result.presses.reserve(decoded.events.size());
            for (const dtmf2::KeyEvent& event : decoded.events) {
                Press press;
                press.key = event.key;
                press.start = event.start;
                press.end = event.end;
                result.presses.push_back(press);
            }
        } catch (const dtmf2::InputError& error) {
            openFailure = error.what();
        }
    }
    if (!openFailure.empty()) ThrowFileError(path, openFailure, py::none());
    // As dtmf2 prints the keys found before a read error, the exception carries them.
    if (!result.error.empty()) ThrowFileError(path, result.error, py::cast(result));
    return result;
}

}  // namespace

void BindDecode(py::module_& module) {
    py::class_<DecodeResult>(module, "DecodeResult", "The presses decoded from one file.")
        .def_property_readonly(
            "path",
            [](const DecodeResult& result) {
                return py::bytes(result.path).attr("decode")("utf-8", "surrogateescape");
            },
            "The file that was decoded.")
        .def_readonly("keys", &DecodeResult::keys, "Every key in the order pressed, as one string.")
        .def_readonly("presses", &DecodeResult::presses, "The presses (dtmf.Press), in order.")
        .def_readonly("seconds", &DecodeResult::seconds, "Length of the file in seconds (of what was read).")
        .def_readonly("error", &DecodeResult::error,
                      "Why the file could not be read to its end ('' when it was): set only on the "
                      "result an OSError carries as its attribute `partial`.")
        .def("__repr__", [](const DecodeResult& result) {
            return "DecodeResult(keys='" + result.keys +
                   "', presses=" + std::to_string(result.presses.size()) +
                   ", seconds=" + std::to_string(result.seconds) + ")";
        });

    module.def("decode", &DecodeFile, py::arg("path"), py::kw_only(), py::arg("quality") = py::none(),
               py::arg("threshold") = py::none(), py::arg("block") = py::none(),
               py::arg("channel") = py::none(),
               R"doc(Decode the keys of an audio file in any format libsndfile reads.

Gives exactly the presses `dtmf2 decode FILE` prints for the same options: the same reading,
the same blocks and the same press times. The interpreter's other threads run meanwhile.

path       -- str, bytes or os.PathLike.
quality    -- 1..4 (default 2): windows overlap more at higher values (--quality).
threshold  -- 1..90 dB (default 18): how far a tone must stand out (--threshold).
block      -- elements per push (default: 10 s of the file) (--block).
channel    -- decode only this channel, counted from 1 (--channel); by default stereo is
              decoded as is and more channels are mixed to mono.

Raises ValueError for settings out of range and OSError (with the file name) for a file that
cannot be opened or read. When reading fails part-way the OSError's attribute `partial` holds
the DecodeResult of what was read before (the keys dtmf2 prints in that case); otherwise it
is None.)doc");
}

}  // namespace dtmf_python
