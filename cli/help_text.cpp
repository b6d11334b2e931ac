/*
 * Builds the help and version texts as strings and leaves the printing to the caller. The texts
 * are raw string pieces that HelpText joins by topic, the option lists being shared between the
 * overview and each command's own help. Numbers stand in the pieces as names between @ signs; Fill
 * swaps each for its value from a table that HelpValues computes out of constants, default
 * settings and freshly built detector objects. A change to such a default therefore shows up in
 * the help without an edit here, while figures typed straight into a piece change only by hand.
 */
#include "help_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "audio/audio_input.h"
#include "decoding/decoder.h"
#include "dtmf/analysis_format.h"
#include "dtmf/detector_limits.h"
#include "dtmf/key_detector.h"
#include "dtmf/recognizer.h"
#include "dtmf/recognizer_settings.h"
#include "dtmf/redactor.h"
#include "files_in_order.h"
#include "options.h"
#include "decoding/tone_synth.h"

#ifndef DTMF2_VERSION
#define DTMF2_VERSION "unknown"
#endif

namespace dtmf2 {
namespace {

// The text begins on the same line as the opening bracket, so the output has no blank first line.
// It ends with the heading for the decode options and a newline, because HelpText puts
// kDecodeOptions straight after it. The general -h and -V are listed here, since the shared option
// pieces carry no -h of their own. Being a raw string, it is printed as typed, line breaks and
// indents included; the only thing that would end it early is a closing bracket directly followed
// by a double quote.
constexpr const char* kOverview = R"(Usage: dtmf2 COMMAND [OPTIONS] ...

Decodes DTMF (touch-tone) keys in recordings or live audio, cuts them out of recordings and
streams, and generates test tones.

Commands:
  decode [OPTIONS] FILE...     print the keys held in audio files, or in raw audio from - (standard input)
  generate KEYS -o FILE        write the keys as tones to an audio file
  redact FILE... -o OUT        copy recordings with every key press cut out (or --suffix S, --in-place;
                               - -o - filters a live raw stream)
  help [COMMAND]               show this text or a command's options

Options:
  -h, --help                   show help (after a command: that command's help)
  -V, --version                show the version

Options of decode (more in dtmf2 help decode):
)";

// Starts with a line break on purpose: kDecodeOptions already ends its last line, so this one
// becomes the blank line that sets the next section apart. kOverviewRedact and kOverviewEnd begin
// the same way.
constexpr const char* kOverviewGenerate = R"(
Options of generate (more in dtmf2 help generate):
)";

// Closes the overview after the last option list. The exit codes come from the same constants the
// commands return, so they cannot disagree with them. @SIGNALS@ stands for a passage of several
// lines with its own line breaks, which is why it comes last on its line: Fill does not wrap text
// again, and anything typed after it would continue the passage's last line.
constexpr const char* kOverviewEnd = R"(
Exit status: @EXIT_SUCCESS@ success, @EXIT_FILE_FAILED@ an input or output file failed (other files are still processed;
a full disk or a reader gone from a pipe on standard output is such a failure, and ends the work),
@EXIT_USAGE@ a bad command line. @SIGNALS@
)";

// First part of the decode help, up to and including the heading "Options:", with kDecodeOptions
// following directly. The rate limits, the success status and the delay of a verified key are
// filled in. The window of 20 ms, the step of 5 ms and the floor of 8000 Hz are typed in, so
// whoever changes those in the detector has to change this paragraph as well. The wording on
// --literal here and the "Block size" section in kDecodeEnd describe the same mode and should be
// kept in step.
constexpr const char* kDecodeStart = R"(Usage: dtmf2 decode [OPTIONS] FILE...
       dtmf2 decode [OPTIONS] -r FOLDER...
       dtmf2 decode [OPTIONS] --files-from LIST
       dtmf2 decode [OPTIONS] --rate HZ [--channels N] -

Prints the keys (0-9 * # A-D) found in each input.

By default each channel is heard on its own at its own rate (brought down by a whole factor to
8000 Hz or more): the eight key tones are measured in windows of 20 ms every 5 ms, runs of one key
are joined across short gaps (a codec's lost frame, a level dip), and each press is checked in the
audio before it is printed: its two tones must start and stop at once, hold their share of the
telephone band close to their nominal frequencies, with little twist, steadily and for long
enough. The keys never depend on the blocks they come in. --literal prints what the component
itself reports instead.

Inputs:
  FILE                 any file libsndfile reads (WAV, FLAC, Ogg/Vorbis, AIFF, ...), read once (a pipe or
                       FIFO will do), sample rate @MIN_FILE_RATE@ to @MAX_FILE_RATE@ Hz, 8- to 32-bit integer or float
                       samples, converted to 16 bits with clipping.
                       Mono and stereo are given to the recogniser as they are (stereo interleaved):
                       by default each channel of stereo is heard on its own and every key names the
                       channel it was heard on (--mix averages the two first); files with more than
                       two channels are mixed to mono, unless --channel picks one.
  FOLDER               with -r: every file below it, in the byte order of the paths (as
                       LC_ALL=C sort puts them); links to files are followed, links to folders
                       are not, FIFOs, sockets and devices are left out. Files are told by their
                       contents, not their names: one libsndfile knows as no audio format at all
                       (notes, lists, pictures) is passed over with a note on standard error and
                       no row or entry; one that is audio but cannot be read fails as a named file
                       does. Without -r a folder is an input that failed.
  -                    raw samples from standard input, signed 16-bit little-endian (pushed exactly
                       as read) unless --encoding and --endian say otherwise, at --rate with
                       --channels; may not be combined with files. The encodings are sox's: what
                       sox -t raw -e signed -b 24 -B writes is --encoding s24 --endian big, and
                       arecord -f MU_LAW's is --encoding ulaw. Input that ends without any key gets
                       a note on standard error naming the format it was read as (the status
                       stays @EXIT_SUCCESS@): a wrong rate or encoding decodes to nothing. Keys are
                       printed as soon as they are verified, about @VERIFIED_DELAY_S@ s after they end
                       (--literal: the moment the recogniser reports them), e.g.
                         arecord -f S16_LE -r 8000 | dtmf2 decode --rate 8000 -
                       Ctrl-C ends the input: a key still held is reported and the output completed.

Options:
)";

// Shown in two places, the overview and the decode help, so an entry has to make sense in both.
// Its references to "Output", "Inputs", "Captures" and "Block size" lead to sections that only the
// decode help has; the overview's heading points the reader there. No -h entry stands here, or the
// overview would list it again under decode. A marker is rarely as long as its value, so the width
// of a line in the source is not its width on the screen: a limit of two digits takes far less
// room than @MAX_GAIN_LIMIT@.
constexpr const char* kDecodeOptions =
    R"(  --literal            the component's own reports for the chosen blocks, Quality and threshold
  --quality N          --literal: analysis step @WINDOW@ / 2^N samples at @ANALYSIS_RATE@ Hz (@QUALITY_RANGE@; default --literal @LITERAL_QUALITY@)
  --threshold DB       --literal: how far the two tones must stand out (@THRESHOLD_RANGE@; default --literal @LITERAL_THRESHOLD@)
                       Values outside the range are clamped by the recogniser, and the tool says so;
                       without --literal the tool says they are not used.
  --block N            elements per push, as a client passes them (stereo: two per frame, so an odd
                       N is cut to whole frames, with a note); at most @MAX_BLOCK@ (@MAX_BLOCK_MB@ MB);
                       default: @FILE_BLOCK_S@ s for files, @VERIFIED_LIVE_BLOCK_MS@ ms for live input (--literal: @LIVE_BLOCK_MS@ ms; see
                       "Block size"). Without --literal the keys do not depend on it.
  --format F           text (default), json or csv
  --events             text format: one line "KEY START END" per key before the key string, for
                       stereo followed by the channels, e.g. "5 1.230 1.310 ch2" (see "Output")
  -r, --recursive      decode the files below each FOLDER given (see "Inputs")
  --files-from LIST    also decode the files named in LIST (- for standard input), one per line
                       (blank lines left out), after those given
  -0, --null           the names in LIST each end in a NUL byte, not a newline (find -print0)
  --channel N          decode channel N (1-based) alone, as mono
  --mix                stereo: average the two channels to one signal before detection, so that
                       every key is on channel 1 (not with --literal or --channel)
  --rate HZ            sample rate of raw input (@MIN_FILE_RATE@ to @MAX_FILE_RATE@; default @RAW_RATE@)
  --channels N         channels of raw input, 1 or 2 (default @RAW_CHANNELS@)
  --encoding E         samples of raw input: s16 (default), s24, s32 (signed 16, 24, 32 bits; the
                       top 16 bits kept, rounded), u8 (unsigned 8 bits, 128 the middle), f32
                       (32-bit float, -1..1 full scale, beyond it clipped), alaw, ulaw (G.711
                       A-law, mu-law), all as files of that encoding are read
  --endian E           byte order of raw samples wider than 8 bits: little (default) or big
  -j, --jobs N         decode N files at once, each with its own recogniser (default: all cores);
                       fewer files than N share the N cores: a long file that seeks exactly (PCM
                       or float samples in WAV, AIFF, AU, CAF, W64, raw or FLAC) is cut into
                       pieces decoded side by side (two hours about 5x as fast with 8 cores);
                       other inputs, standard input among them, are decoded by one detector
                       each; the keys are the same whatever N is
  Checks (not with --literal):
  --max-gain DB        hear tones down to this much below -30 dBFS (0..@MAX_GAIN_LIMIT@; default @MAX_GAIN@)
  --merge-gap MS       join pieces of one key with gaps up to this long (0..@MERGE_GAP_LIMIT@; default @MERGE_GAP@)
  --min-duration MS    drop shorter presses (0..@MIN_DURATION_LIMIT@; default @MIN_DURATION@)
  --max-twist DB       drop presses whose two tones differ more in level (0..@MAX_TWIST_LIMIT@; default @MAX_TWIST@)
  --max-offset PCT     drop presses whose tones lie farther from nominal (0..@MAX_OFFSET_LIMIT@; default @MAX_OFFSET@)
  --min-share X        drop presses with less of their band energy at the two tones (0..@MIN_SHARE_LIMIT@;
                       default @MIN_SHARE@; a steady press of 60 ms to 0.5 s may hold a third more elsewhere)
  Packet captures (see "Captures"):
  --rtp-port P         UDP to or from port P, or a port of FIRST-LAST, is RTP from its first packet
                       (repeatable)
  --rtp-payload PT=NAME/RATE
                       what payload type PT carries where no SDP in the capture names it, e.g.
                       101=telephone-event/8000, 96=opus/48000/2 (repeatable)
)";

// Begins with the -h entry, without a blank line before it, so that it becomes the last item of
// the list in kDecodeOptions. The double backslash and \xHH under "Output" reach the reader
// exactly as typed, because a raw string knows no escapes; in an ordinary literal they would have
// to be doubled. The counts under "Block size" are results of measurements, not values taken from
// the code: a change to the recogniser calls for new measurements. The live block length appears
// in ms and in s, both from one constant.
constexpr const char* kDecodeEnd = R"(  -h, --help           show this text

Output (files always in the order given; names are shown in text when there are several, and
always with -r or --files-from):
  text     the key string per input, prefixed "FILE: " with several inputs; with --events one
           "KEY START END" line per key first, for stereo "KEY START END CHANNELS". Live input
           and a single file print their keys as they are found (without --events one by one,
           and the newline at the end).
  csv      header file,record,key,start,end,channel,channels,row_level_db,column_level_db,
           confidence,seconds,status,error, the columns python3 -m dtmf.batch writes: a "press"
           row per key (its key, times, channels and measures), then a "file" row per input (its
           seconds, status ok or error, the error), also for an input without keys or that
           failed (live input, a single file: row by row)
  json     one document per run: {"files": [{"file", "status", "seconds", "keys", "events":
           [{"key", "start", "end", "channel", "channels", "row_level_db", "column_level_db",
           "confidence"}]} or {"file", "status", "error"}, ...]}; an input that failed part-way
           has its keys up to there, status "error" and an "error"
  Measures (0 with --literal): row_level_db and column_level_db, the levels of the low and the
  high tone in dB relative to 16-bit full scale, to 0.1 dB; confidence, the share of the
  press's telephone-band energy at the two tones (0 to 1).
  Names in csv and json are valid UTF-8 whatever bytes they hold: a backslash is written \\
  and each byte that is not part of a UTF-8 character \xHH, as python3 -m dtmf.batch writes
  them (dtmf.batch.unescape_name gives the name back); messages alike. Text shows names as
  they are.
  Channels are counted from 1, as --channel counts them. Each key has the channel it was
  loudest on and every channel it was heard on (a key sent to both channels of stereo, or a
  line's echo, is one key): csv's "channel" and "channels" (ascending, joined by "+": 2 and
  1+2), json's "channel" and "channels" ([1, 2]), and at the end of a text --events line "ch"
  and the loudest channel, then "+" and each other one ("ch2", "ch2+1"). Text shows them only
  where stereo is heard channel by channel (not for mono, --channel, --mix or --literal);
  csv and json always have them: 1 for mono, --mix and --literal, N with --channel N.
  Times are seconds in the input, to the millisecond. By default they are where the two tones
  rise above and fall below half their level, within about 1 ms on generated tones. With
  --literal they come from the windows: the recogniser decides per window of @WINDOW@ samples at
  @ANALYSIS_RATE@ Hz (@WINDOW_MS@ ms), stepping @WINDOW@ / 2^quality samples, and a window decides a key once the tone
  fills about three quarters of it. So a press starts within one step before the point a quarter
  window into its first deciding window, and ends within one step after the point a quarter
  window before the end of its last; the times given are the middles of those steps, good to
  about half a step (@HALF_STEP_Q1_MS@ ms at quality 1, @HALF_STEP_Q4_MS@ ms at quality 4).

Captures: an input whose first bytes are those of a pcap or pcapng file is read as a packet
  capture (link layers Ethernet, Linux cooked, raw IP and loopback; IPv4 and IPv6; UDP; IP
  fragments are counted, not reassembled). Its RTP streams are those an SDP body of a SIP
  message in the capture announces, those on --rtp-port, and flows whose packets read as RTP
  two in a row; a stream is its addresses, ports and SSRC. Each stream's audio (G.711, G.722,
  GSM, G.729, Opus, AMR-NB) is put in sequence order (32 packets are held), lost packets and
  gaps in its timestamps are silence, and its keys are found as in a recording; its
  telephone-event presses are read beside them, and the two compared: "event without tones",
  "tones without event" (where the stream carries or was offered events), "different digit"
  and "start apart" (more than 40 ms). Times are seconds from the capture's first packet along
  each stream's RTP clock. Text: a line per stream with its keys, its events and
  disagreements after it (--events: a line per press and event). csv: decode's columns, then
  stream,source,destination,ssrc,codec,found_by,packets,lost,duplicates,late,silence,volume,
  ended,end_packets,disagreement,tone_key,event_key,note, with "press", "event",
  "disagreement", "stream" and "file" rows. json: each file's "streams", with their "events"
  (the presses in the audio), "telephone_events" and "disagreements". Recordings and
  captures are decoded in separate runs.

Block size (--literal): the recogniser converts every block on its own and does not debounce, so
  short blocks lose keys and every block boundary inside a tone may split a press, most of all at
  low rates. Measured on clean keys (100 ms tones, pauses of 100 to 147 ms), mono and stereo, at
  every offered rate (6000 to 96000 Hz): 20 ms blocks miss keys at 6000 to 12000 Hz (186 of 384 at
  8000 Hz); from 60 ms on every key is found at every rate. Split presses occur only at 6000 to
  12000 Hz and fall with the number of block boundaries: at 8000 Hz, of 384 presses, 97 split
  with 40 ms blocks, 61 with 60 ms, 25 with 100 ms, 12 with 200 ms and 2 with 1 s; at 6000 Hz,
  of 1536 presses in recordings of about 30 s, 181 with 100 ms, 20 with 1 s and 1 with 10 s.
  Hence the defaults:
    files      @FILE_BLOCK_S@ s blocks: fewest splits, and delay does not matter
    live (-)   @LIVE_BLOCK_MS@ ms blocks: every key found at every rate with a key shown within about
               @LIVE_BLOCK_S@ s of its end; below @LIVE_BLOCK_MS@ ms splits rise quickly

Failures: an input that cannot be read to its end (cut short, shorter than its header says, a
  read error, memory running out) still gives the keys found up to there, in every format; the
  file and the cause go to standard error and the status is @EXIT_FILE_FAILED@. So does a failure to write the
  output (a full disk, a reader gone from a pipe), which ends the decoding.
Progress: a bar on standard error when it is a terminal and the files hold @LONG_INPUT_S@ s of audio or more.
Exit status: @EXIT_SUCCESS@ success, @EXIT_FILE_FAILED@ an input or the output failed (the other inputs are still decoded),
@EXIT_USAGE@ a bad command line. @SIGNALS@
)";

// Ends with the "Options:" heading that kGenerateOptions continues. The file types named here
// repeat the choice made by FileFormat in generate.cpp, and the promise about failed writes and
// signals rests on OutputFile there, so a change to either needs a change to this text too.
constexpr const char* kGenerateStart = R"(Usage: dtmf2 generate KEYS -o FILE [OPTIONS]

Writes KEYS (0-9 * # A-D) as DTMF tones at the nominal frequencies: a pause, then each key
followed by a pause. The file type follows the name: .flac, .ogg (Vorbis), .aif/.aiff, else WAV.
The file appears (or replaces an old one) only once it is complete; a failed write or SIGINT,
SIGTERM or SIGHUP leaves none, and the temporary of a killed run is removed by the next run.

Options:
)";

// Like the other option lists, shared by the overview and the command's help. The defaults come
// from a default-made GenerateOptions, so a new default in that struct appears here by itself. The
// names of the encodings, the mark on pcm16 as the default and the upper limit of 0 for --level
// are typed in and have to follow the code by hand. The remark that the rate must carry the
// highest tone refers to the check at the start of RunGenerate, which throws UsageError.
constexpr const char* kGenerateOptions = R"(  -o, --output FILE    the file to write (required)
  --rate HZ            sample rate (@MIN_FILE_RATE@ to @MAX_FILE_RATE@, and carrying the highest tone; default @GEN_RATE@)
  --channels N         channels, each the same signal (1..@GEN_MAX_CHANNELS@; default @GEN_CHANNELS@)
  --tone MS            length of each key (default @GEN_TONE_MS@)
  --pause MS           length of each pause (default @GEN_PAUSE_MS@)
  --level DBFS         peak level of the row (low) tone (default @GEN_LEVEL@; at most 0)
  --twist DB           column (high) tone level minus row tone level (default @GEN_TWIST@)
  --offset PCT         frequency offset of both tones in percent (default @GEN_OFFSET@)
  --snr DB             add white noise: tone power over noise power (default: no noise)
  --seed N             seed of the noise (default @GEN_SEED@)
  --encoding E         pcm8, pcm16 (default), pcm24, pcm32 or float
)";

// A piece of its own although it is a single entry: joined to kGenerateOptions it would also turn
// up in the overview, which already lists -h for all commands.
constexpr const char* kGenerateEnd = R"(  -h, --help           show this text
)";

// Sits between the generate and redact lists of the overview; its first line break gives the blank
// line between them.
constexpr const char* kOverviewRedact = R"(
Options of redact (more in dtmf2 help redact):
)";

// The delay figures belong together. @REDACT_HELD_MS@ is the segment plus the overlap, and
// @REDACT_DELAY_MS@ is what a redactor with default settings reports as its delay, which the
// sentence explains as the held time plus the margin. If the redactor ever counted its delay
// differently, the number would follow but the explanation would not. With a segment of 400 ms, an
// overlap of 200 ms and a margin of 50 ms, for instance, the reader would expect 600 and 650.
constexpr const char* kRedactStart = R"(Usage: dtmf2 redact [OPTIONS] FILE -o OUT
       dtmf2 redact [OPTIONS] FILE... --suffix S | --in-place
       dtmf2 redact [OPTIONS] --rate HZ [--channels N] - -o -

Writes a copy of each recording in which every key press found, widened by a margin on each
side, is replaced by a fill on the channels it was heard on, so that card numbers and PINs typed
on a keypad are not kept while the other party of a stereo call stays (--all-channels replaces
every press on every channel; more than two channels are always heard mixed and replaced
together). Presses are found by the default detector of dtmf2 decode, each channel on its own, at
redaction's own operating point: a key left in place is the failure that matters, so every press
with a key's tone structure goes, even one that decode drops as music or speech, and the limits
below are wider than decode's.

  dtmf2 redact call.wav -o call.redacted.wav                 # a recording
  arecord -f S16_LE -r 8000 | dtmf2 redact --rate 8000 - -o - | opusenc --raw --raw-rate 8000 --raw-chan 1 - call.opus

The copy has the input's file type, sample format, rate, channel count and length. In PCM, FLAC
and other lossless formats every sample outside the spans is bit-identical to the input; lossy
formats (Ogg/Vorbis, Opus, MP3, GSM, ADPCM, ...) are decoded and encoded again, so their samples
change throughout. Text tags are copied; other metadata chunks are not. Each copy is written to
a hidden temporary file beside its target and renamed into place only when complete: after any
failure the target is as it was (or absent), the error is named, and the other inputs are still
redacted. The target keeps its owner, group and permissions; one with other names (hard links),
or whose owner the copy cannot be given, is rewritten in place from the complete copy, so that
every name holds the redacted audio. The temporary of a run that was killed (SIGKILL, a crash) is
removed by the next run on that target. An output that is no regular file (/dev/null, a pipe) is
written to directly.

Live filter (- -o -): raw signed 16-bit little-endian samples from standard input to standard
output, the same number of samples out as in. The output lags the input by a fixed delay of
@REDACT_HELD_MS@ ms plus the margin (@REDACT_DELAY_MS@ ms by default): a press is known only once it has been heard, and
every sample is held until any press covering it has been reported. The detector restarts every
@REDACT_SEGMENT_MS@ ms, hearing the last @REDACT_OVERLAP_MS@ ms again, so that even a key held for seconds is reported piece by
piece by the end of the @REDACT_SEGMENT_MS@ + @REDACT_OVERLAP_MS@ ms it began in. End of input writes out what is held. The report goes to standard error.

Options:
)";

// The upper limits for duration, twist, offset and share use the same markers as the decode list,
// since one set of limits is quoted for both commands. The defaults have their own markers
// beginning with REDACT_, because redaction works with other values than decode; using decode's
// marker here by mistake would still fill in, and print a wrong number without any sign of it. The
// raw input rate and channel count share decode's defaults as well.
constexpr const char* kRedactOptions =
    R"(  -o, --output OUT     the copy of the one input (- with raw input: standard output)
  --suffix S           beside each input, S put before the extension: a.wav -> aS.wav
  --in-place           replace each input (through a symbolic link: the file it names)
  --force              write a copy through a target that is a symbolic link, to the file it names
                       (refused otherwise; a link that names no file is refused even so)
  --dry-run            report the spans a redaction would remove, exactly, and write nothing
  --fill F             silence (default), noise (white noise at the level of the audio just before
                       the span) or tone (a @REDACT_TONE_KHZ@ kHz marker at @REDACT_TONE_DBFS@ dBFS, so a listener hears the cut)
  --margin MS          widen each press by MS on each side (0..@MARGIN_LIMIT@; default @MARGIN_MS@)
  --format F           the report: text (default), json or csv
  --show-keys          name the keys removed in the report (not otherwise: the report must not
                       tell what the redaction hides)
  --all-channels       replace each press on every channel, not only where it was heard
  --verify             decode each copy again, by redaction's detector at its defaults on every
                       channel and by the recogniser at Quality 4, before keeping it: a key-like
                       press left fails that input (status @EXIT_FILE_FAILED@) and its target is not written
                       (with --in-place the original is kept)
  --min-duration MS    remove presses of MS and longer (0..@MIN_DURATION_LIMIT@; default @REDACT_MIN_DURATION@)
  --max-twist DB       remove presses whose two tones differ in level by up to DB (0..@MAX_TWIST_LIMIT@;
                       default @REDACT_MAX_TWIST@)
  --max-offset PCT     remove presses whose tones lie up to PCT from nominal (0..@MAX_OFFSET_LIMIT@;
                       default @REDACT_MAX_OFFSET@)
  --min-share X        remove presses with at least X of their band energy at the two tones
                       (0..@MIN_SHARE_LIMIT@; default @REDACT_MIN_SHARE@)
  --rate HZ            sample rate of raw input (@MIN_FILE_RATE@ to @MAX_FILE_RATE@; default @RAW_RATE@)
  --channels N         channels of raw input, 1 or 2 (default @RAW_CHANNELS@)
  -j, --jobs N         redact N files at once (default: all cores)
  --rtp-events E       packet captures: telephone-event packets blank (default; their event code
                       becomes 255, no key) or drop (left out of the copy)
)";

// Follows kRedactOptions without a gap, so that -h closes the list, as in kDecodeEnd. The columns
// and keys of the report are written out by hand and describe what the report code produces, so
// both have to change together. The brackets around "keys" mark a part that appears only with
// --show-keys; they are not in the output. The threshold for the progress bar is the same constant
// the decode help shows, 30.0 in files_in_order.h, printed as 30.
constexpr const char* kRedactEnd = R"(  -h, --help           show this text

Report (spans in seconds of the input, to the millisecond; inputs in the order given):
  text     a line "START END" per span ("chN" after it where not every channel was replaced,
           with --show-keys the keys last), then "N spans removed (S s of L s) -> OUT"; lines
           begin "FILE: " with several inputs
  csv      header file,output,start,end,channels[,keys] and one row per span (channels from 1,
           joined by +: 1+2)
  json     {"files": [{"file", "output", "seconds", "removed", "spans": [{"start", "end",
           "channels"[, "keys"]}]} or {"file", "output", "error"}, ...]}
  Names and messages in csv and json are escaped to valid UTF-8 as decode's are.

Progress: a bar on standard error when it is a terminal and the files hold @LONG_INPUT_S@ s of audio or more.
Captures: a pcap or pcapng input (told by its first bytes) is written to -o OUT, text report
  only: in each G.711 stream the presses the redactor finds are replaced by the codec's silence
  in the payloads, telephone-event packets are blanked or dropped (--rtp-events), and every
  other packet and block of the file is copied byte for byte. A stream of another codec is left
  as it is, with a note; where the detector hears keys in one, nothing is written. --verify
  reads the copy again and keeps it only where it holds no key, in audio or as an event.
Exit status: @EXIT_SUCCESS@ success, @EXIT_FILE_FAILED@ an input or output failed (the others are still redacted; a full
disk or a reader gone from a pipe is such a failure), @EXIT_USAGE@ a bad command line. @SIGNALS@
)";

using Values = std::vector<std::pair<std::string, std::string>>;

// `value` to `digits` significant digits, without an exponent for the magnitudes the texts show;
// printf's %g uses the C locale's decimal point, which the tool never changes.
std::string Number(double value, int digits = 6) {
    // Room for a sign, the digits, a point and an exponent at the few digits asked for here;
    // snprintf would cut a longer text short rather than write past the end.
    char text[32];
    // The star takes the number of significant digits from `digits`. %g drops trailing zeros, so
    // 30.0 gives 30 and 0.5 stays 0.5. It turns to an exponent once the whole part has more digits
    // than asked for: 1234567 at six digits gives 1.23457e+06, and 250 at two gives 2.5e+02. A
    // caller asking for few digits must know that its value stays small.
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

// Rounds after scaling, so `digits` counts the digits of the milliseconds: 0.0125 s at three
// digits gives 12.5.
std::string Ms(double seconds, int digits = 6) { return Number(seconds * 1000.0, digits); }

// Every number the texts show that the tool, the detector or the recogniser also uses, taken
// from where they take it, so that the help cannot fall behind them.
Values HelpValues() {
    // Supplies the default limits printed for decode's checks and the rate that turns the
    // detector's delay from frames into seconds.
    const dtmf::DetectorSettings detectorDefaults{};
    // Built only to be asked for its longest delay, which depends on the settings; no audio is
    // pushed into it. 3840 frames at 8000 Hz, for example, are 0.48 s, shown with one digit as
    // 0.5.
    const dtmf::KeyDetector verified(detectorDefaults);
    // Not const, as its quality is set twice below to find the limits.
    dtmf::Recognizer recogniser;
    // The recogniser clamps a quality outside its range, so setting the smallest possible integer
    // and reading the value back gives the lower limit. The range then comes from the recogniser
    // itself. This holds only as long as it clamps: if it ignored bad values instead, both
    // readings would give the quality it started with.
    recogniser.SetQuality(std::numeric_limits<std::int32_t>::min());
    const std::int32_t minQuality = recogniser.Quality();
    // The same from the other end, for the upper limit.
    recogniser.SetQuality(std::numeric_limits<std::int32_t>::max());
    const std::int32_t maxQuality = recogniser.Quality();
    // The cast comes before the division, which in whole numbers would drop the fraction: 160
    // samples at 8000 Hz would give 0 rather than 0.02 s.
    const double windowSeconds = static_cast<double>(dtmf::kWindowLength) / dtmf::kAnalysisRate;
    // Half the distance between two windows, which the help gives as the precision of the times
    // with --literal. Converted to double first, so that an odd step is not rounded when halved. A
    // step of 40 samples at 8000 Hz gives 0.0025 s, printed as 2.5 ms. A higher quality means a
    // shorter step and so a smaller figure.
    const auto halfStepSeconds = [](std::int32_t quality) {
        return static_cast<double>(dtmf::WindowStep(quality)) / 2.0 / dtmf::kAnalysisRate;
    };
    // Made with default settings to ask for the delay they lead to, and for the rate that delay is
    // counted at. The sample type plays no part in the help; the template just needs one.
    const dtmf::Redactor<std::int16_t> redactor{dtmf::RedactorSettings{}};
    // Holds the defaults of the generate command, read field by field for the GEN_ markers.
    const GenerateOptions generate{};
    // Each pair is a marker's name without its @ signs and the text to put there. A name used in a
    // text but absent here stays visible as @NAME@, and a pair no text uses does nothing. Fill
    // works through the pairs in order, so a value must not contain the marker of a later pair.
    // Whole numbers go through std::to_string, fractions through Number, and constants kept in
    // seconds through Ms where the text says ms. The tone level becomes decibels: 0.1 gives -20.
    // The block size in MB counts units of 2^20 bytes, rounded down.
    return {
        {"EXIT_SUCCESS", std::to_string(kExitSuccess)},
        {"EXIT_FILE_FAILED", std::to_string(kExitFileFailed)},
        {"EXIT_USAGE", std::to_string(kExitUsage)},
        {"SIGNALS",
         "Stopped by SIGINT, SIGTERM or SIGHUP,\nthe output is completed (JSON closed), the input being read "
         "is "
         "reported with the signal as its error\n(\"interrupted by SIGINT\"), files not yet begun are left, "
         "and "
         "the tool ends by that signal (status 128+N\nin a shell: 130 for Ctrl-C); on live standard input "
         "Ctrl-C "
         "ends the input, with status " +
             std::to_string(kExitSuccess) + "."},
        {"VERIFIED_DELAY_S",
         Number(static_cast<double>(verified.MaxDelayFrames()) / detectorDefaults.rate, 1)},
        {"LITERAL_QUALITY", std::to_string(dtmf::kDefaultQuality)},
        {"LITERAL_THRESHOLD", std::to_string(dtmf::kDefaultThreshold)},
        {"QUALITY_RANGE", std::to_string(minQuality) + ".." + std::to_string(maxQuality)},
        {"THRESHOLD_RANGE", std::to_string(dtmf::kMinThreshold) + ".." + std::to_string(dtmf::kMaxThreshold)},
        {"MIN_FILE_RATE", std::to_string(dtmf::kMinInputRate)},
        {"MAX_FILE_RATE", std::to_string(dtmf::kMaxInputRate)},
        {"WINDOW", std::to_string(dtmf::kWindowLength)},
        {"ANALYSIS_RATE", std::to_string(dtmf::kAnalysisRate)},
        {"WINDOW_MS", Ms(windowSeconds, 3)},
        {"HALF_STEP_Q1_MS", Ms(halfStepSeconds(1), 2)},
        {"HALF_STEP_Q4_MS", Ms(halfStepSeconds(4), 2)},
        {"MAX_BLOCK", std::to_string(kMaxBlockElements)},
        {"MAX_BLOCK_MB",
         std::to_string(kMaxBlockElements * static_cast<std::int64_t>(sizeof(std::int16_t)) >> 20)},
        {"FILE_BLOCK_S", Number(kDefaultFileBlockSeconds)},
        {"LIVE_BLOCK_MS", Ms(kDefaultLiveBlockSeconds)},
        {"LIVE_BLOCK_S", Number(kDefaultLiveBlockSeconds)},
        {"VERIFIED_LIVE_BLOCK_MS", Ms(kDefaultVerifiedLiveBlockSeconds)},
        {"RAW_RATE", std::to_string(kDefaultRawRate)},
        {"RAW_CHANNELS", std::to_string(kDefaultRawChannels)},
        {"MAX_GAIN", Number(detectorDefaults.maxGainDb)},
        {"MAX_GAIN_LIMIT", Number(dtmf::kMaxGainDbLimit)},
        {"MERGE_GAP", Number(detectorDefaults.mergeGapMs)},
        {"MERGE_GAP_LIMIT", Number(dtmf::kMergeGapMsLimit)},
        {"MIN_DURATION", Number(detectorDefaults.minDurationMs)},
        {"MIN_DURATION_LIMIT", Number(dtmf::kMinDurationMsLimit)},
        {"MAX_TWIST", Number(detectorDefaults.maxTwistDb)},
        {"MAX_TWIST_LIMIT", Number(dtmf::kMaxTwistDbLimit)},
        {"MAX_OFFSET", Number(detectorDefaults.maxOffsetPercent)},
        {"MAX_OFFSET_LIMIT", Number(dtmf::kMaxOffsetPercentLimit)},
        {"MIN_SHARE", Number(detectorDefaults.minToneShare)},
        {"MIN_SHARE_LIMIT", Number(dtmf::kMinToneShareLimit)},
        {"LONG_INPUT_S", Number(kLongInputSeconds)},
        {"GEN_RATE", std::to_string(generate.rate)},
        {"GEN_CHANNELS", std::to_string(generate.channels)},
        {"GEN_MAX_CHANNELS", std::to_string(kMaxGenerateChannels)},
        {"GEN_TONE_MS", Number(generate.toneMs)},
        {"GEN_PAUSE_MS", Number(generate.pauseMs)},
        {"GEN_LEVEL", Number(generate.levelDbfs)},
        {"GEN_TWIST", Number(generate.twistDb)},
        {"GEN_OFFSET", Number(generate.offsetPercent)},
        {"GEN_SEED", std::to_string(generate.seed)},
        {"REDACT_SEGMENT_MS", Ms(dtmf::kDefaultRedactionSegmentSeconds)},
        {"REDACT_OVERLAP_MS", Ms(dtmf::kDefaultRedactionOverlapSeconds)},
        {"REDACT_HELD_MS", Ms(dtmf::kDefaultRedactionSegmentSeconds + dtmf::kDefaultRedactionOverlapSeconds)},
        {"REDACT_DELAY_MS", Ms(static_cast<double>(redactor.DelayFrames()) / redactor.Settings().rate)},
        {"REDACT_TONE_KHZ", Number(dtmf::kRedactionToneHz / 1000.0)},
        {"REDACT_TONE_DBFS", Number(20.0 * std::log10(dtmf::kRedactionToneLevel), 3)},
        {"MARGIN_MS", Ms(dtmf::kDefaultRedactionMarginSeconds)},
        {"REDACT_MIN_DURATION", Number(dtmf::kRedactionMinDurationMs)},
        {"REDACT_MAX_TWIST", Number(dtmf::kRedactionMaxTwistDb)},
        {"REDACT_MAX_OFFSET", Number(dtmf::kRedactionMaxOffsetPercent)},
        {"REDACT_MIN_SHARE", Number(dtmf::kRedactionMinToneShare)},
        {"MARGIN_LIMIT", Number(kMaxMarginMs)},
    };
}

// The text with every @NAME@ replaced by its value.
std::string Fill(std::string text) {
    // The table is built anew on each call, detector objects included, and lives until the loop
    // ends because the range expression keeps it alive. Each pair goes over the whole text, so one
    // value fills all places that name it.
    for (const auto& [name, value] : HelpValues()) {
        // With an @ on both sides a name cannot match the start of a longer one: @MAX_GAIN@ is not
        // found inside @MAX_GAIN_LIMIT@.
        const std::string marker = "@" + name + "@";
        // Goes on behind the inserted value, not at its start, so the loop ends even if a value
        // held its own marker. In "1..@N@, @N@" with the value 8, the first is found at 3, the
        // text becomes "1..8, @N@", and the search from 4 finds the second at 6.
        for (std::size_t at = text.find(marker); at != std::string::npos;
             at = text.find(marker, at + value.size())) {
            // Changes the length of the text, so `at` stays valid only because it marks the start
            // of the replaced part.
            text.replace(at, marker.size(), value);
        }
    }
    return text;
}

}  // namespace

// The overview lists every option of every command; each command's help explains its own.
std::string HelpText(const std::string& topic) {
    // An empty topic means the general overview, not an unknown command.
    if (topic.empty()) {
        // Joined first and filled afterwards, so the table is built once for the whole text. The
        // first piece is made a std::string because two plain character pointers cannot be added.
        // The order matters: each heading piece has to come directly before the option list it
        // announces.
        return Fill(std::string(kOverview) + kDecodeOptions + kOverviewGenerate + kGenerateOptions +
                    kOverviewRedact + kRedactOptions + kOverviewEnd);
    }
    // Start, options and end form one page, here and for the two commands below. The same option
    // piece serves the overview, so an option added to it appears in both texts at once.
    if (topic == "decode") return Fill(std::string(kDecodeStart) + kDecodeOptions + kDecodeEnd);
    if (topic == "generate") return Fill(std::string(kGenerateStart) + kGenerateOptions + kGenerateEnd);
    if (topic == "redact") return Fill(std::string(kRedactStart) + kRedactOptions + kRedactEnd);
    // A topic that is none of the three commands gives an empty string, by which a caller can tell
    // it from a known one. The comparison is exact: "Decode" is unknown.
    return "";
}

// Ends with a line break, like the help texts, so it can be printed as it is. Without a version
// from the build it reads "dtmf2 unknown".
std::string VersionText() { return std::string("dtmf2 ") + DTMF2_VERSION + "\n"; }

}  // namespace dtmf2
