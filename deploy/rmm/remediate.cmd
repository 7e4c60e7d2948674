@echo off
rem Remediation for a remote-management agent that runs cmd scripts as SYSTEM, after detect.cmd
rem exited 1: clears what disables Windows features for every user, with a backup first
rem (in %ProgramData%\Quillmar\Backups), and appends to %ProgramData%\Quillmar\quillmar.log.
rem Exit 0: done. 3010: done, and a restart completes it. 1: something still disables a
rem feature. 3: cleared, but something put it back within seconds. 2: failed. The last line of
rem the output says which and what; the run also writes one event to the Application log.
rem Leave out --restart-code for an agent that counts every code but 0 as a failure.
setlocal
set "QM_HERE=%~dp0"
call :find_cli
if errorlevel 1 exit /b 2
rem The log's folder: the program appends to a file, it makes no folder for it.
if not exist "%ProgramData%\Quillmar\" mkdir "%ProgramData%\Quillmar"
"%QM_CLI%" fix --user all --deep --restart-code --log "%ProgramData%\Quillmar\quillmar.log"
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
