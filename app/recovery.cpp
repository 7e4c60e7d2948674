/*
 * Holds the twelve options' check box names, positions and captions, and runs the recovery over
 * the policy values listed for each ticked option.
 */
#include "app/recovery.h"

namespace qm {

const std::array<RecoveryOption, 12> kRecoveryOptions = {{
    {"lbl_admitareas", 360, 1680, 3495, 255, "Recuperar el Administrador de tareas",
     "Recover the Task manager"},
    {"lbl_regedit", 360, 2040, 3495, 255, "Recuperar el Editor de registro", "Recover Regedit"},
    {"lbl_ejecutar", 360, 2400, 3495, 255, "Recuperar la opcion de Ejecutar", "Recuperar Execute"},
    {"lbl_opcarpetas", 360, 2760, 3495, 255, "Recuparar las Opciones de carpeta",
     "Recover the Folders options"},
    {"lbl_barratareas", 360, 3120, 3495, 255, "Recuperar completamente la barra de tareas",
     "Recover Taskbar"},
    {"lbl_apagar", 360, 3480, 3495, 255, "Recuperar Boton de apagar", "Recover Shutdown"},
    {"lbl_panel", 4080, 1680, 3255, 255, "Recuperar Panel de control", "Recover Control panel"},
    {"lbl_cmd", 4080, 2040, 3255, 255, "Recuperar Consola de Comandos", "Recover CMD"},
    {"lbl_rs", 4080, 2400, 3255, 255, "Recuperar Restauracion del sistema",
     "Recover Restoration of the system"},
    {"lbl_agregaroquitar", 4080, 2760, 3255, 255, "Recuperar Agregar o quitar programas",
     "Recover Add or delete programs"},
    {"lbl_windowsupdate", 4080, 3120, 3255, 255, "Recuperar Windows Update",
     "Recover Windows Update"},
    {"lbl_archivo", 4080, 3480, 3255, 255, "Recuperar menu archivo en el explorador",
     "Recover menu file of the explorer"},
}};

void RunRecovery(const RegistryOpener& open, const CheckReader& check) {
  std::unique_ptr<RegistryAccess> registry = open();
  // Options are numbered from 1 to match PolicyValue::option, while check indexes start at 0, so
  // option 3 reads check(2).
  for (int option = 1; option <= static_cast<int>(kRecoveryOptions.size()); ++option) {
    // A grayed box (2) is skipped just like an unticked one.
    if (check(option - 1) != kChecked) continue;
    // The whole kPolicyValues table is scanned for each ticked option, so an option's values keep
    // their table order.
    for (const PolicyValue& value : kPolicyValues) {
      if (value.option != option) continue;
      // The delete follows at once, so no "0" is left behind. A throw from either call leaves both
      // loops, and unique_ptr releases the registry access.
      registry->WriteString(value.name, "0");
      registry->DeleteValue(value.name);
    }
  }
}

}  // namespace qm
