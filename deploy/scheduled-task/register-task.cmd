@echo off
rem Registers quillmar-task.cmd (beside this script; keep both where they are) as the task
rem "Quillmar\Repair", run as SYSTEM every day at 12:30 and at every start of Windows, with
rem the highest rights. Run it once, from an administrator's prompt. Remove the task with:
rem   schtasks /Delete /TN "Quillmar\Repair" /F
setlocal
set "QM_TASK=%~dp0quillmar-task.cmd"
if not exist "%QM_TASK%" (
  echo Quillmar: %QM_TASK% is missing
  exit /b 2
)
schtasks /Create /F /TN "Quillmar\Repair" /RU SYSTEM /RL HIGHEST /SC DAILY /ST 12:30 /TR "\"%QM_TASK%\"" || exit /b 2
schtasks /Create /F /TN "Quillmar\Repair at start" /RU SYSTEM /RL HIGHEST /SC ONSTART /TR "\"%QM_TASK%\"" || exit /b 2
echo Quillmar: the tasks "Quillmar\Repair" and "Quillmar\Repair at start" run %QM_TASK% as SYSTEM
