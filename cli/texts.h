// The console tool's texts in Spanish and English. "%1", "%2" mark where a name or number goes.
#pragma once
#include <string>
#include <vector>

namespace qm {

enum class CliLanguage { kSpanish, kEnglish };

struct CliTexts {
  const char* usage;  // %1 version, %2 where the backup goes
  const char* usage_windows_backup;
  const char* usage_windows_end;  // added at the end of the help on Windows
  const char* usage_offline_backup;
  const char* usage_offline_end;  // ... and of the Linux build's, which works offline
  const char* disabled;           // a feature's verdict
  const char* not_disabled;
  const char* may_be_disabled;  // a feature whose only blocking values are of unusual types
  const char* not_present;      // a location's state
  const char* disables;
  const char* does_not_disable;
  const char* unusual;           // a value of another type than REG_DWORD
  const char* preference;        // the taskbar's size-and-move lock
  const char* window_value;      // marks the window's own values
  const char* read_failed;       // %1 reason
  const char* summary_disabled;  // %1 count
  const char* summary_clear;
  const char* group_policy;  // %1 domain
  const char* outcome_cleared;
  const char* outcome_not_there;
  const char* outcome_needs_admin;
  const char* outcome_failed;  // %1 reason
  const char* outcome_would_clear;
  const char* outcome_restored;
  const char* outcome_replaced;     // %1 what was there
  const char* outcome_denied;       // access denied although elevated
  const char* backup_written;       // %1 path
  const char* backup_program_data;  // %1 folder
  const char* no_backup;
  const char* dry_run;
  const char* fix_done;
  const char* fix_incomplete;
  const char* undo_done;
  const char* undo_incomplete;
  // Errors.
  const char* unknown_command;   // %1
  const char* unknown_option;    // %1
  const char* missing_argument;  // %1 option
  const char* unknown_feature;   // %1
  const char* bad_language;      // %1
  const char* bad_settle;        // %1
  const char* backup_conflict;
  const char* backup_exists;  // %1 path
  const char* backup_failed;  // %1 reason
  const char* no_documents;
  const char* undo_needs_file;
  const char* undo_one_file;     // %1 how many were given
  const char* undo_empty;        // the backup holds nothing
  const char* undo_none_chosen;  // --user chose none of the backup's users
  const char* resaved_hint;      // a .reg an editor saved again as REGEDIT4 or UTF-8
  const char* backup_is_folder;  // %1 path, %2 an example file in it
  const char* dry_run_no_backup;
  const char* hive_not_reached;  // a hive file that could not be loaded (heading)
  const char* hive_offline;      // an offline Windows's hive file (heading)
  const char* no_profile;        // undo: a SID with no profile here (heading)
  const char* not_our_file;      // %1 path, %2 line, %3 what is wrong
  const char* problem_not_unicode;
  const char* problem_no_header;
  const char* problem_bad_key;
  const char* problem_deletion;
  const char* problem_outside_key;
  const char* problem_bad_line;
  const char* problem_bad_data;
  const char* problem_duplicate;
  const char* problem_too_large;
  const char* undo_unsupported;  // %1 path, %2 key\value, %3 type and size
  const char* out_of_memory;
  const char* came_back;       // %1 likely writers
  const char* writer_program;  // a program still running
  const char* writer_policy;   // Group Policy of the domain %1
  const char* fix_came_back;
  // After a fix: what still disables the features asked for, in places it did not reach.
  const char* still_disabled_heading;
  const char* still_disabled_remedy;  // %1 the command that clears them
  const char* fix_still_disabled;
  const char* log_failed;  // %1 reason
  const char* nothing_changed;
  const char* machine_section;   // heading of the machine-wide values
  const char* user_section;      // %1 name, %2 SID, %3 how its hive was reached
  const char* hive_loaded;       // the hive Windows has loaded
  const char* hive_file;         // the hive file we loaded for this run
  const char* user_unreachable;  // %1 reason
  const char* left_loaded;       // %1 hive, %2 name, %3 reason
  const char* console_warning;   // %1 who runs the tool, %2 the console user
  const char* user_problem;      // %1 word, %2 what is wrong
  const char* no_profile_for;    // %1 SID (undo)
  const char* not_chosen;        // undo: a user --user did not choose
  const char* blockers_heading;
  const char* kind_debugger;
  const char* kind_disallow_run;
  const char* kind_restrict_run;
  const char* kind_association;
  const char* kind_user_association;
  const char* will_delete;        // fix --deep deletes it
  const char* will_repair;        // fix --deep writes Windows' own value
  const char* kept;               // reported, left alone
  const char* outside_locations;  // %1 path, %2 key\value
  const char* registry_failed;    // %1 reason
  // The local Group Policy files.
  const char* pol_set_by;  // %1 the file's path
  const char* pol_heading;
  const char* pol_file_problem;  // %1 path, %2 what is wrong
  const char* pol_damaged;       // %1 byte offset, %2 what
  const char* pol_bad_header;
  const char* pol_truncated;
  const char* pol_size_past_end;
  const char* pol_missing_separator;
  const char* pol_removed;  // %1 where the original was copied
  const char* pol_would_remove;
  const char* pol_needs_backup;
  const char* pol_failed;           // %1 reason
  const char* pol_copy_failed;      // %1 copy path, %2 reason
  const char* pol_copy_exists;      // %1 copy path
  const char* pol_restored;         // %1 the copy's path
  const char* pol_copy_damaged;     // %1 the copy's path, %2 what is wrong
  const char* pol_bad_record;       // %1 backup path, %2 the comment
  const char* writer_local_policy;  // %1 the file's path
  // The profile list.
  const char* temporary_profile;  // %1 the person's own profile folder
  const char* no_people;          // --user all on a Windows whose list holds no person
  const char* left_out_heading;   // the ProfileList entries not checked
  const char* left_out_not_a_sid;
  const char* left_out_backup_copy;
  const char* left_out_temporary;
  const char* left_out_unreadable;  // %1 reason
  const char* left_out_no_folder;
  const char* left_out_folder_not_text;
  const char* left_out_folder_too_long;
  const char* left_out_folder_not_a_path;
  const char* left_out_service;
  const char* pol_for_administrators;      // who a file of GroupPolicyUsers\S-1-5-32-544 is for
  const char* pol_for_non_administrators;  // and one of S-1-5-32-545
  // A hibernated offline Windows.
  const char* hibernated_signature;   // %1 hiberfil.sys, %2 what it starts with
  const char* hibernated_unreadable;  // %1 hiberfil.sys, %2 why it could not be read
  const char* hibernated_refused;     // %1 one of the two above
  const char* hibernated_note;        // %1 one of the two above (status, a dry run)
  const char* hibernated_forced;      // %1 one of the two above (fix and undo with --force)
  // A change that blocks no feature (a script's association), and (fix) that it stays.
  const char* not_blocking;
  const char* not_blocking_fix;
  // A Group Policy file that again holds entries that disable: %1 likely writers.
  const char* pol_came_back;
  // The Linux build's refusals before it runs, and its notes on an offline Windows.
  const char* offline_needs_mount;
  const char* offline_only;
  const char* offline_no_folder;            // %1 mount, %2 why
  const char* offline_not_a_folder;         // %1 mount
  const char* offline_windows_folder;       // %1 the Windows folder given, %2 the folder holding it
  const char* offline_no_windows;           // %1 mount
  const char* offline_no_software;          // %1 where the SOFTWARE hive should be
  const char* offline_software_unreadable;  // %1 the same, %2 why
  const char* offline_read_only;            // %1 the hives' folder
  const char* offline_cannot_check;         // %1 the hives' folder, %2 why
  const char* offline_cannot_write;         // %1 the hives' folder, %2 why
  const char* offline_forced;   // %1 the hive files opened with --force though not closed cleanly
  const char* offline_unmount;  // %1 mount
  const char* backup_on_partition;  // %1 the backup, %2 mount
  const char* another_run;          // %1 seconds waited
  const char* still_every_feature;  // heading of the places that keep every feature asked for
  // The platform's file errors: "Cannot read PATH: REASON" and the like.
  const char* file_cannot_read;
  const char* file_cannot_write;
  const char* file_cannot_replace;
  const char* file_cannot_create;
  const char* not_undoable;  // %1 type, %2 bytes: a value fix leaves, as undo could not restore it
  // The groups beyond the window's twelve.
  const char* outcome_written_back;
  const char* outcome_left;
  const char* outcome_would_write_back;
  const char* managed_domain;    // %1 domain
  const char* managed_enrolled;  // %1 the management service or account
  const char* managed_warning;   // %1 one of the two above, %2 the groups' names
  const char* finish_restart;    // %1 the values that need it
  const char* finish_sign_out;   // %1 the values that need it
  const char* not_judged;        // a group shown by status but not counted
  const char* kind_exclusion;
  const char* summary_judged;  // %1 count, %2 how many were asked about
  const char* summary_named;   // %1 count of associations and exclusions named to change
  // The one-line summary a run ends with ("Quillmar: ..."), for management agents.
  const char* sum_disabled_one;   // "1 feature disabled"
  const char* sum_disabled_many;  // %1 count
  const char* sum_none_disabled;  // %1 how many were checked
  const char* sum_for_everyone;   // a machine-wide place disables
  const char* sum_for_user;
  const char* sum_for_users;  // %1 count
  const char* sum_for_account;
  const char* sum_back;    // %1 names: back after an earlier fix
  const char* sum_errors;  // something could not be read or reached
  const char* sum_cleared_one;
  const char* sum_cleared_many;  // %1 count
  const char* sum_nothing_to_clear;
  const char* sum_would_clear;  // %1 "3 features" (a dry run)
  const char* sum_features_one;
  const char* sum_features_many;   // %1 count
  const char* sum_backup;          // %1 path
  const char* sum_still;           // %1 names
  const char* sum_written_back;    // %1 names
  const char* sum_changes_failed;  // %1 count
  const char* sum_restart;
  const char* sum_sign_out;
  const char* sum_failed;          // %1 the message
  const char* sum_restored;        // %1 count of values, %2 the backup
  const char* sum_restore_failed;  // %1 count
  // Run as SYSTEM without --user: every person is taken.
  const char* system_takes_all;
  // What status says of a place a fix cleared before and that is back.
  const char* back_since;          // %1 first date, %2 times since, %3 its likely writers
  const char* back_since_one;      // %1 the date it was cleared, %2 its likely writers
  const char* back_remedy;         // where to look for what writes it back
  const char* history_unreadable;  // %1 why
  const char* history_failed;      // %1 why
  // Reports: the page of a run, the merge of many PCs' runs.
  const char* report_needs_files;
  const char* report_not_merged;       // %1 file, %2 why
  const char* report_some_not_merged;  // %1 count, %2 of how many
  const char* report_not_ours;
  const char* report_not_json;  // %1 byte
  const char* report_too_deep;
  const char* report_too_large;      // %1 MiB
  const char* report_run_failed;     // %1 the run's error
  const char* report_shape_missing;  // %1 field
  const char* report_shape_type;     // %1 field, %2 and %3 JSON kinds
  const char* report_shape_feature;  // %1 field, %2 number
  const char* report_page_failed;    // %1 why
  const char* report_page_no_run;    // %1 file
  const char* page_title;
  const char* page_run_heading;    // %1 computer
  const char* page_merge_heading;  // %1 count
  const char* page_unknown_computer;
  const char* page_computer;
  const char* page_time;
  const char* page_what;
  const char* page_status;
  const char* page_fix;
  const char* page_dry_run;
  const char* page_backup;
  const char* page_no_backup;
  const char* page_result;
  const char* page_result_clear;
  const char* page_result_disabled;
  const char* page_result_fixed;
  const char* page_result_still;
  const char* page_result_error;
  const char* page_result_came_back;
  const char* page_result_restart;
  const char* page_features;
  const char* page_feature;
  const char* page_user;
  const char* page_before;
  const char* page_after;
  const char* page_state;
  const char* page_every_user;
  const char* page_works;
  const char* page_disabled;
  const char* page_would_work;
  const char* page_details_status;
  const char* page_details_fix;
  const char* page_place;
  const char* page_data;
  const char* page_nothing;
  const char* page_no_feature;
  const char* page_warnings;
  const char* page_console;   // %1 the account at the console
  const char* page_managed;   // %1 how
  const char* page_left_out;  // %1 profiles
  const char* page_hibernated;
  const char* page_still_disabled;  // %1 features
  const char* page_footer;          // %1 version
  const char* page_totals;
  const char* page_pcs;
  const char* page_places;
  const char* page_all_features;
  const char* page_merged;  // %1 files, %2 computers
  const char* page_not_merged;
  const char* page_run;
  const char* page_clear_pc;
  // The command that clears what a fix left, offline: a backup must be named there.
  const char* remedy_backup;
  // A hive file an offline Windows's registry is in, refused or damaged.
  const char* hive_cannot_read;  // %1 file, %2 the system's reason
  const char* hive_damaged;      // %1 file, %2 what is wrong (below)
  const char* hive_empty;
  const char* hive_not_a_hive;
  const char* hive_too_short;  // %1 bytes
  const char* hive_bad_checksum;
  const char* hive_shorter_than_header;  // %1 bytes, %2 the bytes its header describes
  const char* hive_unreadable;           // %1 the system's reason
  const char* hive_part_unreadable;      // %1 the system's reason
  const char* hive_not_saved;            // %1 file, %2 and %3 its sequence numbers
  const char* hive_log_newer;            // %1 file, %2 log, %3 the log's number, %4 the hive's
  const char* hive_what_to_do;           // after the two above
  const char* hive_force_hint;           // ... when --force would open it
  // A blocker that only a fix naming its group (or the word exclusions) changes.
  const char* will_delete_named;      // %1 the words, e.g. "signin"
  const char* will_repair_named;      // %1 the words
  const char* backup_exists_offline;  // %1 path; offline a backup must be named
  const char* no_backup_offline;      // offline, no --backup given
  const char* dry_run_still_heading;
  const char* dry_run_still_disabled;  // a dry run's last line when something would stay
  const char* fix_nothing_changed;     // a fix that found nothing to change
  const char* user_current_offline;    // --user current on an offline Windows
  const char* resaved_hint_offline;    // resaved_hint, where regedit cannot be run
  const char* backup_not_needed;       // a fix that had nothing to change
  const char* usage_windows_status;    // the status options only the Windows build has
};

const CliTexts& TextsFor(CliLanguage language);

// `text` with %1, %2, ... replaced by the arguments.
std::string FormatText(const char* text, const std::vector<std::string>& args);

}  // namespace qm
