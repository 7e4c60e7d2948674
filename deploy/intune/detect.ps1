# Intune remediation, detection script. Intune runs it as SYSTEM and reads its exit code: 1 runs
# remediate.ps1, 0 means nothing disables a Windows feature; 2 is a check that failed. The last
# line of the output, which Intune shows, is quillmar-cli's summary ("Quillmar: ..."). The run
# also writes one event to the Application log (source Quillmar).
# Settings in Intune: run as SYSTEM (not with the signed-in user's credentials); either
# PowerShell will do, this script finds the 64-bit System32 from a 32-bit one.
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
& $cli status --user all --event-log
exit $LASTEXITCODE
