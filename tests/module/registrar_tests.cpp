// The registry-script reader and applier, run against a scratch key below
// HKEY_CURRENT_USER so that every rule can be seen without touching HKEY_CLASSES_ROOT.
#include <doctest.h>

#include <string>

#include "registrar.h"
#include "registry_probe.h"
#include "registry_tree_text.h"
#include "wide_text.h"

using dtmf::module::ApplyRegistryScript;
using dtmf::module::ReadRegistryScript;
using dtmf::module::RegistryTree;
using dtmf::module::ScriptAction;
using dtmf::module::Substitutions;
using dtmf::test::Describe;
using dtmf::test::KeyExists;
using dtmf::test::ReadString;
using dtmf::test::ScratchKey;
using dtmf::test::Utf8;
using dtmf::test::Wide;

namespace {

// Checks the script language in two stages. The first two tests hand short scripts to
// ReadRegistryScript and compare either the tree, put into one line by Describe, or the refusal.
// The others run ApplyRegistryScript on a fresh ScratchKey and read the registry back. Both stages
// share these substitutions: the MODULE value holds quotes, braces and the text %CLSID%, so a
// value that was parsed as script or expanded a second time would give a different result.
const Substitutions kSubstitutions{
    {L"MODULE", L"C:\\Odd 'dir' {x} %CLSID% \"q\"\\M.dll"},
    {L"CLSID", L"{00000000-0000-0000-0000-000000000001}"},
};

// A class registration in the shape of the library's own script.
constexpr wchar_t kClassScript[] =
    LR"(
Prog.Id = 'Prog Class'
{
    CLSID = '%CLSID%'
}
NoRemove Classes
{
    ForceRemove '%CLSID%' = 'Prog Class'
    {
        ForceRemove Programmable
        InprocServer32 = '%MODULE%'
        {
            val ThreadingModel = 'Apartment'
        }
    }
}
)";

// The key that kClassScript creates once %CLSID% is filled in; it has to change together with the
// script and the CLSID above.
const std::wstring kClassKey = L"Classes\\{00000000-0000-0000-0000-000000000001}";

}  // namespace

TEST_CASE("scripts are read into trees with their placeholders filled in as values") {
    struct Case {
        const char* script;
        const char* tree;
    };
    // Inside quotes '' gives one quote and %% one percent sign, so 'it''s 100%% {not} = a block'
    // reads as it's 100% {not} = a block. Outside quotes, line breaks and comments merely separate
    // words. The empty block in the fifth case leaves no trace because Describe writes braces only
    // around values or subkeys.
    const Case cases[] = {
        {"A", "A"},
        {"A = 'x'", "A='x'"},
        {"A { val V = 'v' B = 'b' { C } }", "A{@V='v' B='b'{C}}"},
        {"ForceRemove A NoRemove 'B c'", "A[F] B c[N]"},
        {"// comment\nA // another\n{ }", "A"},
        {"A = 'it''s 100%% {not} = a block'", "A='it's 100% {not} = a block'"},
        {"'%CLSID%' = '%MODULE%'",
         "{00000000-0000-0000-0000-000000000001}='C:\\Odd 'dir' {x} %CLSID% \"q\"\\M.dll'"},
        {"A { val '%CLSID%' = 'x%MODULE%y' }",
         "A{@{00000000-0000-0000-0000-000000000001}='xC:\\Odd 'dir' {x} %CLSID% \"q\"\\M.dlly'}"},
        {"a.b-c_d { val v = '' }", "a.b-c_d{@v=''}"},
    };
    for (const Case& c : cases) {
        INFO(std::string(c.script));
        RegistryTree tree;
        REQUIRE(ReadRegistryScript(Wide(c.script), kSubstitutions, tree) == S_OK);
        CHECK(Describe(tree) == std::string(c.tree));
    }
}

TEST_CASE("scripts that break the grammar or name an unknown placeholder are refused whole") {
    // The rules broken here: a value needs a key around it, a name and quoted data; a key takes
    // one modifier and one default at most; names are neither empty nor hold a backslash; quoted
    // text ends on its own line; a percent sign is doubled or encloses a known name. The last case
    // breaks only at the second = after D, when A, B and C have already been read.
    const char* const cases[] = {
        "A = 'unterminated",
        "A = 'ends on\nthe next line'",
        "A {",
        "A }",
        "}",
        "val V = 'top level'",
        "A { val V }",
        "A { val V = B }",
        "A = B",
        "= 'x'",
        "ForceRemove NoRemove A",
        "NoRemove = 'x'",
        "A = 'x' = 'y'",
        "A = '%UNKNOWN%'",
        "A = 'lone % sign'",
        "A = '%CLSID'",
        "''",
        "'a\\b'",
        "A { val '' = 'x' }",
        "A # B",
        "A\n{\n    B = 'b'\n    C = 'c' D = 'd' = 'e'\n}",
    };
    for (const char* script : cases) {
        INFO(std::string(script));
        // Declared per case, so an empty tree afterwards says something about this script alone.
        RegistryTree tree;
        CHECK(ReadRegistryScript(Wide(script), kSubstitutions, tree) == dtmf::module::kInvalidRegistryScript);
        CHECK(tree.empty());
    }
}

TEST_CASE("a path full of script characters is written verbatim and changes nothing else") {
    ScratchKey scratch;
    REQUIRE(ApplyRegistryScript(scratch.Root(), kClassScript, kSubstitutions, ScriptAction::Register) ==
            S_OK);
    // A missing value turns into "-", so it fails as a readable comparison instead of as access to
    // an empty optional.
    CHECK(Utf8(ReadString(scratch.Root(), kClassKey + L"\\InprocServer32").value_or(L"-")) ==
          Utf8(kSubstitutions.at(L"MODULE")));
    CHECK(
        Utf8(ReadString(scratch.Root(), kClassKey + L"\\InprocServer32", L"ThreadingModel").value_or(L"-")) ==
        "Apartment");
    CHECK(Utf8(ReadString(scratch.Root(), L"Prog.Id\\CLSID").value_or(L"-")) ==
          "{00000000-0000-0000-0000-000000000001}");
    CHECK(KeyExists(scratch.Root(), kClassKey + L"\\Programmable"));
    // The exact lists show that no part of the module path was taken for script: a brace or quote
    // read as syntax would add keys or fail the call.
    CHECK(scratch.Subkeys() == "Classes,Prog.Id");
    // The script lists Programmable first; the registry enumerates InprocServer32 first.
    CHECK(scratch.Subkeys(kClassKey) == "InprocServer32,Programmable");
}

// doctest runs the test from the top once for each SUBCASE, so every one starts with a new scratch
// key, a registered class and the same three foreign entries.
TEST_CASE("removal deletes the listed values and keys and keeps what others added") {
    ScratchKey scratch;
    REQUIRE(ApplyRegistryScript(scratch.Root(), kClassScript, kSubstitutions, ScriptAction::Register) ==
            S_OK);
    // The foreign entries sit in three places: beside the class key, as a subkey in it, and as a
    // value in a key the script lists.
    dtmf::test::WriteString(scratch.Root(), L"Classes\\{Foreign}", L"", L"other program");
    dtmf::test::WriteString(scratch.Root(), kClassKey + L"\\Foreign", L"", L"other program");
    dtmf::test::WriteString(scratch.Root(), kClassKey + L"\\InprocServer32", L"Extra", L"other value");

    SUBCASE("a key that still holds a foreign subkey stays with its default value") {
        REQUIRE(ApplyRegistryScript(scratch.Root(), kClassScript, kSubstitutions, ScriptAction::Remove) ==
                S_OK);
        CHECK_FALSE(KeyExists(scratch.Root(), L"Prog.Id"));
        // InprocServer32 is gone although it held the foreign value Extra: only subkeys keep a
        // key. ForceRemove does not delete the whole class key on removal either, or Foreign would
        // be missing.
        CHECK(scratch.Subkeys(kClassKey) == "Foreign");
        CHECK(Utf8(ReadString(scratch.Root(), kClassKey).value_or(L"-")) == "Prog Class");
        CHECK(scratch.Subkeys(L"Classes") == "{00000000-0000-0000-0000-000000000001},{Foreign}");
        // A removal finds the rest missing and skips it.
        CHECK(ApplyRegistryScript(scratch.Root(), kClassScript, kSubstitutions, ScriptAction::Remove) ==
              S_OK);
        CHECK(scratch.Subkeys(kClassKey) == "Foreign");
    }
    SUBCASE("a key kept for a foreign subkey loses its listed named values and keeps everything else") {
        // One level deeper than the Foreign key of the setup, so InprocServer32 has to stay as
        // well as the class key above it.
        dtmf::test::WriteString(scratch.Root(), kClassKey + L"\\InprocServer32\\Foreign", L"",
                                L"other program");
        REQUIRE(ApplyRegistryScript(scratch.Root(), kClassScript, kSubstitutions, ScriptAction::Remove) ==
                S_OK);
        const std::wstring server = kClassKey + L"\\InprocServer32";
        CHECK(scratch.Subkeys(kClassKey) == "Foreign,InprocServer32");
        // ThreadingModel is listed by name and goes. The default value is listed too, yet the last
        // check of this subcase expects it to stay with the key.
        CHECK_FALSE(ReadString(scratch.Root(), server, L"ThreadingModel"));
        CHECK(Utf8(ReadString(scratch.Root(), server, L"Extra").value_or(L"-")) == "other value");
        CHECK(Utf8(ReadString(scratch.Root(), server).value_or(L"-")) == Utf8(kSubstitutions.at(L"MODULE")));
    }
    SUBCASE("a listed key without subkeys goes, with foreign values in it") {
        // RegDeleteKeyW deletes only a key without subkeys, which is all Foreign is. After that
        // nothing foreign below the class key is a key, only the value Extra.
        RegDeleteKeyW(scratch.Root(), (kClassKey + L"\\Foreign").c_str());
        REQUIRE(ApplyRegistryScript(scratch.Root(), kClassScript, kSubstitutions, ScriptAction::Remove) ==
                S_OK);
        CHECK_FALSE(KeyExists(scratch.Root(), kClassKey));
        CHECK(scratch.Subkeys(L"Classes") == "{Foreign}");
    }
    SUBCASE("a NoRemove key stays even when it is empty") {
        // Both foreign subkeys go first, so Classes ends up empty and NoRemove is the one reason
        // left for it to stay.
        RegDeleteKeyW(scratch.Root(), (kClassKey + L"\\Foreign").c_str());
        RegDeleteKeyW(scratch.Root(), L"Classes\\{Foreign}");
        REQUIRE(ApplyRegistryScript(scratch.Root(), kClassScript, kSubstitutions, ScriptAction::Remove) ==
                S_OK);
        CHECK(scratch.Subkeys() == "Classes");
        CHECK(scratch.Subkeys(L"Classes").empty());
    }
    SUBCASE("registering again deletes the ForceRemove key with the foreign subkey first") {
        REQUIRE(ApplyRegistryScript(scratch.Root(), kClassScript, kSubstitutions, ScriptAction::Register) ==
                S_OK);
        // ForceRemove acts on registration: the old class key goes with Foreign and Extra in it,
        // then the script's own entries are written anew. Classes lacks that modifier, so the
        // foreign class beside it survives.
        CHECK(scratch.Subkeys(kClassKey) == "InprocServer32,Programmable");
        CHECK_FALSE(ReadString(scratch.Root(), kClassKey + L"\\InprocServer32", L"Extra"));
        CHECK(KeyExists(scratch.Root(), L"Classes\\{Foreign}"));
    }
}

TEST_CASE("a registration that fails part-way removes what it wrote and reports the failure") {
    // Registry key names are limited to 255 characters: this key cannot be created.
    const std::wstring overlongName(300, L'k');
    // The key that fails is the last thing in the script, below a key with a value of its own, so
    // a rollback has the entries before it to undo.
    const std::wstring script = std::wstring(kClassScript) + L"Later { val V = 'v' '" + overlongName + L"' }";
    ScratchKey scratch;
    dtmf::test::WriteString(scratch.Root(), L"Unrelated", L"", L"kept");
    dtmf::test::WriteString(scratch.Root(), L"Classes\\{Foreign}", L"", L"kept");

    const HRESULT hr = ApplyRegistryScript(scratch.Root(), script, kSubstitutions, ScriptAction::Register);
    CHECK(hr == HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER));
    // Prog.Id and Later are gone again. Classes was there before and is marked NoRemove, and the
    // script never names Unrelated.
    CHECK(scratch.Subkeys() == "Classes,Unrelated");
    CHECK(scratch.Subkeys(L"Classes") == "{Foreign}");
}

TEST_CASE("a script that cannot be read writes nothing") {
    ScratchKey scratch;
    // The unknown placeholder follows a complete valid script. An empty scratch key therefore
    // shows that the whole text is read before the first write.
    const std::wstring script = std::wstring(kClassScript) + L"Later = '%NOT_GIVEN%'";
    CHECK(ApplyRegistryScript(scratch.Root(), script, kSubstitutions, ScriptAction::Register) ==
          dtmf::module::kInvalidRegistryScript);
    CHECK(scratch.Subkeys().empty());
}
