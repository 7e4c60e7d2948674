// The console tool's English texts.
#include "cli/texts.h"

namespace qm {

// A namespace-scope const object has internal linkage in C++, so this extern declaration is what
// gives kEnglishTexts external linkage. Without it, the extern declaration in texts.cpp, which
// TextsFor uses, would find no definition at link time. TextsFor returns this table for every
// language value except kSpanish, so it is also the fallback.
extern const CliTexts kEnglishTexts;
// Designated initializers must name the fields in the order CliTexts declares them. Any field left
// out would be a null pointer, and FormatText reads its text until the terminating zero with no
// null check. FormatText replaces a placeholder only when its digit has an argument. For usage,
// which holds %1, %2 and %3, a call with two arguments copies "%3" unchanged: the index is 2,
// which is not less than the size of 2. A '%' followed by anything but 1-9 is kept as it is, so no
// escape is needed. %2 in usage begins the line just before "--dry-run", so the text put there
// must end with its own newline, as both backup lines do.
const CliTexts kEnglishTexts = {
    .usage =
        "quillmar-cli %1: shows and clears the registry policies that disable Windows\n"
        "features, with a backup and an undo.\n"
        "\n"
        "  quillmar-cli status [FEATURE...] [--user WHO] [--verbose]%3\n"
        "                      [--report FILE.html] [--json] [--lang es|en]\n"
        "      Each feature in one line per user, and under it what disables it (with\n"
        "      --verbose every known location: whether the value is there, its type and\n"
        "      data, and whether it disables the feature). What an earlier fix cleared\n"
        "      and is back is marked. Its exit status judges the features named (the 12\n"
        "      when none is), as fix with the same words would fix them.\n"
        "  quillmar-cli fix [FEATURE...] [--deep] [--backup FILE | --no-backup]\n"
        "                   [--dry-run] [--settle SECONDS] [--user WHO] [--log FILE]\n"
        "                   [--restart-code] [--report FILE.html] [--json] [--lang es|en]\n"
        "      Clears the values the Quillmar window clears for these features (all 12\n"
        "      when none is named); --deep also clears their other known locations, what\n"
        "      else keeps their programs from starting, and their settings in the local\n"
        "      Group Policy files. Before changing anything it writes a backup of the\n"
        "      values it will change (and a copy of each Group Policy file beside it).\n"
        "%2      --dry-run only tells what it would do. Afterwards it waits SECONDS (3; 0\n"
        "      does not wait) and looks again for anything written back. --restart-code\n"
        "      exits 3010 instead of 0 when a change takes effect only after a restart.\n"
        "  quillmar-cli undo FILE [--user WHO] [--log FILE] [--json] [--lang es|en]\n"
        "      Puts back the values (and Group Policy files) of a backup written by fix.\n"
        "  quillmar-cli report FILE.json... [--csv] [--lang es|en]\n"
        "      Merges many PCs' status --json or fix --json outputs into one table with\n"
        "      totals: an HTML page, or CSV with --csv; one row per PC, user, feature and\n"
        "      place. Exits 2 when a file could not be merged (each is named; the others\n"
        "      are merged).\n"
        "  quillmar-cli --help | --version\n"
        "\n"
        "FEATURE is a number 1-12 or one of: taskmgr regedit run folderoptions taskbar\n"
        "shutdown controlpanel cmd systemrestore addremove windowsupdate filemenu; the\n"
        "rest of a lock-down is in the groups 13-18: shell uac defender firewall signin\n"
        "desktop; all is the 12 and every group (on a computer in a domain or under\n"
        "device management, uac, defender, firewall and desktop only when named). Also\n"
        "the words associations (every changed file association back to Windows' own,\n"
        "also those that block no feature, such as .bat files opening in Notepad) and\n"
        "exclusions (Windows Security's exclusions).\n"
        "WHO is current (the account the tool runs as), all (every person with a profile\n"
        "on the computer), a profile's name or a SID.\n"
        "--log FILE adds one line per change to the end of FILE.\n"
        "--report FILE.html also writes a page of the run for the PC's owner\n"
        "(self-contained HTML: per feature and user before and after, what was changed,\n"
        "the backup, the warnings).\n"
        "The output's last line sums the run up for management agents: \"Quillmar: ...\".\n"
        "\n"
        "Exit status:\n"
        "  0  status: no feature is disabled; fix: everything asked for is clear; undo:\n"
        "     every value restored.\n"
        "  1  status: a feature is (or may be) disabled; fix: done, but a feature asked\n"
        "     for is still disabled by places it did not clear (it names the command that\n"
        "     clears them).\n"
        "  2  something failed, could not be read or was refused (the message says what).\n"
        "  3  fix: cleared, but something wrote a value back within SECONDS.\n"
        "  3010  fix --restart-code: done; a restart completes it.\n",
    .usage_windows_backup =
        "      By default the backup is a new dated .reg file in your Documents folder.\n",
    .usage_windows_end =
        "Without --user, WHO is current (all when the tool runs as SYSTEM).\n"
        "Each fix and undo writes its last line to the Application event log (source\n"
        "Quillmar); status does with --event-log.\n"
        "Values under HKEY_LOCAL_MACHINE need an administrator.\n",
    .usage_offline_backup =
        "      Name the backup with --backup FILE, on another disk than this Windows.\n",
    .usage_offline_end =
        "\n"
        "Offline Windows (this Linux build works only on one):\n"
        "  --offline MOUNT  the Windows partition mounted read-write at MOUNT (e.g. with\n"
        "                   ntfs-3g): the folder that holds Windows, not the Windows\n"
        "                   folder itself. Its SOFTWARE hive and its users' NTUSER.DAT\n"
        "                   and UsrClass.dat files are read and changed. Without --user,\n"
        "                   WHO is all: nobody is signed in.\n"
        "  --force          RISKY: also opens hives that Windows did not close cleanly (a\n"
        "                   crash, a hibernated or Fast Startup shutdown), and writes to\n"
        "                   a hibernated Windows; changes Windows had not yet put in\n"
        "                   them, or the ones written now, are lost. Better: start that\n"
        "                   Windows once and shut it down fully.\n"
        "Unmount the partition (umount MOUNT) before you start that Windows again.\n",
    .disabled = "DISABLED",
    .not_disabled = "not disabled",
    .may_be_disabled = "may be disabled (a value of an unusual type)",
    .not_present = "not there",
    .disables = "disables",
    .does_not_disable = "does not disable",
    .unusual = "unusual type, may disable",
    .preference = "a preference, not a restriction",
    .window_value = "window",
    .read_failed = "could not be read: %1",
    .summary_disabled = "%1 of 12 features are disabled.",
    .summary_clear = "No feature is disabled.",
    .group_policy =
        "Warning: this computer belongs to the domain %1. Group Policy may write the values under "
        "the policy keys back at its next refresh.",
    .outcome_cleared = "cleared",
    .outcome_not_there = "was not there",
    .outcome_needs_admin = "needs administrator",
    .outcome_failed = "failed: %1",
    .outcome_would_clear = "would be cleared",
    .outcome_restored = "restored",
    .outcome_replaced = "replaced: was %1",
    .outcome_denied = "the key's permissions refuse it",
    .backup_written = "Backup: %1",
    .backup_program_data =
        "The Documents folder lies inside the Windows folder (a system account's profile): the "
        "backup goes to %1 instead.",
    .no_backup = "No backup written (--no-backup).",
    .dry_run = "Dry run: nothing was changed.",
    .fix_done = "Everything asked for is clear. Restart the computer so that Windows applies it.",
    .fix_incomplete = "Some values could not be cleared (see above).",
    .undo_done = "Every value of the backup was restored.",
    .undo_incomplete = "Some values could not be restored (see above).",
    .unknown_command = "unknown command \"%1\" (try --help)",
    .unknown_option = "unknown option \"%1\" (try --help)",
    .missing_argument = "%1 needs a value",
    .unknown_feature = "unknown feature \"%1\": give a number 1-18 or a short name (see --help)",
    .bad_language = "unknown language \"%1\": use es or en",
    .bad_settle = "--settle takes whole seconds from 0 to 3600, not \"%1\"",
    .backup_conflict = "--backup and --no-backup exclude each other",
    .backup_exists =
        "%1 already exists, and a backup never replaces a file: name a new file with --backup, "
        "or leave --backup out for a new dated one. Nothing was changed.",
    .backup_failed = "the backup could not be written (%1). Nothing was changed.",
    .no_documents =
        "the Documents folder was not found; name a backup file with --backup FILE. Nothing was "
        "changed.",
    .undo_needs_file = "undo needs the backup file to restore",
    .undo_one_file = "undo takes one backup file at a time; %1 were given",
    .undo_empty = "The backup holds nothing to put back: nothing was changed.",
    .undo_none_chosen =
        "None of the backup's values belongs to the users chosen with --user: nothing was put "
        "back.",
    .resaved_hint =
        "; it looks like a backup an editor saved again (as REGEDIT4 or UTF-8): undo takes the "
        "file as fix wrote it, in UTF-16 (regedit /s FILE still imports this one)",
    .backup_is_folder =
        "%1 is a folder: name a file in it with --backup (for example %2). Nothing "
        "was changed.",
    .dry_run_no_backup = "Dry run: no backup was written.",
    .hive_not_reached = "its hive file could not be loaded",
    .hive_offline = "its hive file",
    .no_profile = "no profile on this computer",
    .not_our_file =
        "%1 is not a backup written by quillmar-cli (line %2: %3). Nothing was changed.",
    .problem_not_unicode = "not UTF-16 text with a byte-order mark",
    .problem_no_header = "the header \"Windows Registry Editor Version 5.00\" is missing",
    .problem_bad_key = "not a key of HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or HKEY_USERS",
    .problem_deletion = "it deletes registry data",
    .problem_outside_key = "a value before the first key",
    .problem_bad_line = "a line that is not a key or a value",
    .problem_bad_data = "data that cannot be read",
    .problem_duplicate = "the same value twice",
    .problem_too_large = "larger than 16 MiB",
    .undo_unsupported =
        "%1 holds %2 as %3, which undo does not write (types 0-5, 7 and 11 of at most 1 MiB). "
        "Nothing was changed.",
    .out_of_memory = "not enough memory: the run stopped there.",
    .came_back = "came back (likely written by %1)",
    .writer_program = "a program still running",
    .writer_policy = "Group Policy of the domain %1",
    .fix_came_back =
        "Some values came back after they were cleared: something writes them back (see above). "
        "Find and stop it, then run fix again.",
    .still_disabled_heading = "Still disabled, by places this fix did not clear:",
    .still_disabled_remedy = "To clear them too: %1",
    .fix_still_disabled =
        "What was asked is done, but the features above are still disabled (exit status 1).",
    .log_failed = "the log could not be written (%1)",
    .nothing_changed = "Nothing was changed.",
    .machine_section = "Machine-wide values (every user):",
    .user_section = "User %1 (%2, %3):",
    .hive_loaded = "signed in",
    .hive_file = "its hive file loaded for this run",
    .user_unreachable = "could not be reached: %1",
    .left_loaded =
        "the hive %1 (%2) could not be unloaded: %3. Until it is, %2 cannot sign in: run reg "
        "unload \"%1\" from an administrator's prompt, or restart the computer.",
    .console_warning =
        "Warning: this runs as %1, but %2 is signed in at the console: that user's own settings "
        "are not the ones shown here. Use --user NAME (or --user all) to reach them.",
    .user_problem = "--user %1: %2",
    .no_profile_for = "no profile of %1 on this computer",
    .not_chosen = "left as it is: not chosen with --user",
    .blockers_heading = "Also keeping programs from starting:",
    .kind_debugger = "debugger hijack",
    .kind_disallow_run = "DisallowRun entry",
    .kind_restrict_run = "RestrictRun (only listed programs may start)",
    .kind_association = "how programs open",
    .kind_user_association = "per-user override of how programs open",
    .will_delete = "fix --deep deletes it",
    .will_repair = "fix --deep writes Windows' own value",
    .kept = "kept",
    .outside_locations =
        "%1 names %2, which is not one of the known locations. Nothing was changed.",
    .registry_failed = "the registry could not be opened: %1",
    .pol_set_by = "set by the local Group Policy file %1",
    .pol_heading = "Local Group Policy files:",
    .pol_file_problem = "local Group Policy file %1: %2; left as it is",
    .pol_damaged = "damaged at byte %1: %2",
    .pol_bad_header = "not a Group Policy registry file (no \"PReg\" version 1 header)",
    .pol_truncated = "the file ends inside an entry",
    .pol_size_past_end = "an entry's size reaches past the end of the file",
    .pol_missing_separator = "a '[', ';' or ']' is missing",
    .pol_removed = "the entries below removed (the original copied to %1)",
    .pol_would_remove = "the entries below would be removed",
    .pol_needs_backup =
        "left as it is: fix changes a Group Policy file only with a copy of it beside the "
        "backup (run without --no-backup)",
    .pol_failed = "failed: %1; left as it is",
    .pol_copy_failed = "the copy %1 could not be written (%2). Nothing was changed.",
    .pol_copy_exists =
        "%1 already exists; the copy of a Group Policy file goes to a new file. Nothing was "
        "changed.",
    .pol_restored = "put back from %1",
    .pol_copy_damaged = "%1 is not a sound Group Policy file (%2); left as it is",
    .pol_bad_record =
        "%1 has a Group Policy file record that undo does not take: \"%2\". Nothing was "
        "changed.",
    .writer_local_policy = "the local Group Policy file %1",
    .temporary_profile =
        "Windows signs this person in with a temporary profile; their own profile is %1",
    .no_people =
        "No person has a profile on this computer (its profile list is damaged, or holds only "
        "service accounts): only the machine-wide values were looked at.",
    .left_out_heading = "Profiles not checked:",
    .left_out_not_a_sid = "its name is not a SID",
    .left_out_backup_copy = "an old copy of the profile of the same SID",
    .left_out_temporary =
        "a temporary profile Windows gives this person; their own profile (<SID>.bak) is checked "
        "instead",
    .left_out_unreadable = "its folder could not be read: %1",
    .left_out_no_folder = "it names no profile folder",
    .left_out_folder_not_text = "its folder is not text",
    .left_out_folder_too_long = "its folder is longer than any Windows path",
    .left_out_folder_not_a_path = "its folder holds control characters",
    .left_out_service = "a service account (name it with --user to check it)",
    .pol_for_administrators = "for every administrator",
    .pol_for_non_administrators = "for every user who is not an administrator",
    .hibernated_signature =
        "This Windows is hibernated, or was shut down with Fast Startup on: %1 starts with "
        "\"%2\".",
    .hibernated_unreadable =
        "Whether this Windows is hibernated cannot be told: %1 could not be read (%2).",
    .hibernated_refused =
        "%1 Its registry hives belong to the saved session: a change written now is lost, or "
        "damages the hive, when Windows resumes. Nothing was changed. Start that Windows and "
        "shut it down fully (shutdown /s /t 0, or hold Shift while you choose Shut down), then "
        "run this again. If that session cannot be resumed, mounting the partition with "
        "ntfs-3g's remove_hiberfile option throws it away. --force writes anyway (risky).",
    .hibernated_note =
        "%1 Reading is safe; fix and undo will not write until it is shut down fully.",
    .hibernated_forced = "%1 Written all the same, as --force asked.",
    .not_blocking = "changed, not blocking a feature",
    .not_blocking_fix = "left as it is (fix associations resets it)",
    .pol_came_back = "entries that disable are back in it (likely written by %1)",
    .offline_needs_mount = "--offline needs the folder the Windows partition is mounted at",
    .offline_only =
        "This build of quillmar-cli works only on an offline Windows: add --offline MOUNT, the "
        "folder its partition is mounted at.",
    .offline_no_folder =
        "%1 is not there (%2). Mount the Windows partition first (for example: mount -t ntfs-3g "
        "/dev/sda3 %1) and name the folder it is mounted at.",
    .offline_not_a_folder =
        "%1 is not a folder: name the folder the Windows partition is mounted at.",
    .offline_windows_folder =
        "%1 is the Windows folder itself: name the folder the partition is mounted at, the one "
        "that holds it (%2).",
    .offline_no_windows =
        "No Windows installation on %1: it has no folder named Windows. Is this the right "
        "partition?",
    .offline_no_software =
        "This Windows has no SOFTWARE hive: %1 is missing or is not a file. The partition may be "
        "damaged, or this is not a full installation.",
    .offline_software_unreadable = "This Windows's SOFTWARE hive (%1) cannot be found: %2.",
    .offline_read_only =
        "The Windows partition is mounted read-only (%1), so nothing can be changed. If Windows "
        "was hibernated or shut down with Fast Startup on, the NTFS driver mounts it read-only: "
        "start Windows, turn Fast Startup off and shut it down fully (shutdown /s /t 0), then "
        "mount the partition read-write. Otherwise mount it read-write (mount -o remount,rw).",
    .offline_cannot_check = "Cannot check whether %1 can be written: %2.",
    .offline_cannot_write = "Cannot write in %1: %2.",
    .offline_forced =
        "Opened with --force although Windows had not closed it cleanly: %1. What Windows had "
        "not yet written to it is missing here.",
    .offline_unmount = "Unmount the partition (umount %1) before you start that Windows again.",
    .backup_on_partition =
        "The backup %1 is on the Windows partition being repaired (%2): copy it to another disk "
        "as well.",
    .another_run =
        "another quillmar-cli is working on this Windows and did not finish within %1 seconds; "
        "nothing was done. Run this again when it has finished.",
    .still_every_feature = "Every feature asked for",
    .file_cannot_read = "Cannot read",
    .file_cannot_write = "Cannot write",
    .file_cannot_replace = "Cannot replace",
    .file_cannot_create = "Cannot create",
    .not_undoable =
        "it holds %1 of %2 bytes, which undo could not put back (types 0-5, 7 and 11 of at most "
        "1 MiB): left as it is; delete it with regedit if it must go",
    .outcome_written_back = "set back to Windows' own value",
    .outcome_left = "left as it is: it blocks nothing",
    .outcome_would_write_back = "would be set back to Windows' own value",
    .managed_domain = "joined to the domain %1",
    .managed_enrolled = "enrolled in device management (%1)",
    .managed_warning =
        "Warning: this computer is %1. An administrator may set %2 by policy on purpose: they "
        "are changed only when named (quillmar-cli fix NAME).",
    .finish_restart = "Restart Windows to finish: these changes take effect then: %1",
    .finish_sign_out = "Sign out and in again to finish: these changes take effect then: %1",
    .not_judged = "not counted (name it to count it)",
    .kind_exclusion = "Windows Security exclusion",
    .summary_judged = "%1 of the %2 features and groups asked about are disabled.",
    .summary_named = "%1 change(s) named on the line to make (associations, exclusions).",
    .sum_disabled_one = "1 feature disabled",
    .sum_disabled_many = "%1 features disabled",
    .sum_none_disabled = "no feature disabled (%1 checked)",
    .sum_for_everyone = "for every user",
    .sum_for_user = "for 1 user",
    .sum_for_users = "for %1 users",
    .sum_for_account = "for this account",
    .sum_back = "back after a fix: %1",
    .sum_errors = "something could not be read or reached (see above)",
    .sum_cleared_one = "1 feature cleared",
    .sum_cleared_many = "%1 features cleared",
    .sum_nothing_to_clear = "nothing to clear (%1 checked)",
    .sum_would_clear = "dry run, nothing changed: %1 would be cleared",
    .sum_features_one = "1 feature",
    .sum_features_many = "%1 features",
    .sum_backup = "backup %1",
    .sum_still = "still disabled: %1",
    .sum_written_back = "written back: %1",
    .sum_changes_failed = "%1 change(s) failed",
    .sum_restart = "restart needed",
    .sum_sign_out = "sign out needed",
    .sum_failed = "failed: %1",
    .sum_restored = "%1 value(s) restored from %2",
    .sum_restore_failed = "%1 failed",
    .system_takes_all =
        "Running as SYSTEM without --user: every person with a profile is checked (--user all).",
    .back_since = "back: cleared on %1 and %2 time(s) since (likely written by %3)",
    .back_since_one = "back: cleared on %1 (likely written by %2)",
    .back_remedy =
        "Something puts back what a fix cleared: look for the program in the scheduled tasks "
        "(taskschd.msc), the Run keys (HKLM and HKCU\\Software\\Microsoft\\Windows\\"
        "CurrentVersion\\Run) and the services, remove it, then run fix again.",
    .history_unreadable = "The history of earlier fixes could not be read: %1",
    .history_failed =
        "The history of fixes could not be written (status will not know of this "
        "fix): %1",
    .report_needs_files = "report needs one or more files written by status --json or fix --json",
    .report_not_merged = "%1 was not merged: %2",
    .report_some_not_merged = "%1 of %2 files were not merged.",
    .report_not_ours = "it is not the JSON output of quillmar-cli status or fix",
    .report_not_json = "it is not JSON (the error is at byte %1)",
    .report_too_deep = "it is not JSON as quillmar-cli writes it: it is nested too deeply",
    .report_too_large = "it is larger than %1 MiB",
    .report_run_failed = "the run on that computer failed: %1",
    .report_shape_missing = "%1 is missing",
    .report_shape_type = "%1 should be of kind %2, not %3",
    .report_shape_feature = "%1 is %2, not a feature's number (1 to 18)",
    .report_page_failed = "the report page was not written: %1",
    .report_page_no_run =
        "the report page %1 was not written: the run ended before it had anything to report",
    .page_title = "Quillmar report",
    .page_run_heading = "Quillmar report for %1",
    .page_merge_heading = "Quillmar report of %1 computers",
    .page_unknown_computer = "(computer not named)",
    .page_computer = "Computer",
    .page_time = "When",
    .page_what = "What was done",
    .page_status = "Checked; nothing was changed",
    .page_fix = "Repaired",
    .page_dry_run = "Trial repair; nothing was changed",
    .page_backup = "Backup",
    .page_no_backup = "none",
    .page_result = "Result",
    .page_result_clear = "Nothing disables the features checked.",
    .page_result_disabled = "Some features are disabled.",
    .page_result_fixed = "Everything asked for works again.",
    .page_result_still = "Some features are still disabled.",
    .page_result_error = "Something could not be read or changed (see below).",
    .page_result_came_back = "Something put values back after they were cleared (see below).",
    .page_result_restart = "Done; restart Windows to finish.",
    .page_features = "Features, per user",
    .page_feature = "Feature",
    .page_user = "User",
    .page_before = "Before",
    .page_after = "After",
    .page_state = "State",
    .page_every_user = "every user",
    .page_works = "works",
    .page_disabled = "disabled",
    .page_would_work = "would work",
    .page_details_status = "What disables them",
    .page_details_fix = "What was changed",
    .page_place = "Place",
    .page_data = "Data",
    .page_nothing = "Nothing found.",
    .page_no_feature = "none (a changed association)",
    .page_warnings = "Warnings",
    .page_console =
        "The tool ran under another account than the one signed in at the console (%1): that "
        "person's own settings were not the ones read.",
    .page_managed = "This computer is %1: an administrator may set some of these on purpose.",
    .page_left_out = "Profiles not checked: %1",
    .page_hibernated =
        "This Windows was hibernated or shut down with Fast Startup (see the tool's output).",
    .page_still_disabled = "Still disabled after the repair: %1",
    .page_footer = "Written by quillmar-cli %1.",
    .page_totals = "Totals",
    .page_pcs = "Computers",
    .page_places = "Places",
    .page_all_features = "All features",
    .page_merged = "%1 files merged; %2 computers with something disabled or changed.",
    .page_not_merged = "Files not merged",
    .page_run = "Run",
    .page_clear_pc = "nothing disabled or changed",
    .remedy_backup = " --backup FILE",
    .hive_cannot_read = "Cannot read the hive %1: %2.",
    .hive_damaged = "The hive %1 is damaged: %2. It is left as it is.",
    .hive_empty = "the file is empty",
    .hive_not_a_hive = "it is not a registry hive (it does not begin with \"regf\")",
    .hive_too_short = "it is cut short (only %1 bytes)",
    .hive_bad_checksum = "its header's checksum is wrong",
    .hive_shorter_than_header = "it is cut short (%1 bytes of the %2 its header describes)",
    .hive_unreadable = "hivex cannot read it (%1)",
    .hive_part_unreadable = "hivex cannot read a part of it (%1)",
    .hive_not_saved =
        "The hive %1 was not saved completely: Windows stopped while writing it (the two "
        "sequence numbers in its header differ, %2 and %3).",
    .hive_log_newer =
        "The hive %1 has changes in its log %2 that Windows has not yet written into it (the "
        "log's sequence number %3 is newer than the hive's %4).",
    .hive_what_to_do =
        "Start Windows and shut it down fully (turn Fast Startup off, or run shutdown /s /t 0), "
        "then try again.",
    .hive_force_hint =
        "(--force opens it anyway, at the risk of losing what Windows had not yet written; "
        "better start that Windows once and shut it down fully.)",
    .will_delete_named = "fix %1 deletes it",
    .will_repair_named = "fix %1 writes Windows' own value",
    .backup_exists_offline =
        "%1 already exists, and a backup never replaces a file: name a new file with --backup "
        "FILE, on another disk than this Windows. Nothing was changed.",
    .no_backup_offline =
        "name the backup with --backup FILE, on another disk than this Windows (an offline "
        "Windows has no Documents folder of yours to put it in). Nothing was changed.",
    .dry_run_still_heading = "Would still be disabled, by places this fix would not clear:",
    .dry_run_still_disabled =
        "Dry run: nothing was changed. The features above would still be disabled (exit status "
        "1).",
    .fix_nothing_changed = "Everything asked for is clear; nothing needed changing.",
    .user_current_offline =
        "--user current: an offline Windows has no current user (nobody is signed in to it). "
        "Name the person with --user NAME, or use --user all.",
    .resaved_hint_offline =
        "; it looks like a backup an editor saved again (as REGEDIT4 or UTF-8): undo takes the "
        "file only as fix wrote it, in UTF-16. Use the file fix wrote if you have a copy; "
        "otherwise convert it back on a Windows PC (in Notepad, Save As with the encoding "
        "\"UTF-16 LE\" and the first line \"Windows Registry Editor Version 5.00\") and run "
        "undo again",
    .backup_not_needed = "No backup was written: this fix had nothing to change.",
    .usage_windows_status = " [--event-log]",
};

}  // namespace qm
