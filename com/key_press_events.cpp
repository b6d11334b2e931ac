/*
 * Turns one key press into KeyPressed calls on the connected sinks. FireKeyPressed keeps one block
 * of arguments for the whole delivery and gives FireToSinks a callback that refills it from the
 * press.
 */
#include "key_press_events.h"

#include "TolvanDTMFRecognizer2_h.h"

namespace dtmf::com {
namespace {

constexpr DISPID kKeyPressedDispId = 1;
// Invoke takes the arguments last first.
enum Argument : UINT { kConfidence, kChannel, kEndSeconds, kStartSeconds, kKey, kArgumentCount };

// Overwrites the type without freeing old content, so the argument has to be cleared first, as
// WriteArguments does.
void SetDouble(VARIANT& argument, double value) noexcept {
    argument.vt = VT_R8;
    argument.dblVal = value;
}

// A sink's handler may have changed or freed the arguments; every sink gets them afresh.
bool WriteArguments(VARIANT* arguments, const KeyPress& press) noexcept {
    for (UINT index = 0; index < kArgumentCount; ++index) {
        VariantClear(&arguments[index]);
    }
    // Going through unsigned char keeps a character above 127 from being sign-extended into a
    // different wide character.
    const wchar_t key[] = {static_cast<wchar_t>(static_cast<unsigned char>(press.key)), L'\0'};
    BSTR text = SysAllocString(key);
    // At this point the arguments are all empty, so giving up leaves nothing half written.
    if (text == nullptr) {
        return false;
    }
    arguments[kKey].vt = VT_BSTR;
    arguments[kKey].bstrVal = text;
    SetDouble(arguments[kStartSeconds], press.startSeconds);
    SetDouble(arguments[kEndSeconds], press.endSeconds);
    arguments[kChannel].vt = VT_I4;
    // Channels count from 0 in the press and from 1 for the sinks: 0 goes out as 1.
    arguments[kChannel].lVal = press.channel + 1;
    SetDouble(arguments[kConfidence], press.confidence);
    return true;
}

// The arguments of one delivery, cleared (the key text freed) when it ends.
class EventArguments {
public:
    // VariantClear reads the type field, so the first WriteArguments needs initialised values.
    EventArguments() noexcept {
        for (VARIANT& argument : m_values) {
            VariantInit(&argument);
        }
    }
    ~EventArguments() {
        for (VARIANT& argument : m_values) {
            VariantClear(&argument);
        }
    }
    // A copy would free the same key text twice.
    EventArguments(const EventArguments&) = delete;
    EventArguments& operator=(const EventArguments&) = delete;
    VARIANT* get() noexcept { return m_values; }

private:
    VARIANT m_values[kArgumentCount];
};

}  // namespace

KeyPressEvents::KeyPressEvents(IUnknown* controlling) noexcept
    : DispatchConnectionPoint(controlling, DIID__IKeyDetectorEvents) {}

void KeyPressEvents::FireKeyPressed(const KeyPress& press) noexcept {
    EventArguments arguments;
    FireToSinks(kKeyPressedDispId, arguments.get(), kArgumentCount,
                [&press](VARIANT* values) noexcept { return WriteArguments(values, press); });
}

}  // namespace dtmf::com
