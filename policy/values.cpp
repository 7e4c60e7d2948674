/*
 * Defines the window's table of full registry value names, each paired with its option number.
 * Eight rows share option 5, and every option from 1 to 12 has at least one row. All rows are
 * under HKEY_CURRENT_USER except the two built from QM_HKLM_SR.
 */
#include "policy/values.h"

namespace qm {

// Joined to each row's suffix by adjacent string-literal concatenation at compile time. The
// trailing backslash lets every suffix start directly with a subkey.
#define QM_HKCU_CV "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
// Used for options 9 and 11, the only rows outside HKEY_CURRENT_USER.
#define QM_HKLM_SR \
  "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore\\"

// The count must match the header's 19. With fewer rows the rest would be zero-initialised,
// leaving a null name. With more rows compilation fails. Adding a row therefore means changing
// both counts.
const std::array<PolicyValue, 19> kPolicyValues = {{
    {1, QM_HKCU_CV "Policies\\System\\DisableTaskmgr"},
    {2, QM_HKCU_CV "Policies\\System\\DisableRegistryTools"},
    {3, QM_HKCU_CV "Policies\\Explorer\\NoRun"},
    {4, QM_HKCU_CV "Policies\\Explorer\\NoFolderOptions"},
    {5, QM_HKCU_CV "Policies\\Explorer\\NoToolbarsOnTaskbar"},
    {5, QM_HKCU_CV "Policies\\Explorer\\NoSetTaskbar"},
    {5, QM_HKCU_CV "Policies\\Explorer\\NoTrayContextMenu"},
    {5, QM_HKCU_CV "Policies\\Explorer\\NoActiveDesktop"},
    {5, QM_HKCU_CV "Policies\\Explorer\\NoSaveSettings"},
    {5, QM_HKCU_CV "Policies\\Explorer\\NoStartMenuMorePrograms"},
    {5, QM_HKCU_CV "Policies\\Explorer\\NoTrayItemsDisplay"},
    // The taskbar's size-and-move lock lives in the Explorer key itself, not under Policies.
    {5, QM_HKCU_CV "Explorer\\TaskbarSizeMove"},
    {6, QM_HKCU_CV "Policies\\Explorer\\NoClose"},
    {7, QM_HKCU_CV "Policies\\Explorer\\NoControlPanel"},
    {8, QM_HKCU_CV "Policies\\System\\DisableCMD"},
    {9, QM_HKLM_SR "DisableSR"},
    {10, QM_HKCU_CV "Policies\\Uninstall\\NoAddRemovePrograms"},
    {11, QM_HKLM_SR "NoWindowsUpdate"},
    {12, QM_HKCU_CV "Policies\\Explorer\\NoFileMenu"},
}};

#undef QM_HKCU_CV
#undef QM_HKLM_SR

}  // namespace qm
