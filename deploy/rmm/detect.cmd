@echo off
rem Detection for a remote-management agent that runs cmd scripts as SYSTEM.
rem Exit 0: nothing disables a Windows feature. Exit 1: something does; run remediate.cmd.
rem Exit 2: the check failed. The last line of the output is the one to show: it begins
rem "Quillmar:" and says what was found. The run also writes one event to the Application log.
setlocal
set "QM_HERE=%~dp0"
call :find_cli
if errorlevel 1 exit /b 2
"%QM_CLI%" status --user all --event-log
exit /b %ERRORLEVEL%

rem The program beside this script, or in System32. An agent running 32-bit cmd sees SysWOW64
rem as System32; sysnative is the real System32 there, and exists only there.
:find_cli
set "QM_CLI=%QM_HERE%quillmar-cli.exe"
if exist "%QM_CLI%" exit /b 0
set "QM_CLI=%windir%\sysnative\quillmar-cli.exe"
if exist "%QM_CLI%" exit /b 0
set "QM_CLI=%windir%\System32\quillmar-cli.exe"
if exist "%QM_CLI%" exit /b 0
echo Quillmar: quillmar-cli.exe is neither in %QM_HERE% nor in %windir%\System32
exit /b 2
