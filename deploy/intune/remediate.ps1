# Intune remediation, remediation script: run after detect.ps1 exited 1. Clears what disables
# Windows features for every user, with a backup first (in %ProgramData%\Quillmar\Backups), and
# appends to %ProgramData%\Quillmar\quillmar.log. Exit 0: done; 1: something still disables a
# feature; 3: cleared, but something put it back within seconds; 2: failed. Intune shows the
# last line of the output, quillmar-cli's summary, and runs detect.ps1 again to confirm. The run
# also writes one event to the Application log (source Quillmar).
# No $ErrorActionPreference = 'Stop': PowerShell 5.1 may turn the program's standard error into
# a terminating error, and the script would end before it passes the exit code on.

# quillmar-cli.exe beside this script, or in System32. The Intune agent may start 32-bit
# PowerShell, which sees SysWOW64 as System32: sysnative is the real System32 there, and exists
# only there.
function Find-QuillmarCli {
    $candidates = @(
        (Join-Path $PSScriptRoot 'quillmar-cli.exe'),
        (Join-Path $env:windir 'sysnative\quillmar-cli.exe'),
        (Join-Path $env:windir 'System32\quillmar-cli.exe')
    )
    foreach ($candidate in $candidates) {
        if (Test-Path -LiteralPath $candidate -PathType Leaf) { return $candidate }
    }
    return $null
}

$cli = Find-QuillmarCli
if (-not $cli) {
    Write-Output "Quillmar: quillmar-cli.exe is neither beside this script nor in $env:windir\System32"
    exit 2
}
# The program writes UTF-8 to a pipe; PowerShell reads it in the console's code page otherwise.
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
$log = Join-Path $env:ProgramData 'Quillmar\quillmar.log'
# The log's folder: the program appends to a file, it makes no folder for it.
$null = New-Item -ItemType Directory -Force -Path (Split-Path -Parent $log)
& $cli fix --user all --deep --log $log
exit $LASTEXITCODE
