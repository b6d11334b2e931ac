// The channels of a press in each output format, printed from presses made here, so that every
// layout shows whatever the detector of the day attributes.
#include <doctest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "output.h"

namespace cli_test {
namespace {

using dtmf2::KeyEvent;
using dtmf2::OutputFormat;

// Standard output of one printer, gathered in memory.
class PrintedBytes {
public:
    PrintedBytes() : m_file(open_memstream(&m_data, &m_size)) { REQUIRE(m_file != nullptr); }
    ~PrintedBytes() {
        if (m_file != nullptr) std::fclose(m_file);
        std::free(m_data);
    }
    PrintedBytes(const PrintedBytes&) = delete;
    PrintedBytes& operator=(const PrintedBytes&) = delete;

    std::FILE* File() const { return m_file; }
    std::string Text() {
        std::fflush(m_file);
        return std::string(m_data, m_size);
    }

private:
    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_file;
};

// One file holding one press of key 5 from 1.23 s to 1.31 s, printed whole (or key by key, as
// a single input's keys are printed as they are found).
std::string PrintOne(OutputFormat format, bool events, const KeyEvent& event, bool live) {
    PrintedBytes bytes;
    const auto printer = dtmf2::MakePrinter(format, events, false, bytes.File());
    printer->Begin();
    dtmf2::FileResult result;
    result.name = "a.wav";
    result.ok = true;
    result.decoded.keys = "5";
    result.decoded.events = {event};
    result.decoded.seconds = 2.0;
    if (live && printer->PrintsLive()) {
        printer->LiveKey(result.name, event);
        printer->Flush();
    }
    printer->File(result, live && printer->PrintsLive());
    printer->End();
    return bytes.Text();
}

KeyEvent Press(std::int32_t channel, std::uint32_t mask, std::int32_t firstChannel, std::int32_t apart) {
    KeyEvent event;
    event.key = '5';
    event.start = 1.23;
    event.end = 1.31;
    event.channel = channel;
    event.channelMask = mask;
    event.firstChannel = firstChannel;
    event.channelsApart = apart;
    event.rowLevelDb = -12.5f;
    event.columnLevelDb = -14.0f;
    event.confidence = 0.75f;
    return event;
}

TEST_CASE("each format shows the channels a press was heard on, counted from 1") {
    struct Case {
        const char* what;
        KeyEvent event;
        const char* eventLine;  // text with --events, before the key string
        const char* csvChannels;
        const char* jsonChannels;
    };
    const Case cases[] = {
        {"mono", Press(0, 0b1, 0, 1), "5 1.230 1.310\n", "1,1", "\"channel\": 1, \"channels\": [1]"},
        {"stereo, heard on the second channel only", Press(1, 0b10, 0, 2), "5 1.230 1.310 ch2\n", "2,2",
         "\"channel\": 2, \"channels\": [2]"},
        {"stereo, heard on the first only", Press(0, 0b01, 0, 2), "5 1.230 1.310 ch1\n", "1,1",
         "\"channel\": 1, \"channels\": [1]"},
        {"stereo, heard on both, loudest on the second", Press(1, 0b11, 0, 2), "5 1.230 1.310 ch2+1\n",
         "2,1+2", "\"channel\": 2, \"channels\": [1, 2]"},
        {"stereo, heard on both, loudest on the first", Press(0, 0b11, 0, 2), "5 1.230 1.310 ch1+2\n",
         "1,1+2", "\"channel\": 1, \"channels\": [1, 2]"},
        // --channel 3: the detector hears that channel alone, as mono.
        {"the third channel picked alone", Press(2, 0b1, 2, 1), "5 1.230 1.310\n", "3,3",
         "\"channel\": 3, \"channels\": [3]"},
        // A mask that leaves out the loudest channel still names it.
        {"a mask without its own channel", Press(1, 0b01, 0, 2), "5 1.230 1.310 ch2+1\n", "2,1+2",
         "\"channel\": 2, \"channels\": [1, 2]"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        for (const bool live : {false, true}) {
            CAPTURE(live);
            CHECK(PrintOne(OutputFormat::Text, true, c.event, live) == std::string(c.eventLine) + "5\n");
            CHECK(PrintOne(OutputFormat::Text, false, c.event, live) == "5\n");
            CHECK(PrintOne(OutputFormat::Csv, false, c.event, live) ==
                  std::string("file,record,key,start,end,channel,channels,row_level_db,column_level_db,"
                              "confidence,seconds,status,error\na.wav,press,5,1.230,1.310,") +
                      c.csvChannels + ",-12.5,-14.0,0.750,,,\na.wav,file,,,,,,,,,2.000,ok,\n");
            CHECK(
                PrintOne(OutputFormat::Json, false, c.event, live) ==
                std::string("{\"files\": [\n  {\"file\": \"a.wav\", \"status\": \"ok\", \"seconds\": 2.000, "
                            "\"keys\": \"5\", \"events\": [\n    {\"key\": \"5\", \"start\": 1.230, \"end\": "
                            "1.310, ") +
                    c.jsonChannels +
                    ", \"row_level_db\": -12.5, \"column_level_db\": -14.0, \"confidence\": 0.750}\n  "
                    "]}\n]}\n");
        }
    }
}

}  // namespace
}  // namespace cli_test
