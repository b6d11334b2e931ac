// Both bitnesses registered side by side in a 64-bit system. The class keys exist
// once per registry view, the ProgIDs and the type library's key are shared:
// unregistering one bitness must leave the other fully usable.
#include <doctest.h>

#include <windows.h>

#include <string>

#include "TolvanDTMFRecognizer2_h.h"
#include "guid_text.h"
#include "module_under_test.h"
#include "regsvr32_runner.h"
#include "registry_probe.h"
#include "wide_text.h"

using dtmf::module::GuidText;
using dtmf::test::FullPath;
using dtmf::test::KeyExists;
using dtmf::test::ReadString;
using dtmf::test::Registration;
using dtmf::test::Regsvr32Bitness;
using dtmf::test::RunRegsvr32;
using dtmf::test::Utf8;

namespace {

// Registers the 64-bit and the 32-bit DLL together, then removes each in turn and checks that the
// remaining one still works. CheckServes combines registry reads through the build's own view with
// a real client script run by the script host of that bitness, while CheckGone looks only at the
// per-view class keys. A Build carries everything that differs between the two, so the same steps
// run for both. The removed build is registered again after each step, and only the final pair of
// removals may clear the shared keys.
constexpr DWORD kScriptTimeoutMs = 60000;

// Paths carry no view; the same path is read through each build's REGSAM flag and must then name
// that build's DLL.
const std::wstring kServerKeys[] = {
    L"CLSID\\" + GuidText(CLSID_DTMFRecognizer2) + L"\\InprocServer32",
    L"CLSID\\" + GuidText(CLSID_KeyDetector) + L"\\InprocServer32",
};
const std::wstring kTypeLibKey = L"TypeLib\\" + GuidText(LIBID_TolvanDTMFRECOGNIZER2Lib) + L"\\2.0\\0";
const wchar_t* const kProgIds[] = {
    L"TolvanDTMFRecognizer2.DTMFRecognizer2.2",
    L"TolvanDTMFRecognizer2.DTMFRecognizer2",
    L"TolvanDTMFRecognizer2.KeyDetector.1",
    L"TolvanDTMFRecognizer2.KeyDetector",
};

// One bitness of the DLL: its path, the regsvr32 that can load it, the registry view its class
// keys are in, and its platform subkey under the type library.
struct Build {
    const char* name;
    std::wstring dll;
    Regsvr32Bitness regsvr32;
    REGSAM view;
    const wchar_t* platform;
};

Build Build64() {
    return {"64-bit", FullPath(dtmf::test::kModuleUnderTest), Regsvr32Bitness::Own, KEY_WOW64_64KEY,
            L"win64"};
}

Build Build32() {
    return {"32-bit", FullPath(dtmf::test::kCompanionModule), Regsvr32Bitness::ThirtyTwoOnSixtyFour,
            KEY_WOW64_32KEY, L"win32"};
}

// Takes a copy because CharUpperW changes the text in place. Paths are compared in upper case
// since Windows file names ignore case.
std::string Upper(std::wstring text) {
    CharUpperW(text.data());
    return Utf8(text);
}

// The client script run by the script host of one bitness; its closing line.
std::string RunScript(const Build& build) {
    wchar_t folder[MAX_PATH] = {};
    // In a 64-bit process the system directory holds the 64-bit cscript and the WOW64 directory
    // the 32-bit one. The latter call returns 0 where there is no WOW64, which the REQUIRE turns
    // into a failure.
    const UINT length = build.regsvr32 == Regsvr32Bitness::Own ? GetSystemDirectoryW(folder, MAX_PATH)
                                                               : GetSystemWow64DirectoryW(folder, MAX_PATH);
    REQUIRE(length > 0);
    std::wstring command =
        L"\"" + std::wstring(folder) + L"\\cscript.exe\" //nologo \"" + dtmf::test::kClientScript + L"\"";

    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    REQUIRE(CreatePipe(&readEnd, &writeEnd, &inheritable, 0));
    // Only the write end is meant for the child, so the read end is taken out of inheritance.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    const bool started = dtmf::test::StartChildProcess(command, startup, TRUE, process);
    // The child now has its own copy. Were this one left open, ReadFile below would never see the
    // pipe close and the loop would not end.
    CloseHandle(writeEnd);
    if (!started) CloseHandle(readEnd);
    REQUIRE(started);
    std::string output;
    char buffer[512];
    DWORD read = 0;
    while (ReadFile(readEnd, buffer, sizeof(buffer), &read, nullptr) && read > 0) output.append(buffer, read);
    // Waits only once the pipe is drained: a child writing into a full pipe would block and never
    // exit.
    WaitForSingleObject(process.hProcess, kScriptTimeoutMs);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(readEnd);
    INFO(output);
    // Searches from the end, so an earlier line with the same words does not count. A script that
    // died before its summary fails at the REQUIRE.
    const std::size_t closing = output.rfind(" passed, ");
    REQUIRE(closing != std::string::npos);
    const std::size_t lineStart = output.rfind('\n', closing);
    std::string line = output.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    // Drops the leading count: "12 passed, 0 failed" becomes "passed, 0 failed", so the expected
    // text does not depend on how many checks the script makes.
    return line.substr(line.find(' ') + 1);
}

void CheckServes(const Build& build) {
    INFO(std::string(build.name));
    for (const std::wstring& serverKey : kServerKeys) {
        INFO(Utf8(serverKey));
        // A missing value becomes "<missing>", so it shows up as a failed comparison with both
        // texts printed.
        CHECK(Upper(ReadString(HKEY_CLASSES_ROOT, serverKey, L"", build.view).value_or(L"<missing>")) ==
              Upper(build.dll));
    }
    CHECK(KeyExists(HKEY_CLASSES_ROOT, kTypeLibKey + L"\\" + build.platform, build.view));
    // The ProgIDs are shared keys, read here as this process sees them; the script
    // host of the build's bitness shows that its programs find them too.
    for (const wchar_t* progId : kProgIds) {
        INFO(Utf8(progId));
        CHECK(KeyExists(HKEY_CLASSES_ROOT, progId));
    }
    CHECK(RunScript(build) == "passed, 0 failed");
}

// Says nothing of ProgIDs or the type library, which must stay while the other build is
// registered.
void CheckGone(const Build& build) {
    INFO(std::string(build.name));
    for (const std::wstring& serverKey : kServerKeys) {
        INFO(Utf8(serverKey));
        CHECK_FALSE(KeyExists(HKEY_CLASSES_ROOT, serverKey, build.view));
    }
}

}  // namespace

TEST_CASE("unregistering one bitness keeps the shared entries the other still uses") {
    const Build build64 = Build64();
    const Build build32 = Build32();
    const dtmf::test::RegisteredScope cleanup64(build64.dll, build64.regsvr32);
    const dtmf::test::RegisteredScope cleanup32(build32.dll, build32.regsvr32);
    for (const Build* build : {&build64, &build32}) {
        INFO(std::string(build->name));
        REQUIRE(RunRegsvr32(build->dll, Registration::Register, build->regsvr32) == 0);
    }
    CheckServes(build64);
    CheckServes(build32);

    // Holds references, so both builds must outlive the steps; they are locals of the test.
    struct Step {
        const Build& removed;
        const Build& kept;
    };
    // Both orders are needed, since either build may be the one that leaves first.
    for (const Step& step : {Step{build64, build32}, Step{build32, build64}}) {
        INFO("unregistering " << std::string(step.removed.name));
        REQUIRE(RunRegsvr32(step.removed.dll, Registration::Unregister, step.removed.regsvr32) == 0);
        CheckGone(step.removed);
        CheckServes(step.kept);
        // Puts both builds back, so the next step again starts from a complete registration.
        REQUIRE(RunRegsvr32(step.removed.dll, Registration::Register, step.removed.regsvr32) == 0);
    }

    // The last one to go takes the shared entries with it.
    REQUIRE(RunRegsvr32(build32.dll, Registration::Unregister, build32.regsvr32) == 0);
    REQUIRE(RunRegsvr32(build64.dll, Registration::Unregister, build64.regsvr32) == 0);
    CheckGone(build32);
    CheckGone(build64);
    for (const wchar_t* progId : kProgIds) {
        INFO(Utf8(progId));
        CHECK_FALSE(KeyExists(HKEY_CLASSES_ROOT, progId));
    }
    // Checks the library's whole key, not just the version subkey that kTypeLibKey names.
    CHECK_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + GuidText(LIBID_TolvanDTMFRECOGNIZER2Lib)));
}
