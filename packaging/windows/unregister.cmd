@echo off
rem Removes the registration register.cmd made: both builds, or the one named.
rem Run it from an elevated command prompt, before deleting or moving the folder.
rem
rem   unregister.cmd [x86 ^| x64]
rem
rem Exit code 0 when every build asked for was unregistered, 1 when one failed.
call "%~dp0register.cmd" /u %*
exit /b %errorlevel%
