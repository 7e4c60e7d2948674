@echo off
rem Run by a scheduled task as SYSTEM (register-task.cmd registers it): looks, and when
rem something disables a Windows feature, clears it for every user, with a backup first (in
rem %ProgramData%\Quillmar\Backups). A task's output is seen by nobody: each run writes its event
rem to the Application log (source Quillmar) and fix appends to %ProgramData%\Quillmar\quillmar.log.
rem The task's last result is the exit code: 0 clear or cleared, 1 still disabled, 2 failed,
rem 3 cleared but put back within seconds.
setlocal
set "QM_HERE=%~dp0"
call :find_cli
if errorlevel 1 exit /b 2
"%QM_CLI%" status --user all --event-log
if errorlevel 2 exit /b %ERRORLEVEL%
if not errorlevel 1 exit /b 0
rem The log's folder: the program appends to a file, it makes no folder for it.
if not exist "%ProgramData%\Quillmar\" mkdir "%ProgramData%\Quillmar"
"%QM_CLI%" fix --user all --deep --log "%ProgramData%\Quillmar\quillmar.log"
exit /b %ERRORLEVEL%

rem The program beside this script, or in System32 (sysnative, for a 32-bit cmd).
:find_cli
set "QM_CLI=%QM_HERE%quillmar-cli.exe"
if exist "%QM_CLI%" exit /b 0
set "QM_CLI=%windir%\sysnative\quillmar-cli.exe"
if exist "%QM_CLI%" exit /b 0
set "QM_CLI=%windir%\System32\quillmar-cli.exe"
if exist "%QM_CLI%" exit /b 0
echo Quillmar: quillmar-cli.exe is neither in %QM_HERE% nor in %windir%\System32
exit /b 2
