@echo off
rem Registers TolvanDTMFRecognizer2.dll with Windows, or with /u removes the
rem registration again: the 32-bit build in x86\ and, on 64-bit Windows, the 64-bit
rem build in x64\, each with the regsvr32 of its own bitness. Registration writes to
rem HKEY_CLASSES_ROOT: run this from an elevated command prompt, after putting the
rem folder where it will stay (the registration records the DLLs' paths).
rem
rem   register.cmd [/u] [x86 ^| x64]
rem
rem Exit code 0 when every build asked for succeeded, 1 when one failed, 2 for
rem arguments it does not know.
setlocal EnableExtensions
set "here=%~dp0"
set "undo="
set "done=Registered"
set "verb=register"
if /i "%~1"=="/u" (
    set "undo=/u"
    set "done=Unregistered"
    set "verb=unregister"
    shift
)
set "only=%~1"
if "%only%"=="" goto arguments_known
if /i "%only%"=="x86" goto arguments_known
if /i "%only%"=="x64" goto arguments_known
echo usage: register.cmd [/u] [x86 ^| x64] 1>&2
exit /b 2
:arguments_known

rem A 32-bit command prompt on 64-bit Windows sees the 32-bit system folder as
rem System32 and reaches the 64-bit one only as Sysnative.
set "system32=%SystemRoot%\SysWOW64"
set "system64=%SystemRoot%\System32"
if defined PROCESSOR_ARCHITEW6432 (
    set "system32=%SystemRoot%\System32"
    set "system64=%SystemRoot%\Sysnative"
) else if /i "%PROCESSOR_ARCHITECTURE%"=="x86" (
    set "system32=%SystemRoot%\System32"
    set "system64="
)

set failures=0
if /i not "%only%"=="x64" call :server x86 32 "%system32%"
if /i "%only%"=="x86" goto finished
if defined system64 (
    call :server x64 64 "%system64%"
) else if /i "%only%"=="x64" (
    echo Could not %verb% the 64-bit build: this is 32-bit Windows. 1>&2
    set failures=1
)
:finished
if not "%failures%"=="0" exit /b 1
exit /b 0

rem :server FOLDER BITS SYSTEM_FOLDER
:server
set "dll=%here%%1\TolvanDTMFRecognizer2.dll"
if exist "%dll%" goto server_found
echo Could not %verb% the %2-bit build: %dll% is missing. 1>&2
set /a failures+=1
goto :eof
:server_found
"%~3\regsvr32.exe" /s %undo% "%dll%"
set "code=%errorlevel%"
rem Paths such as "Program Files (x86)" must stay out of parenthesised blocks.
if not "%code%"=="0" goto server_failed
echo %done% the %2-bit build: %dll%
goto :eof
:server_failed
echo Could not %verb% the %2-bit build, %dll%: regsvr32 exit code %code%. 1>&2
echo Registration needs an elevated command prompt ^(Run as administrator^). 1>&2
set /a failures+=1
goto :eof
